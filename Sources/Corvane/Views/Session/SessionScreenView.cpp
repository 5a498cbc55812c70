/*
 * Assembles the screen of one session and keeps it in step with the model's snapshot. The
 * constructor stacks two pages, the session and the "not found" notice, and refresh() picks
 * between them, updates header, card and tab titles, and calls rebuildTab() when the tab content
 * has to be replaced. A click on a tab merely tells the model; the content follows when refresh()
 * runs with the new snapshot. The scroll position of the content and the height of the screen
 * together decide in syncCardFold() whether the summary card is on view.
 */
#include "Corvane/Views/Session/SessionScreenView.h"

#include <QAbstractButton>
#include <QAbstractScrollArea>
#include <QHBoxLayout>
#include <QPainter>
#include <QScrollBar>
#include <QStackedLayout>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Corvane/Store/CardFingerprint.h"
#include "Corvane/Store/SessionScreenText.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Probe/DevProbe.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Session/SessionHeader.h"
#include "Corvane/Views/Session/SessionSummaryCard.h"

namespace corvane {

namespace {

// The one-line bar that leads back to the dashboard or its published pages.
class BackButton final : public QAbstractButton {
public:
    // The label is not known yet: SessionScreenView::refresh() sets it from the snapshot before
    // the bar is of use.
    explicit BackButton(QWidget* parent) : QAbstractButton(parent) {
        setObjectName("backButton");
        setCursor(Qt::PointingHandCursor);
        setAttribute(Qt::WA_Hover);
    }
    QSize sizeHint() const override {
        // Left padding, arrow and gap make 8 + 11 + 5 = 24, the offset of the text in
        // paintEvent(). A text of 60 pixels gives a button 92 pixels wide.
        return QSize(int(std::ceil(8 + 11 + 5 + Paint::textWidth(text(), font()) + 8)), int(std::ceil(Paint::lineHeight(font()) + 8)));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const bool hover = underMouse();
        if (hover) p.fillPath(Paint::rounded(QRectF(rect()), 7), t.inset.in(a));
        const QColor ink = hover ? t.accent.in(a) : t.text2.in(a);
        Symbols::draw(p, QRectF(8, (height() - 11) / 2.0, 11, 11), "chevron.left", 11, Weight::bold, ink);
        Paint::text(p, QRectF(24, 0, width() - 24, height()), text(), font(), ink, Qt::AlignLeft | Qt::AlignVCenter);
    }
    void enterEvent(QEnterEvent*) override { update(); }
    void leaveEvent(QEvent*) override { update(); }

private:
    static QFont font() { return Fonts::font(12.5, Weight::semibold); }
};

}  // namespace

// Maps a tab to its builder by reference. The result may be an empty function, which is how a tab
// is marked as not offered; callers have to test it before calling.
const SessionScreenView::TabBuilder& SessionScreenView::Tabs::of(DetailTab tab) const {
    switch (tab) {
    case DetailTab::conversation: return conversation;
    case DetailTab::prompts: return prompts;
    case DetailTab::artifacts: return artifacts;
    case DetailTab::insights: return insights;
    }
    // Reached only by a value outside the enumeration, and gives the function a result on that
    // path too.
    return conversation;
}

// Builds the screen from top to bottom: back bar, header, optional card, tab bar, divider, tab
// area. Only the tab area stretches, so height gained by folding the card goes to the content.
SessionScreenView::SessionScreenView(SessionScreenModel& model, Tabs tabs, QWidget* parent)
    : QWidget(parent), model_(model), tabs_(std::move(tabs)) {
    setObjectName("screen:session");
    pages_ = new QStackedLayout(this);
    screen_ = new QWidget(this);
    notFound_ = new EmptyState("questionmark.folder", QStringLiteral("Session not found"),
                               QStringLiteral("It may have been deleted or moved."), std::nullopt, this);
    pages_->addWidget(screen_);
    pages_->addWidget(notFound_);

    auto* box = new QVBoxLayout(screen_);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(0);
    backBar_ = new QWidget(screen_);
    auto* backRow = new QHBoxLayout(backBar_);
    backRow->setContentsMargins(16, 10, 16, 0);
    auto* back = new BackButton(backBar_);
    backRow->addWidget(back);
    backRow->addStretch(1);
    box->addWidget(backBar_);
    connect(back, &QAbstractButton::clicked, this, [this] { model_.back(); });

    auto* headerBox = new QWidget(screen_);
    auto* headerRow = new QVBoxLayout(headerBox);
    headerRow->setContentsMargins(24, 6, 24, 12);
    header_ = new SessionHeader(model_, headerBox);
    headerRow->addWidget(header_);
    box->addWidget(headerBox);
    // The card sits in a box that holds its margins. Folding hides the box, so the margins go as
    // well, while the card shows or hides itself inside it by its own rules; the two states are
    // independent. The builder's result is used at once, so it must not be null.
    if (tabs_.card) {
        auto* cardBox = new QWidget(screen_);
        auto* cardRow = new QVBoxLayout(cardBox);
        cardRow->setContentsMargins(24, 0, 24, 12);
        card_ = tabs_.card(model_);
        card_->setParent(cardBox);
        cardRow->addWidget(card_);
        box->addWidget(cardBox);
        cardBox_ = cardBox;
    }

    std::vector<TextSegments::Option> options;
    // A segment's index is its position in offeredTabs(), and refresh() relies on this when it
    // sets titles. The set of builders therefore has to stay as it is after construction.
    for (DetailTab tab : offeredTabs()) options.push_back({QVariant(int(tab)), detailTabTitle(tab), SessionScreenText::tabIcon(tab)});
    auto* barBox = new QWidget(screen_);
    auto* barRow = new QHBoxLayout(barBox);
    barRow->setContentsMargins(24, 0, 24, 10);
    tabBar_ = new TextSegments(options, QVariant(int(DetailTab::conversation)), barBox);
    tabBar_->setObjectName("tabBar");
    barRow->addWidget(tabBar_);
    barRow->addStretch(1);
    box->addWidget(barBox);
    // With a single tab there is nothing to choose, so the bar is hidden, though it still exists
    // and follows the selection.
    barBox->setVisible(options.size() > 1);
    connect(tabBar_, &TextSegments::selected, this, [this](const QVariant& v) { model_.selectTab(DetailTab(v.toInt())); });

    auto* divider = new QWidget(screen_);
    divider->setObjectName("tabDivider");
    // This widget only reserves a strip one pixel high; paintEvent() of the screen draws the line
    // there.
    divider->setFixedHeight(1);
    box->addWidget(divider);
    tabArea_ = new QWidget(screen_);
    auto* area = new QVBoxLayout(tabArea_);
    area->setContentsMargins(0, 0, 0, 0);
    box->addWidget(tabArea_, 1);

    setFocusPolicy(Qt::ClickFocus);
    onScreenActivityChange(this, [this](bool active) { model_.setActive(active); });
    refresh();
}

// The tab's scroll bar moves while the tab is taken down with the screen: it must no longer reach
// a screen that is half gone.
SessionScreenView::~SessionScreenView() { disconnect(tabScroll_); }

// Lists the tabs that have a builder, in the order of allDetailTabs. The result may be empty.
std::vector<DetailTab> SessionScreenView::offeredTabs() const {
    std::vector<DetailTab> out;
    for (DetailTab tab : allDetailTabs)
        if (tabs_.of(tab)) out.push_back(tab);
    return out;
}

bool SessionScreenView::showsNotFound() const { return pages_->currentWidget() == notFound_; }

// Applies the snapshot. Content that still matches the tab and the removed state is left alone, so
// an ordinary update does not lose the reader's place in it.
void SessionScreenView::refresh() {
    HangDetector::count("SessionDetailView.body");
    const auto& snap = model_.snapshot();
    if (!snap.session) {
        pages_->setCurrentWidget(notFound_);
        delete content_;
        content_ = nullptr;
        // Resetting the flag makes the next session build its tab even if the tab and the removed
        // state equal the last ones.
        built_ = false;
        return;
    }
    pages_->setCurrentWidget(screen_);
    const ludrel::SessionSummary& s = *snap.session;
    backBar_->setVisible(snap.back.has_value());
    if (snap.back) {
        // BackButton declares no Q_OBJECT, so the search in fact matches by QAbstractButton. The
        // back bar must hold no other button, or the cast could hit the wrong one.
        auto* back = backBar_->findChild<BackButton*>();
        back->setText(*snap.back);
        back->updateGeometry();
        tip(back, SessionScreenText::backTip(*snap.back));
    }
    header_->refresh();
    if (card_) card_->refresh();
    const auto offered = offeredTabs();
    for (size_t i = 0; i < offered.size(); ++i) tabBar_->setTitle(int(i), SessionScreenText::tabTitle(offered[i], s));
    DetailTab tab = snap.tab;
    // If the model asks for prompts but only conversation and insights are offered, conversation
    // is shown. With no tab offered it also falls back to conversation, whose builder is then
    // empty, and the area stays blank.
    if (std::find(offered.begin(), offered.end(), tab) == offered.end()) tab = offered.empty() ? DetailTab::conversation : offered.front();
    if (tabBar_->selection().toInt() != int(tab)) tabBar_->setSelection(QVariant(int(tab)), built_);
    // Three things call for new content: nothing built yet, another tab, or a transcript that was
    // removed or came back, which swaps the tab for the notice or the reverse.
    if (!built_ || tab != shownTab_ || s.isRemoved() != shownRemoved_) {
        shownTab_ = tab;
        shownRemoved_ = s.isRemoved();
        rebuildTab();
    }
}

// Replaces the tab's content and starts to watch its scroll bar. The snapshot must hold a session,
// and shownTab_ must be set beforehand, as refresh() does.
void SessionScreenView::rebuildTab() {
    built_ = true;
    // Cut before the delete, since the old scroll bar can still move while its widget is taken
    // down and would reach the handler below.
    disconnect(tabScroll_);
    delete content_;
    content_ = nullptr;
    const auto& snap = model_.snapshot();
    if (snap.session->isRemoved() && shownTab_ != DetailTab::insights) {
        content_ = new EmptyState("archivebox", QStringLiteral("Transcript deleted"),
                                  SessionScreenText::removedMessage(*snap.session, snap.agentName), std::nullopt, tabArea_);
        content_->setObjectName("transcriptDeleted");
    } else if (const TabBuilder& build = tabs_.of(shownTab_)) {
        content_ = build(model_);
        // A builder may return null; the area is then left empty and the card is unfolded.
        if (content_) content_->setParent(tabArea_);
    }
    tabScrolled_ = false;
    if (content_) {
        tabArea_->layout()->addWidget(content_);
        content_->show();
        auto* area = qobject_cast<QAbstractScrollArea*>(content_);
        // The content may be a scroll area itself or contain one; the first one found counts.
        // Without any, tabScrolled_ stays false and the card never folds.
        if (!area) area = content_->findChild<QAbstractScrollArea*>();
        if (area) {
            QScrollBar* bar = area->verticalScrollBar();
            tabScroll_ = connect(bar, &QScrollBar::valueChanged, this, [this, bar](int y) {
                // Back at the very top before the card returns: a card that came back a few
                // pixels down would push the top line under it again. A tab that would fit once
                // the card is gone keeps it (folding would scroll it back to the top at once).
                const int room = cardBox_ ? cardBox_->height() : 0;
                // Folding and unfolding use different limits, so the card does not flicker around
                // one position. With a card box of 180 pixels, a tab folds it at y = 25 if the bar
                // reaches beyond 204; a bar that ends at 200 leaves it open. Once scrolled, only y
                // = 0 brings the card back.
                const bool scrolled = tabScrolled_ ? y > 0 : y > 24 && bar->maximum() > room + 24;
                if (scrolled == tabScrolled_) return;
                tabScrolled_ = scrolled;
                syncCardFold();
            });
            // Content can arrive already scrolled, and no signal tells of that, so the starting
            // state is read from the bar.
            tabScrolled_ = area->verticalScrollBar()->value() > 24;
        }
    }
    // Runs without content too, so that a card folded for the previous tab comes back.
    syncCardFold();
}

// Hides the card's box when both conditions hold: a scrolled tab and a height under 760. At 700 a
// scrolled tab hides it; at exactly 760 it stays.
void SessionScreenView::syncCardFold() {
    if (!cardBox_) return;
    cardBox_->setVisible(!(tabScrolled_ && height() < foldCardBelow));
}

void SessionScreenView::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    // A new height can cross the limit while the scroll position stays the same, so the fold is
    // decided again here.
    syncCardFold();
}

void SessionScreenView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    if (showsNotFound()) return;
    if (auto* divider = screen_->findChild<QWidget*>("tabDivider")) {
        // The divider lies inside the session page, so its position is mapped to this widget
        // before the line is drawn. The divider paints nothing itself, and the line shows through
        // it.
        const QRect r(divider->mapTo(this, QPoint(0, 0)), divider->size());
        p.fillRect(r, Paint::alpha(t.border.in(a), 0.6));
    }
}

}  // namespace corvane
