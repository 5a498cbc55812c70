#include "Corvane/Views/Agent/PageRow.h"

#include <QMenu>
#include <QMouseEvent>
#include <QPainter>
#include <cmath>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/PublishedPageIcon.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Agent/PageGlyphButton.h"
#include "Corvane/Views/Agent/PageIconTile.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"

namespace corvane {

namespace {

QString q(const std::string& s) { return QString::fromStdString(s); }

constexpr double kRowHeight = 55, kTile = 32;

// In the user's locale: the application's default locale is the system's unless a test sets another.
QString dateText(double seconds) { return Fmt::mediumDate(seconds); }

}  // namespace

std::string PageRow::symbolOf(const PublishedPages::Entry& e) {
    if (e.isManual() && !e.icon && !e.kind) return "bookmark";
    return std::string(PublishedPageIcon::symbol(e.icon, e.kind));
}

std::optional<QString> PageRow::accountQuestion(const PublishedPages::Entry& e) {
    if (e.isManual() || e.accountConfirmed || !e.accountUUID) return std::nullopt;
    if (e.accountFromFolder)
        return QStringLiteral("Claude Code didn't record the account for this page: this is the account signed in to its "
                              "session's folder when Tovarin found it.");
    return QStringLiteral("Likely account: the one its session used just before publishing. Claude Code didn't confirm it afterwards.");
}

PageRow::PageRow(PublishedPagesModel& model, PublishedPages::Entry entry, std::optional<std::string> email, QWidget* parent)
    : QWidget(parent), model_(model), entry_(std::move(entry)), email_(std::move(email)) {
    setObjectName("pageRow");
    setAttribute(Qt::WA_Hover);
    setFixedHeight(int(kRowHeight));
    tile_ = new PageIconTile(symbolOf(entry_), kTile, this);
    copy_ = new PageGlyphButton("link", {}, PageGlyphButton::Look::quiet, this);
    copy_->setObjectName("copyLink");
    tip(copy_, "Copy link");
    open_ = new AccentButton("Open", true, this);
    open_->setObjectName("openPage");
    tip(open_, email_ ? "Opens in your browser. Sign in to " + PublishedPages::siteName() + " as " + q(*email_) + "." : QStringLiteral("Opens in your browser"));
    connect(copy_, &QAbstractButton::clicked, this, [this] { model_.copyLink(entry_, true); });
    connect(open_, &QAbstractButton::clicked, this, [this] { model_.open(entry_); });
    if (entry_.sessionTitle) {
        auto* link = new PageGlyphButton("bubble.left.and.text.bubble.right", q(*entry_.sessionTitle), PageGlyphButton::Look::link, this);
        link->setObjectName("sessionLink");
        const bool found = model_.sessionFound(entry_.sessionID);
        link->setEnabled(found);
        tip(link, found ? QStringLiteral("Show the session") : QStringLiteral("Its session's transcript is gone"));
        connect(link, &QAbstractButton::clicked, this, [this] { model_.showSession(entry_); });
        session_ = link;
    }
    if (auto help = accountQuestion(entry_)) {
        auto* mark = new PageGlyphButton("questionmark.circle", {}, PageGlyphButton::Look::mark, this);
        mark->setObjectName("accountQuestion");
        tip(mark, *help);
        question_ = mark;
    }
}

QAbstractButton* PageRow::openButton() const { return open_; }

QString PageRow::title() const { return entry_.title ? q(*entry_.title) : QStringLiteral("Untitled page"); }

QString PageRow::shownDate() const { return entry_.lastAt ? dateText(*entry_.lastAt) : QString(); }

void PageRow::resizeEvent(QResizeEvent*) {
    tile_->move(14, int((height() - kTile) / 2));
    const QSize o = open_->sizeHint();
    open_->setGeometry(width() - 14 - o.width(), (height() - o.height()) / 2, o.width(), o.height());
    copy_->setGeometry(open_->x() - 12 - 26, (height() - 24) / 2, 26, 24);
    const double textRight = copy_->x() - 10;
    // The detail line: date, note, then the session link in what is left.
    double x = 58;
    const QFont detail = Fonts::font(Metrics::Type::footnote);
    if (entry_.lastAt) x += Paint::textWidth(shownDate(), detail) + 5;
    if (entry_.note) x += Paint::textWidth("·", detail) + 5 + std::min(240.0, Paint::textWidth(q(*entry_.note), detail)) + 5;
    if (session_) {
        x += Paint::textWidth("·", detail) + 5;
        const double w = std::max(0.0, std::min(double(session_->sizeHint().width()), textRight - x));
        session_->setGeometry(int(x), 30, int(w), 15);
    }
    if (question_) {
        const QFont tf = Fonts::font(Metrics::Type::body, Weight::semibold);
        double tx = 58 + std::min(Paint::textWidth(title(), tf), textRight - 58 - 120) + 6;
        if (entry_.kind) tx += Paint::textWidth(q(*entry_.kind), Fonts::font(Metrics::Type::caption2, Weight::semibold)) + 12 + 6;
        question_->setGeometry(int(tx), 11, 14, 14);
    }
}

void PageRow::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    if (hover_) p.fillPath(Paint::rounded(QRectF(rect()).adjusted(3, 3, -3, -3), 10), Paint::alpha(t.inset.in(a), 0.6));
    const double textRight = copy_->x() - 10;
    // Title line: the title, the kind badge, "You added this".
    const QFont tf = Fonts::font(Metrics::Type::body, Weight::semibold);
    const double titleW = std::max(0.0, std::min(Paint::textWidth(title(), tf), textRight - 58 - 120));
    Paint::text(p, QRectF(58, 9, titleW, 17), title(), tf, t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter, true);
    double x = 58 + titleW + 6;
    const QFont badge = Fonts::font(Metrics::Type::caption2, Weight::semibold);
    auto capsule = [&](const QString& text, const QColor& ink, const QColor& fill) {
        const double w = Paint::textWidth(text, badge) + 12;
        const QRectF r(x, 10, w, 15);
        p.fillPath(Paint::rounded(r, 7.5), fill);
        Paint::text(p, r, text, badge, ink, Qt::AlignCenter, false);
        x += w + 6;
    };
    if (entry_.kind) capsule(q(*entry_.kind), t.accent.in(a), Paint::alpha(t.accent.in(a), 0.14));
    if (entry_.isManual()) capsule("You added this", t.text2.in(a), t.inset.in(a));
    // Detail line.
    const QFont detail = Fonts::font(Metrics::Type::footnote);
    x = 58;
    bool first = true;
    auto separator = [&] {
        if (first) return;
        Paint::text(p, QRectF(x, 30, 8, 15), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + 5;
    };
    if (entry_.lastAt) {
        const QString d = shownDate();
        Paint::text(p, QRectF(x, 30, textRight - x, 15), d, detail, t.muted.in(a));
        x += Paint::textWidth(d, detail) + 5;
        first = false;
    }
    if (entry_.note) {
        first = false;  // a note without a date still starts with its separator
        Paint::text(p, QRectF(x, 30, 8, 15), "·", detail, t.border.in(a));
        x += Paint::textWidth("·", detail) + 5;
        const double w = std::min(240.0, Paint::textWidth(q(*entry_.note), detail));
        Paint::text(p, QRectF(x, 30, std::max(0.0, std::min(w, textRight - x)), 15), q(*entry_.note), detail, t.text2.in(a),
                    Qt::AlignLeft | Qt::AlignVCenter, true);
        x += w + 5;
    }
    if (session_) {
        first = false;
        separator();
    }
}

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

QStringList PageRow::menuTitles() const {
    QStringList out;
    std::unique_ptr<QMenu> menu(const_cast<PageRow*>(this)->makeMenu(nullptr));
    for (QAction* a : menu->actions()) out << (a->isSeparator() ? QStringLiteral("—") : a->text());
    return out;
}

void PageRow::contextMenuEvent(QContextMenuEvent* event) {
    QMenu* menu = makeMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose);
    menu->popup(event->globalPos());
}

}  // namespace corvane
