/*
 * Fills a scrolling column with prompt cards and keeps it in step with the document, the filter
 * and the order. A document change goes through refresh, which replaces the prompt list and then
 * calls rebuild; a new filter or order goes straight to rebuild, which works from the list already
 * held. Rebuild empties the column and puts in a spinner, an empty state or the first batch of
 * cards, and scrolling near the end makes buildMore add the next batch. These steps share the
 * closing stretch, which stays the column's last item, and built_, which is the next card's index
 * in both shown_ and the layout.
 */
#include "Corvane/Views/Session/PromptsTab.h"

#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QVBoxLayout>

#include "Corvane/Store/SessionDocument.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/FoldHeight.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/ImageThumb.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Spinner.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Markdown/MarkdownView.h"
#include "Corvane/Views/Overlay/DropdownPicker.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

// One prompt: its number and time, its text (folded when long), its images and a copy button.
class PromptCard final : public QWidget {
public:
    PromptCard(SessionScreenModel& model, PromptList::Entry entry, std::optional<QString> highlight, QWidget* parent)
        : QWidget(parent), model_(model), entry_(entry), highlight_(std::move(highlight)) {
        setObjectName("promptCard");
        box_ = new QVBoxLayout(this);
        box_->setContentsMargins(14, 14, 14, 14);
        box_->setSpacing(8);
        auto* head = new QHBoxLayout();
        auto* number = new QLabel("#" + QString::number(entry.number), this);
        number->setObjectName("promptNumber");
        number->setFont(Fonts::font(11, Weight::bold, FontDesign::monospaced));
        auto* time = new QLabel(Fmt::full(entry.item->timestamp), this);
        time->setFont(Fonts::font(11));
        auto* copy = new AccentButton(QString(), false, this, AccentButtonStyle{.padX = 6, .padY = 4});
        copy->setSymbol("doc.on.doc", 12);
        tip(copy, QStringLiteral("Copy prompt"));
        head->addWidget(number);
        head->addSpacing(8);
        head->addWidget(time);
        head->addStretch(1);
        head->addWidget(copy);
        box_->addLayout(head);
        const AgentTheme& t = themeOf(parent);
        const Appearance a = appearanceOf(parent);
        setInk(number, t.accent.in(a));
        setInk(time, t.muted.in(a));
        // Copies the entry's full text, whether the card is folded or not.
        connect(copy, &QAbstractButton::clicked, this, [this] {
            model_.copyText(QString::fromStdString(entry_.item->text), QStringLiteral("Prompt copied"));
        });
        // The button exists just for long prompts, so fold_ stays null on the others. It is made
        // before the text but added after it, which gives the layout order head 0, text 1, button
        // 2.
        if (PromptList::isLong(entry.item->text)) {
            fold_ = new QuietButton(PromptList::foldLabel(entry.item->text, false), false, this);
            fold_->setObjectName("foldButton");
            connect(fold_, &QAbstractButton::clicked, this, [this] { toggle(); });
        }
        showText();
        if (fold_) box_->addWidget(fold_, 0, Qt::AlignLeft);
        if (!entry.item->images.empty()) {
            auto* images = new QHBoxLayout();
            images->setSpacing(8);
            for (const auto& image : entry.item->images) images->addWidget(new ImageThumb(image, this));
            images->addStretch(1);
            box_->addLayout(images);
        }
    }
    int number() const { return entry_.number; }
    // Shows the whole text or folds it back to its first lines.
    void toggle() {
        // The old height has to be read before the text is swapped, because changed() is given it
        // as the starting point. Calling toggle needs a card with a fold button, since fold_ is
        // used without a check.
        const int from = height();
        expanded_ = !expanded_;
        fold_->setText(PromptList::foldLabel(entry_.item->text, expanded_));
        showText();
        height_->changed(from);
    }
    QVariantAnimation* foldAnimation() const { return height_->running(); }
    QSize sizeHint() const override { return height_->sizeHint(QWidget::sizeHint()); }
    QSize minimumSizeHint() const override { return height_->minimumSizeHint(QWidget::minimumSizeHint()); }
    // The layout's own answer is passed as a callable, so height_ decides whether it needs to be
    // worked out.
    int heightForWidth(int width) const override {
        return height_->heightForWidth([&] { return QWidget::heightForWidth(width); });
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        GlassCard::paint(p, QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5), themeOf(this), appearanceOf(this),
                         GlassCardStyle{.radius = 12, .shadow = false});
    }

private:
    // Replaces the text view with a new one for the current expanded_ state. On the first call
    // text_ is null and the delete does nothing; later the deleted widget drops out of the layout
    // by itself, so index 1, just below the head row, is right each time.
    void showText() {
        delete text_;
        text_ = new MarkdownView(PromptList::displayText(entry_.item->text, expanded_), highlight_, 13.5, this);
        box_->insertWidget(1, text_);
        text_->show();  // now, not at the layout's queued show, so the card's new height can be measured
    }

    SessionScreenModel& model_;
    PromptList::Entry entry_;
    std::optional<QString> highlight_;
    QVBoxLayout* box_;
    MarkdownView* text_ = nullptr;
    QuietButton* fold_ = nullptr;
    bool expanded_ = false;
    // Set by its initializer, so it is ready before the constructor body builds the layout and
    // before a size hint can be asked for.
    FoldHeight* height_{new FoldHeight(this)};
};

}  // namespace

PromptsTab::PromptsTab(SessionScreenModel& model, QWidget* parent) : QWidget(parent), model_(model) {
    setObjectName("promptsTab");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    auto* header = new QWidget(this);
    auto* row = new QHBoxLayout(header);
    row->setContentsMargins(22, 8, 22, 8);
    row->setSpacing(8);
    filter_ = new GlassField(QStringLiteral("Filter prompts"), std::string("line.3.horizontal.decrease"), false, 1, false, 32, header);
    filter_->setMaximumWidth(280);
    SessionScreenModel* m = &model_;
    auto* order = new DropdownPicker<bool>([m] { return m->promptsNewestFirst(); },
                                           [this, m](const bool& on) {
                                               // The model must hold the new order first, as
                                               // rebuild reads it back from there.
                                               m->setPromptsNewestFirst(on);
                                               rebuild();
                                           },
                                           {{false, QStringLiteral("Oldest first")}, {true, QStringLiteral("Newest first")}},
                                           QStringLiteral("arrow.up.arrow.down"), header);
    copyAll_ = new AccentButton(QStringLiteral("Copy all"), false, header);
    copyAll_->setSymbol("doc.on.doc", 12);
    row->addWidget(filter_, 1);
    row->addWidget(order);
    row->addStretch(1);
    row->addWidget(copyAll_);
    box->addWidget(header);
    connect(filter_, &GlassField::textChanged, this, [this] { rebuild(); });
    connect(copyAll_, &QAbstractButton::clicked, this, [this] { copyAll(); });

    scroll_ = new QScrollArea(this);
    scroll_->setFrameShape(QFrame::NoFrame);
    scroll_->setWidgetResizable(true);
    scroll_->viewport()->setAutoFillBackground(false);
    installThemedScroller(scroll_, themeOf(this).accent.in(appearanceOf(this)));
    auto* outer = new QWidget();
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(28, 16, 28, 16);
    column_ = new QWidget(outer);
    // The column stops growing at 940 and then sits centred: with the two side margins of 28, that
    // begins at a page width of 996.
    column_->setMaximumWidth(940);
    cards_ = new QVBoxLayout(column_);
    cards_->setContentsMargins(0, 0, 0, 0);
    cards_->setSpacing(12);
    // This stretch keeps a short list at the top. It must remain the last item, as rebuild clears
    // down to one item and buildMore inserts in front of it.
    cards_->addStretch(1);
    centre->addWidget(column_);
    scroll_->setWidget(outer);
    // Has to come after setWidget, which turns the fill on.
    outer->setAutoFillBackground(false);  // the scroll area fills what it is given; the backdrop shows through
    box->addWidget(scroll_, 1);
    connect(scroll_->verticalScrollBar(), &QScrollBar::valueChanged, this, [this](int value) {
        // Starts the next batch within 1200 pixels of the end: with a maximum of 5000, from a
        // value of 3801. When the maximum is below 1200, any scroll does it.
        if (value > scroll_->verticalScrollBar()->maximum() - 1200) buildMore();
    });
    connect(&model_.document(), &SessionDocument::changed, this, &PromptsTab::refresh);
    // Comes last because rebuild uses the filter, the copy button, the column and the scroll area
    // made above.
    refresh();
}

void PromptsTab::refresh() {
    const SessionDocument& doc = model_.document();
    // Skips the work when the version is the same and the spinner's presence agrees with the
    // transcript's absence. If a transcript is there while the spinner is still up, the second
    // test fails and the tab is rebuilt even at an unchanged version.
    if (doc.version() == version_ && (doc.transcript().has_value() == (spinner_ == nullptr))) return;
    version_ = doc.version();
    // Until rebuild runs, shown_ and the cards still come from the previous list, so the two steps
    // belong together.
    list_ = doc.transcript() ? PromptList(*doc.transcript()) : PromptList();
    rebuild();
}

// Does not rebuild itself; that is left to the textChanged handler connected in the constructor.
void PromptsTab::setFilter(const QString& text) { filter_->setText(text); }

// Works from the whole list, so the filter and the chosen order play no part in what is copied.
void PromptsTab::copyAll() {
    if (list_.empty()) return;
    model_.copyText(list_.copyAllText(), PromptList::copiedAllMessage(list_.size()));
}

void PromptsTab::rebuild() {
    copyAll_->setEnabled(!list_.empty());
    // Everything above the closing stretch goes: cards, the spinner or the empty state.
    while (cards_->count() > 1) {
        // takeAt hands the item over to the caller, so both it and its widget are deleted here,
        // the widget first because it is reached through the item.
        QLayoutItem* item = cards_->takeAt(0);
        delete item->widget();
        delete item;
    }
    // Both pointers may refer to widgets just deleted. They are cleared before the early returns
    // below, since refresh, showsSpinner and emptyMessage test them.
    spinner_ = nullptr;
    empty_ = nullptr;
    built_ = 0;
    shown_.clear();
    if (!model_.document().transcript()) {
        spinner_ = new Spinner(Spinner::Size::regular, column_);
        cards_->insertWidget(0, spinner_, 0, Qt::AlignHCenter);
        return;
    }
    const QString filter = filter_->text();
    shown_ = list_.shown(filter, model_.promptsNewestFirst());
    if (shown_.empty()) {
        empty_ = new EmptyState("text.bubble", QStringLiteral("No prompts"), PromptList::emptyMessage(filter), std::nullopt, column_);
        cards_->insertWidget(0, empty_);
        return;
    }
    buildMore();
    // Moving the bar can call buildMore again through the scroll handler. built_ already counts
    // the first batch, so that adds later cards and repeats none.
    scroll_->verticalScrollBar()->setValue(0);
}

void PromptsTab::buildMore() {
    // Once every shown prompt has a card, further scrolling ends here.
    if (built_ >= shown_.size()) return;
    const QString lowered = filter_->text().toLower();
    const std::optional<QString> highlight = lowered.isEmpty() ? std::nullopt : std::optional<QString>(lowered);
    // With 95 prompts, successive calls stop at 40, 80 and 95.
    const size_t end = std::min(shown_.size(), built_ + size_t(batch));
    for (; built_ < end; ++built_)
        cards_->insertWidget(int(built_), new PromptCard(model_, shown_[built_], highlight, column_));
}

std::vector<int> PromptsTab::cardNumbers() const {
    std::vector<int> out;
    for (int i = 0; i < cards_->count(); ++i)
        if (auto* c = dynamic_cast<PromptCard*>(cards_->itemAt(i)->widget())) out.push_back(c->number());
    return out;
}

// Finds built cards alone. With 40 of 95 built, position 39 is the last card, 40 is the stretch
// and gives null, and 41 is past the count and gives null too.
QWidget* PromptsTab::card(int position) const {
    QLayoutItem* item = position < cards_->count() ? cards_->itemAt(position) : nullptr;
    return item ? dynamic_cast<PromptCard*>(item->widget()) : nullptr;
}

// Blank while cards or the spinner are showing; otherwise the message is made again from the
// filter's current text.
QString PromptsTab::emptyMessage() const { return empty_ ? PromptList::emptyMessage(filter_->text()) : QString(); }

bool PromptsTab::showsSpinner() const { return spinner_ != nullptr; }

}  // namespace corvane
