/*
 * Shows one published page as a fixed-height row that paints its own title, badges, date and note,
 * while the tile and the buttons are child widgets laid over it. The children are made once from
 * the entry, resizing places them, and painting works out the same horizontal positions again, so
 * the two must change together. Clicks, a double click and the context menu all end in calls on
 * the shared model, which has to outlive the row. The entry is the row's own copy and is not
 * changed after construction.
 */
#include "Corvane/Views/Agent/PageRow.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/PublishedPageIcon.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Agent/PageGlyphButton.h"
#include "Corvane/Views/Agent/PageIconTile.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "CorvaneTheme/QtString.h"

namespace corvane {

namespace {

// In the user's locale: the application's default locale is the system's unless a test sets another.
QString dateText(double seconds) { return Fmt::mediumDate(seconds); }

}  // namespace

// An icon or a kind is enough to give a page added by hand the usual symbol lookup; the bookmark
// stands in only when both are absent.
std::string PageRow::symbolOf(const PublishedPages::Entry& e) {
    if (e.isManual() && !e.icon && !e.kind) return "bookmark";
    return std::string(PublishedPageIcon::symbol(e.icon, e.kind));
}

// No question is raised for a page added by hand, a confirmed account or a missing one. What is
// left is an unconfirmed account, and the text depends on whether it was taken from the session's
// folder or from the session's use before publishing.
std::optional<QString> PageRow::accountQuestion(const PublishedPages::Entry& e, const QString& agentName) {
    if (e.isManual() || e.accountConfirmed || !e.accountUUID) return std::nullopt;
    if (e.accountFromFolder)
        return agentName + " didn't record the account for this page: this is the account signed in to its "
                           "session's folder when Tovarin found it.";
    return "Likely account: the one its session used just before publishing. " + agentName + " didn't confirm it afterwards.";
}

// The tile, the copy button and Open always exist, whereas the session link and the question mark
// stay null when the entry gives no cause for them, so later code tests those two before use.
PageRow::PageRow(PublishedPagesModel& model, PublishedPages::Entry entry, std::optional<std::string> email, QWidget* parent,
                 PageRowStyle style)
    : QWidget(parent), model_(model), entry_(std::move(entry)), email_(std::move(email)), style_(std::move(style)) {
    setObjectName("pageRow");
    setAttribute(Qt::WA_Hover);
    setFixedHeight(style_.height);
    tile_ = new PageIconTile(symbolOf(entry_), style_.tile, this);
    copy_ = new PageGlyphButton("link", {}, PageGlyphButton::Look::quiet, this, style_.buttons);
    copy_->setObjectName("copyLink");
    tip(copy_, "Copy link");
    open_ = new AccentButton("Open", true, this);
    open_->setObjectName("openPage");
    tip(open_, email_ ? "Opens in your browser. Sign in to " + PublishedPages::siteName() + " as " + q(*email_) + "." : QStringLiteral("Opens in your browser"));
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_.copyLink(entry_, true); });
    connect(open_, &QAbstractButton::clicked, this, [this] { model_.open(entry_); });
    if (entry_.sessionTitle) {
        auto* link = new PageGlyphButton("bubble.left.and.text.bubble.right", q(*entry_.sessionTitle), PageGlyphButton::Look::link, this,
                                         style_.buttons);
        link->setObjectName("sessionLink");
        // Asked once, here: a transcript that appears or goes later does not change this link. The
        // context menu asks again each time it is built.
        const bool found = model_.sessionFound(entry_.sessionID);
        link->setEnabled(found);
        tip(link, found ? QStringLiteral("Show the session") : QStringLiteral("Its session's transcript is gone"));
        connect(link, &QAbstractButton::clicked, this, [this] { model_.showSession(entry_); });
        session_ = link;
    }
    if (auto help = accountQuestion(entry_, model_.snapshot().agentName)) {
        auto* mark = new PageGlyphButton("questionmark.circle", {}, PageGlyphButton::Look::mark, this, style_.buttons);
        mark->setObjectName("accountQuestion");
        tip(mark, *help);
        question_ = mark;
    }
}

QAbstractButton* PageRow::openButton() const { return open_; }

QString PageRow::title() const { return entry_.title ? q(*entry_.title) : QStringLiteral("Untitled page"); }

QString PageRow::shownDate() const { return entry_.lastAt ? dateText(*entry_.lastAt) : QString(); }

// Works from the right edge inwards, because the text gets what the buttons leave. With the
// default sizes, a row 600 wide and an Open button 70 wide, Open starts at 516, the copy button at
// 478, and the text must end by 468.
void PageRow::resizeEvent(QResizeEvent*) {
    const PageRowStyle& s = style_;
    tile_->move(s.edge, int((height() - s.tile) / 2));
    const QSize o = open_->sizeHint();
    open_->setGeometry(width() - s.edge - o.width(), (height() - o.height()) / 2, o.width(), o.height());
    const QSize c = s.buttons.quietSize;
    copy_->setGeometry(open_->x() - s.copyGap - c.width(), (height() - c.height()) / 2, c.width(), c.height());
    const double textRight = copy_->x() - s.textGap;
    // The detail line: date, note, then the session link in what is left.
    double x = s.textLeft;
    const QFont& detail = s.detailFont;
    if (entry_.lastAt) x += Paint::textWidth(shownDate(), detail) + s.detailGap;
    // These steps mirror the advances in paintEvent, including the full note width before it is
    // cut to the space left. If one side changed alone, the session link would drift from the
    // separator painted before it.
    if (entry_.note)
        x += Paint::textWidth("·", detail) + s.detailGap + std::min(s.noteWidth, Paint::textWidth(q(*entry_.note), detail)) +
             s.detailGap;
    if (session_) {
        x += Paint::textWidth("·", detail) + s.detailGap;
        // The link is cut at the text's right limit, and a date and note that already reach past
        // that limit leave it a width of zero instead of a negative one.
        const double w = std::max(0.0, std::min(double(session_->sizeHint().width()), textRight - x));
        session_->setGeometry(int(x), int(s.detailTop), int(w), s.buttons.linkHeight);
    }
    if (question_) {
        // The mark follows the title and the kind badge. The "You added this" badge needs no room
        // here, since accountQuestion gives nothing for a page added by hand.
        double tx = s.textLeft + std::min(Paint::textWidth(title(), s.titleFont), textRight - s.textLeft - s.titleReserve) + s.titleGap;
        if (entry_.kind) tx += Paint::textWidth(q(*entry_.kind), s.badgeFont) + 2 * s.badgePadX + s.titleGap;
        question_->setGeometry(int(tx), s.questionTop, s.buttons.markSize.width(), s.buttons.markSize.height());
    }
}

void PageRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const PageRowStyle& s = style_;
    if (hover_)
        p.fillPath(Paint::rounded(QRectF(rect()).adjusted(s.hoverInset, s.hoverInset, -s.hoverInset, -s.hoverInset), s.hoverRadius),
                   Paint::alpha(t.inset.in(a), s.hoverShare));
    const double textRight = copy_->x() - s.textGap;
    // Title line: the title, the kind badge, "You added this".
    const QFont& tf = s.titleFont;
    // A long title stops short so that badges still fit beside it. With the text ending at 468, it
    // gets at most 468 - 58 - 120 = 290, and the first badge then starts at 58 + 290 + 6 = 354.
    const double titleW = std::max(0.0, std::min(Paint::textWidth(title(), tf), textRight - s.textLeft - s.titleReserve));
    Paint::text(p, QRectF(s.textLeft, s.titleTop, titleW, s.titleHeight), title(), tf, t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter,
                true);
    double x = s.textLeft + titleW + s.titleGap;
    const QFont& badge = s.badgeFont;
    // Takes x by reference and moves it past the badge just drawn, so the order of the calls is
    // the order on screen and a skipped badge leaves no hole.
    auto capsule = [&](const QString& text, const QColor& ink, const QColor& fill) {
        const double w = Paint::textWidth(text, badge) + 2 * s.badgePadX;
        const QRectF r(x, s.badgeTop, w, s.badgeHeight);
        p.fillPath(Paint::rounded(r, s.badgeRadius), fill);
        Paint::text(p, r, text, badge, ink, Qt::AlignCenter, false);
        x += w + s.titleGap;
    };
    if (entry_.kind) capsule(q(*entry_.kind), t.accent.in(a), Paint::alpha(t.accent.in(a), s.badgeFillShare));
    if (entry_.isManual()) capsule("You added this", t.text2.in(a), t.inset.in(a));
    // Detail line.
    const QFont& detail = s.detailFont;
    x = s.textLeft;
    bool first = true;
    auto separator = [&] {
        if (first) return;
        Paint::text(p, QRectF(x, s.detailTop, s.separatorWidth, s.detailHeight), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + s.detailGap;
    };
    if (entry_.lastAt) {
        const QString d = shownDate();
        Paint::text(p, QRectF(x, s.detailTop, textRight - x, s.detailHeight), d, detail, t.muted.in(a));
        x += Paint::textWidth(d, detail) + s.detailGap;
        first = false;
    }
    if (entry_.note) {
        first = false;  // a note without a date still starts with its separator
        Paint::text(p, QRectF(x, s.detailTop, s.separatorWidth, s.detailHeight), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + s.detailGap;
        const double w = std::min(s.noteWidth, Paint::textWidth(q(*entry_.note), detail));
        Paint::text(p, QRectF(x, s.detailTop, std::max(0.0, std::min(w, textRight - x)), s.detailHeight), q(*entry_.note), detail,
                    t.text2.in(a), Qt::AlignLeft | Qt::AlignVCenter, true);
        // Moves on by the uncut width, as resizeEvent does, even when the note was drawn narrower.
        x += w + s.detailGap;
    }
    // Only the dot is painted here; the link is a child widget and draws itself. The dot appears
    // even when the link is the line's only part, and resizeEvent leaves room for it in that case
    // too.
    if (session_) {
        first = false;
        separator();
    }
}

// Qt sends the row no leave event when the pointer moves onto one of its children, so the wash
// stays while a button is hovered.
void PageRow::enterEvent(QEnterEvent*) {
    hover_ = true;
    update();
}

void PageRow::leaveEvent(QEvent*) {
    hover_ = false;
    update();
}

void PageRow::mouseDoubleClickEvent(QMouseEvent* event) {
    if (event->button() == Qt::LeftButton) model_.open(entry_);
}

// The actions capture the model's address and their own copy of the entry rather than the row, so
// a triggered action reads none of the row's fields. The model still has to outlive the menu.
QMenu* PageRow::makeMenu(QWidget* parent) {
    auto* menu = new QMenu(parent);
    PublishedPagesModel* m = &model_;
    const PublishedPages::Entry e = entry_;
    menu->addAction("Open in Browser", [m, e] { m->open(e); });
    menu->addAction("Copy Link", [m, e] { m->copyLink(e, false); });
    if (model_.sessionFound(entry_.sessionID)) menu->addAction("Show Session", [m, e] { m->showSession(e); });
    if (entry_.isManual()) {
        menu->addSeparator();
        menu->addAction("Remove from List", [m, e] { m->remove(e); });
    }
    return menu;
}

// Builds the real menu and reads it back, so the titles follow the same conditions. A page added
// by hand whose session is not found gives "Open in Browser", "Copy Link", "—", "Remove from
// List". The menu has no parent here, so the unique_ptr is its sole owner.
QStringList PageRow::menuTitles() const {
    QStringList out;
    std::unique_ptr<QMenu> menu(const_cast<PageRow*>(this)->makeMenu(nullptr));
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

void PageRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    // popup() returns at once, so the menu must live on the heap and delete itself on closing;
    // otherwise each right click would leave another menu behind until the row is destroyed.
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace corvane
