/*
 * Builds the sheet for adding a published page link and carries its input to the model. The
 * constructor lays out the fields and prefills account and link; refresh() then derives the state
 * of the Add button and the e-mail field from them. add() submits the form and waits for the
 * model's callback, which either closes the sheet or shows the failure and allows another try.
 * present() hands the overlay center a factory for the card and ties the close callback to the
 * same sheet.
 */
#include "Corvane/Views/Agent/AddLinkCard.h"

#include <QComboBox>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "CorvaneTheme/QtString.h"
#include "Corvane/Views/Components/LabelInk.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {

// The card wears the theme of the agent whose sessions publish pages, whichever dashboard opened it.
const AgentTheme& publisherTheme() {
    // The first agent in list order whose traits say it publishes pages wins; if none does, the
    // Themes::corv() theme is used.
    for (ludrel::AgentID agent : ludrel::allAgentIDs())
        if (ludrel::agentTraits(agent).publishedPages) return Themes::of(agent);
    return Themes::corv();
}

}  // namespace

AddLinkCard::AddLinkCard(PublishedPagesModel& model, QPointer<QObject> alive, std::function<void()> close, QWidget* parent)
    : QWidget(parent), model_(model), alive_(std::move(alive)), close_(std::move(close)) {
    setObjectName("addLinkCard");
    setFixedWidth(500);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    auto inked = [&](QLabel* l, const QColor& c) {
        setInk(l, c);
        return l;
    };
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(22, 22, 22, 22);
    box->setSpacing(14);
    auto* head = new QVBoxLayout();
    head->setSpacing(3);
    auto* title = inked(new QLabel("Add a " + PublishedPages::siteName() + " link", this), t.text.in(a));
    title->setFont(Fonts::font(Metrics::Type::sheetTitle, Weight::bold, t.displayFont));
    auto* about = inked(new QLabel("Keep any page published to " + PublishedPages::siteName() + " here for later — from " + PublishedPages::siteName() +
                                       " itself, another computer, or shared with you — with the account to open it.",
                                   this),
                        t.muted.in(a));
    about->setFont(Fonts::font(Metrics::Type::subheadline));
    about->setWordWrap(true);
    head->addWidget(title);
    head->addWidget(about);
    box->addLayout(head);
    auto row = [&](const QString& label, QWidget* content, QWidget* below = nullptr) {
        auto* line = new QHBoxLayout();
        line->setSpacing(12);
        auto* l = inked(new QLabel(label, this), t.text2.in(a));
        l->setFont(Fonts::font(Metrics::Type::callout, Weight::medium));
        l->setFixedWidth(60);
        l->setAlignment(Qt::AlignRight | Qt::AlignTop);
        l->setContentsMargins(0, 7, 0, 0);
        line->addWidget(l, 0, Qt::AlignTop);
        auto* col = new QVBoxLayout();
        col->setSpacing(6);
        col->addWidget(content);
        // The second widget shares the content's column, so the e-mail field lines up under the
        // account picker and takes no label of its own.
        if (below) col->addWidget(below);
        line->addLayout(col, 1);
        box->addLayout(line);
    };
    link_ = new GlassField("https://" + PublishedPages::siteName() + "/artifact/…", std::string("link"), false, 1, true, 32, this);
    title_ = new GlassField("What it is (optional)", std::nullopt, false, 1, false, 32, this);
    account_ = new QComboBox(this);
    account_->setObjectName("accountPicker");
    account_->setSizeAdjustPolicy(QComboBox::AdjustToContents);
    // The visible text is the e-mail, but the item data is the account id, and the data is what
    // add() submits.
    for (const auto& [id, email] : model_.knownAccounts()) account_->addItem(q(email), q(id));
    account_->insertSeparator(account_->count());
    // refresh() compares the item data with "other" to show the e-mail field, so the two strings
    // must stay the same. The visible label can change freely.
    account_->addItem("Another account…", QStringLiteral("other"));
    account_->addItem("Not sure", QString());
    email_ = new GlassField("name@example.com", std::string("person.crop.circle"), false, 1, false, 32, this);
    note_ = new GlassField("Why you're keeping it (optional)", std::nullopt, false, 1, false, 32, this);
    auto* picker = new QWidget(this);
    auto* pickerBox = new QHBoxLayout(picker);
    pickerBox->setContentsMargins(0, 0, 0, 0);
    pickerBox->addWidget(account_);
    pickerBox->addStretch(1);
    row("Link", link_);
    row("Title", title_);
    row("Account", picker, email_);
    row("Note", note_);
    problem_ = inked(new QLabel(this), t.warning.in(a));
    problem_->setObjectName("problemLine");
    problem_->setFont(Fonts::font(Metrics::Type::footnote));
    problem_->setWordWrap(true);
    problem_->hide();
    box->addWidget(problem_);
    auto* buttons = new QHBoxLayout();
    buttons->addStretch(1);
    auto* cancel = new QuietButton("Cancel", false, this);
    add_ = new AccentButton("Add", true, this);
    add_->setObjectName("addButton");
    buttons->addWidget(cancel);
    buttons->addWidget(add_);
    box->addLayout(buttons);

    // Shown: the primary account when it is known, and a page link found on the clipboard.
    const std::string preselected = model_.preselectedAccount();
    // findData gives -1 for an account not in the list, which leaves the picker without a
    // selection; its data then converts to an empty string.
    account_->setCurrentIndex(account_->findData(q(preselected)));
    if (const QString fromClipboard = model_.clipboardLink(); !fromClipboard.isEmpty()) link_->setText(fromClipboard);

    connect(cancel, &QAbstractButton::clicked, this, [this] { if (close_) close_(); });
    connect(add_, &QAbstractButton::clicked, this, [this] { add(); });
    connect(link_, &GlassField::textChanged, this, [this] { refresh(); });
    connect(account_, &QComboBox::currentIndexChanged, this, [this] { refresh(); });
    // Return in a field goes through add(), whose first test respects the disabled button, so the
    // keyboard cannot submit an empty link or a second request while one is pending.
    for (GlassField* f : {link_, title_, email_, note_})
        if (auto* line = qobject_cast<QLineEdit*>(f->editor())) connect(line, &QLineEdit::returnPressed, this, [this] { add(); });
    // The prefilled values were set before the signals were connected, so the button and e-mail
    // field need this first update by hand.
    refresh();
}

QAbstractButton* AddLinkCard::addButton() const { return add_; }

// isHidden() reflects the label's own hide() and show(), not whether the card is on screen, so a
// problem is reported even while the card itself is not visible.
QString AddLinkCard::problem() const { return problem_->isHidden() ? QString() : problem_->text(); }

void AddLinkCard::refresh() {
    // A link made only of blanks counts as empty. The pending test matters because editing the
    // link during a request also lands here and would otherwise enable the button again.
    add_->setEnabled(!pending_ && !PublishedPages::trimBlanks(link_->text()).isEmpty());
    email_->setVisible(account_->currentData().toString() == "other");
}

void AddLinkCard::add() {
    if (!add_->isEnabled()) return;
    // The object the sheet was opened from has been destroyed, so the card closes without calling
    // the model.
    if (!alive_) {
        if (close_) close_();
        return;
    }
    PublishedPagesModel::AddForm form{link_->text(), title_->text(), note_->text(),
                                      account_->currentData().toString().toStdString(), email_->text()};
    // Set before refresh(), which reads it to disable the button until the callback clears it.
    pending_ = true;
    problem_->hide();
    add_->setText(QStringLiteral("Adding…"));
    refresh();
    // The callback can arrive after the card is deleted; the QPointer is null by then, where a
    // captured this would dangle.
    QPointer<AddLinkCard> self(this);
    model_.addLink(form, [self](std::optional<QString> failure) {
        if (!self) return;  // the sheet went while the list was saved
        self->pending_ = false;
        self->add_->setText(QStringLiteral("Add"));
        self->refresh();
        // On failure the card stays open with its fields untouched, so the user can correct the
        // input and submit again. The next attempt hides the message first.
        if (failure) {
            self->problem_->setText(*failure);
            self->problem_->show();
            return;
        }
        // Closing comes last because it may delete the card, and nothing here touches self
        // afterwards.
        if (self->close_) self->close_();
    });
}

void AddLinkCard::present(QWidget* from, PublishedPagesModel& model) {
    OverlayCenter* center = &ContextMenus::centerFor(from);
    QPointer<QObject> alive(from);
    PublishedPagesModel* m = &model;
    // The name given here must match the one passed to dismissSheet, or the close callback would
    // not address this sheet. The center and model are captured as plain pointers and have to
    // outlive the sheet; only the opening widget is tracked through a QPointer.
    center->present(QStringLiteral("add-link"), true, &publisherTheme(), [center, alive, m] {
        return new AddLinkCard(*m, alive, [center] { center->dismissSheet(QStringLiteral("add-link")); });
    });
}

}  // namespace corvane
