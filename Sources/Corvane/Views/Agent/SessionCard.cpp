/*
 * Shows one session as a card, full or lite, with its title, labels, resume command and strips of
 * actions. `setValue` takes the data and `rebuild` turns it into actions, strip contents and
 * visibility; `layoutFor` then computes the rectangles that placing, painting, tooltips and clicks
 * all share. Layout and title lines are cached by width and dropped by `rebuild`. What the card
 * draws itself is kept as a picture in `layer_`, drawn by its own `paintEvent` or, beforehand,
 * through one of the two `addLayerTo` calls; the strips, star and dot are child widgets on top.
 */
#include "Corvane/Views/Agent/SessionCard.h"
#include "Corvane/Probe/DevProbe.h"

#include <QApplication>
#include <QFocusEvent>
#include <QCursor>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <QTextLayout>
#include <algorithm>

#include "Corvane/Store/HashMix.h"
#include "Corvane/Views/Overlay/ScrollActivity.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Store/RenameNotice.h"
#include "Corvane/Views/Components/RenamePopover.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/BandedPaint.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/PictureBatch.h"
#include "Corvane/Views/Components/StripKit.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/FavoriteStar.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

using ludrel::LiveState;

namespace {
// Replaces the home folder wherever it occurs, so "cd /home/me/app" reads "cd ~/app". A home of
// "/" is left out, as it would turn every slash into "~".
QString homeShort(QString text) {
    const QString home = QString::fromStdString(ludrel::PathDisplay::home());
    if (!home.isEmpty() && home != "/") text.replace(home, "~");
    return text;
}
}  // namespace

// The card's rectangles in its own coordinates. A part the card does not have keeps its empty
// rectangle, which contains no point, so hit tests on it fail without a separate check.
struct SessionCard::Geometry {
    double pad = 16;
    QRectF title, check, labels, branch, summary, chips, open, pill, resume, footer, lite;
    double height = 0;
};

SessionCard::SessionCard(DashboardModel& model, std::function<void(const SessionRef&)> onDelete,
                         QWidget* parent, SessionCardStyle style)
    : QWidget(parent), model_(model), onDelete_(std::move(onDelete)), style_(std::move(style)) {
    setObjectName("sessionCard");
    // Looks `actions_` up when it runs, because `rebuild` replaces that object and there is none
    // before the first value.
    auto miss = [this] { if (actions_) actions_->click(); };
    open_ = new ActionStrip({}, style_.openSpacing, miss, this);
    resumeStrip_ = new ActionStrip({}, style_.stripSpacing, {}, this);
    footer_ = new ActionStrip({}, style_.footerSpacing, miss, this);
    lite_ = new ActionStrip({}, style_.stripSpacing, miss, this);
    chips_ = new ChipStrip({}, style_.chipSpacing, style_.chipSpacing, this);
    star_ = new FavoriteStar(style_.starSize, this);
    connect(star_, &QAbstractButton::clicked, this, [this] {
        // Read afresh: the star's look may lag a change made elsewhere.
        const bool on = model_.snapshot().data.favorites.count(value_.session->id()) > 0;
        model_.setFavorite(ludrel::SessionList({value_.session}), !on);
    });
    // Hover comes from here and not from the enter and leave events. It is part of `layerKey`, so
    // the update that follows draws the card's picture in its new look.
    ScrollActivity::hoverHighlight(this, [this](bool on) {
        if (hover_ == on) return;
        hover_ = on;
        star_->setShown(on || focusWithin_);
        update();
    });
    // The keyboard on the card shows the star as the pointer does, so Tab reaches only what is seen.
    setFocusPolicy(Qt::StrongFocus);
    setProperty("corvFocusRadius", style_.radius);
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget*, QWidget* now) {
        // Focus on a child counts as focus on the card, so moving from the card to one of its
        // buttons does not hide the star.
        const bool within = now && (now == this || isAncestorOf(now));
        if (within == focusWithin_) return;
        focusWithin_ = within;
        star_->setShown(hover_ || focusWithin_);
    });
    ContextMenus::attach(this, [this] { return contextItems(); });
    setMouseTracking(true);
}

SessionCard::~SessionCard() = default;

std::vector<PopupItem> SessionCard::contextItems() const {
    return actions_ ? actions_->allItems(std::nullopt) : std::vector<PopupItem>{};
}

// Returns whether the card was rebuilt. When the same session looks the same, only `now` is taken
// over, and the strips, the layout and the earlier session object stay. `sameLook` therefore has
// to cover whatever the card draws or offers, or a change would not show.
bool SessionCard::setValue(const SessionCardValue& value) {
    if (hasValue_ && value_.sameLook(value) &&
        (value_.session == value.session || value_.session->id() == value.session->id())) {
        value_.now = value.now;
        return false;
    }
    value_ = value;
    hasValue_ = true;
    rebuild();
    return true;
}

void SessionCard::showMenu(std::vector<PopupItem> items) {
    PopupMenu::show(items, std::nullopt, &themeOf(this), 0, std::nullopt, window());
}

void SessionCard::rebuild() {
    ++rebuilds_;
    // Both caches are looked up by width alone, so a new value at the same width would get the old
    // layout. No title is ever laid out at -1.
    geometry_.reset();
    titleWidth_ = -1;
    SessionCardActions::Hooks hooks;
    hooks.rename = [this](std::optional<QRectF> at) { rename(at); };
    hooks.showMenu = [this](std::vector<PopupItem> items) { showMenu(std::move(items)); };
    hooks.onDelete = onDelete_;
    // Made before the strips are filled, since their actions and the resume ability are read from
    // it for the new value.
    actions_ = std::make_unique<SessionCardActions>(model_, value_, hooks);
    const AgentTheme& theme = themeOf(this);
    const Appearance a = appearanceOf(this);
    const bool lite = value_.lite;
    // Asked for only when the session can be resumed. An empty `resume_` takes away the whole
    // command row: pill, strip, tooltip and click to copy.
    resume_ = actions_->abilities().resume ? model_.resumeCommand(*value_.session) : std::nullopt;
    auto openActions = actions_->openActions();
    for (auto& act : openActions)
        if (act.style.kind == ActionStrip::Kind::badge) act.style.badge = theme.success.in(a);
    // A strip that the current form does not use is emptied as well as hidden, so switching
    // between full and lite leaves no actions of the earlier value behind.
    open_->setActions(lite ? std::vector<ActionStrip::Action>{} : openActions);
    resumeStrip_->setActions(!lite && resume_ ? actions_->resumeActions() : std::vector<ActionStrip::Action>{});
    footer_->setActions(lite ? std::vector<ActionStrip::Action>{} : actions_->footerActions());
    lite_->setActions(lite ? actions_->liteActions() : std::vector<ActionStrip::Action>{});
    const auto* reader = model_.snapshot().name ? &*model_.snapshot().name : nullptr;
    chips_->setItems(lite ? std::vector<ChipStrip::Item>{}
                          : SessionCardContent::chips(value_, theme, a, reader ? std::optional<std::string>(*reader) : std::nullopt));
    open_->setVisible(!lite);
    resumeStrip_->setVisible(!lite && resume_);
    footer_->setVisible(!lite);
    lite_->setVisible(lite);
    chips_->setVisible(!lite);
    star_->setOn(value_.favorite);
    if (value_.live != LiveState::idle) {
        // The dot is made for the first state that is not idle and then kept; an idle session only
        // hides it.
        if (!dot_) dot_ = new LiveDot(value_.live, style_.dotSize, value_.session->agent(), this);
        else dot_->setState(value_.live);
        dot_->show();
    } else if (dot_) {
        dot_->hide();
    }
    // The content may change under a resting pointer, with no mouse move to renew the tooltip.
    // This call also computes and caches the layout, so the strips, the chips and `resume_` have
    // to be set before it.
    tip(this, tipAt(mapFromGlobal(QCursor::pos())));
    // Comes after the visibility calls, because placing looks at which children are shown.
    place();
    update();
}

// Breaks the title into at most two lines and remembers the result for the last width asked.
// `layoutFor`, `tipAt` and `paintLayer` use the same width and so agree on the lines.
QStringList SessionCard::titleLines(double width, bool* cut) const {
    if (width == titleWidth_) {
        if (cut) *cut = titleCut_;
        return titleLines_;
    }
    const QString text = QString::fromStdString(ludrel::TextClean::oneLine(value_.session->title, 400));
    QTextLayout layout(text, style_.titleFont);
    QTextOption option;
    option.setWrapMode(QTextOption::WrapAtWordBoundaryOrAnywhere);
    layout.setTextOption(option);
    layout.beginLayout();
    QStringList lines;
    int end = 0;
    while (lines.size() < 2) {
        QTextLine line = layout.createLine();
        if (!line.isValid()) break;
        line.setLineWidth(std::max(10.0, width));
        lines << text.mid(line.textStart(), line.textLength());
        end = line.textStart() + line.textLength();
    }
    layout.endLayout();
    // Text left over after the second line means the title was cut. With 100 characters and 30 to
    // a line, `end` is 60; the last 40 are joined to the second line again, which is then too wide
    // and gets its ellipsis at the right edge.
    const bool wasCut = end < text.size();
    if (wasCut && !lines.isEmpty())
        lines.back() = QFontMetricsF(style_.titleFont).elidedText(lines.back() + text.mid(end), Qt::ElideRight, std::max(10.0, width));
    // One line at least, so that an empty title still takes up its height.
    if (lines.isEmpty()) lines << QString();
    if (cut) *cut = wasCut;
    titleWidth_ = width;
    titleLines_ = lines;
    titleCut_ = wasCut;
    return lines;
}

// Stacks the parts from top to bottom and keeps the result for one width. The reference is good
// until `rebuild` or a call with another width replaces the object.
const SessionCard::Geometry& SessionCard::layoutFor(double width) const {
    if (geometry_ && geometryWidth_ == width) return *geometry_;
    geometry_ = std::make_unique<Geometry>();
    geometryWidth_ = width;
    Geometry& g = *geometry_;
    const bool lite = value_.lite;
    g.pad = lite ? style_.litePad : style_.pad;
    const double inner = std::max(40.0, width - 2 * g.pad);
    double x = g.pad;
    if (value_.selecting) {
        g.check = QRectF(x, g.pad, style_.checkWidth, style_.checkHeight);
        x += style_.checkAdvance;
    }
    // The title stops short of the corner where `place` puts the star and the dot. For a width of
    // 300, padding of 16, text starting at 16, a clearance of 50 and an end gap of 6, it gets 300
    // - 16 - 16 - 50 - 6 = 212.
    const double titleWidth = std::max(20.0, width - g.pad - x - SessionCardContent::titleClearance(value_) - style_.titleEndGap);
    const double lh = Paint::lineHeight(style_.titleFont);
    g.title = QRectF(x, g.pad, titleWidth, lh * titleLines(titleWidth).size());
    double y = g.title.bottom();
    if (lite) {
        g.labels = QRectF(g.pad, y + style_.liteGap, inner, style_.labelHeight);
        g.summary = QRectF(g.pad, g.labels.bottom() + style_.liteGap, inner, style_.labelHeight);
        y = g.summary.bottom() + style_.liteStripGap;
        g.lite = QRectF(g.pad, y, inner, lite_->heightForWidth(int(inner)));
        g.height = g.lite.bottom() + g.pad;
        return g;
    }
    g.labels = QRectF(g.pad, y + style_.sectionGap, inner, style_.labelHeight);
    y = g.labels.bottom();
    // Only a branch moves `y` down here; without one the chips follow the folder label directly.
    if (value_.session->gitBranch) {
        g.branch = QRectF(g.pad, y + style_.branchGap, inner, style_.labelHeight);
        y = g.branch.bottom();
    }
    g.chips = QRectF(g.pad, y + style_.sectionGap, inner, chips_->heightForWidth(int(inner)));
    g.open = QRectF(g.pad, g.chips.bottom() + style_.sectionGap, inner, open_->heightForWidth(int(inner)));
    y = g.open.bottom() + style_.sectionGap;
    if (resume_) {
        // The strip keeps its preferred width at the right and the pill takes the rest, at least
        // 20. The row is as high as the taller one and centres the other: a pill of 28 beside a
        // strip of 32 makes a row of 32, with the pill 2 lower.
        const QSize rs = resumeStrip_->sizeHint();
        const double row = std::max<double>(style_.pillHeight, rs.height());
        g.resume = QRectF(g.pad + inner - rs.width(), y + (row - rs.height()) / 2, rs.width(), rs.height());
        g.pill = QRectF(g.pad, y + (row - style_.pillHeight) / 2, std::max(20.0, inner - rs.width() - style_.pillGap),
                        style_.pillHeight);
        y += row + style_.sectionGap;
    }
    g.footer = QRectF(g.pad, y, inner, footer_->heightForWidth(int(inner)));
    g.height = g.footer.bottom() + g.pad;
    return g;
}

// Rounded up, so 181.2 becomes 182 and the bottom padding is not cut.
int SessionCard::heightForWidth(int width) const { return int(std::ceil(layoutFor(width).height)); }

void SessionCard::place() {
    const Geometry g = layoutFor(width());
    auto put = [](QWidget* w, const QRectF& r) {
        // `isVisibleTo` also answers before the window is on screen, when `isVisible` would be
        // false for every child. Rounding outwards to whole pixels keeps a strip from being
        // smaller than its layout.
        if (w->isVisibleTo(w->parentWidget()) || !r.isEmpty()) w->setGeometry(r.toAlignedRect());
    };
    put(open_, g.open);
    put(resumeStrip_, g.resume);
    put(footer_, g.footer);
    put(lite_, g.lite);
    put(chips_, g.chips);
    // The star is set against the right edge and the dot to its left, centred on the star's
    // height. A star 20 wide ending at 290 starts at 270; with a gap of 6, a dot 8 wide starts at
    // 256.
    const double top = g.pad - style_.cornerTop, right = width() - (g.pad - style_.cornerRight);
    const QSize starSize = star_->sizeHint();
    star_->setGeometry(int(right - starSize.width()), int(top), starSize.width(), starSize.height());
    if (dot_ && dot_->isVisibleTo(this)) {
        const QSize ds = dot_->sizeHint();
        const bool spark = ludrel::agentTraits(value_.session->agent()).look.runningSpark && value_.live == LiveState::running;
        const double gap = spark ? style_.sparkGap : style_.dotGap;
        dot_->setGeometry(int(right - starSize.width() - gap - ds.width()), int(top + (starSize.height() - ds.height()) / 2),
                          ds.width(), ds.height());
    }
}

void SessionCard::resizeEvent(QResizeEvent*) { place(); }

// The popover is anchored, in window coordinates, to the rectangle given, else to the rename
// action, else to a square of 24 around the pointer. An empty rectangle falls through to the
// pointer too.
void SessionCard::rename(std::optional<QRectF> anchor) {
    QWidget* win = window();
    QRectF at;
    if (anchor) {
        at = *anchor;
    } else if (!value_.lite && actions_ && actions_->abilities().canRename) {
        const QSizeF size = ActionStrip::size(actions_->renameAction());
        // Uses the footer's top left corner with the size of the rename action, which matches the
        // button as long as it comes first in the strip.
        at = QRectF(QPointF(footer_->mapTo(win, QPoint(0, 0))), size);
    }
    if (at.isEmpty()) {
        const QPoint p = win->mapFromGlobal(QCursor::pos());
        at = QRectF(p.x() - 12, p.y() - 12, 24, 24);
    }
    OverlayCenter& center = ContextMenus::centerFor(this);
    DashboardModel* model = &model_;
    const SessionRef session = value_.session;
    // Captures the model and a copy of the session reference but not the card, so the form can go
    // on working after the card is gone or shows another session.
    center.showPopover(at, &themeOf(this), [model, session, &center] {
        return new RenamePopover(session->customTitle, renameThrough(*model, session), [&center] { center.dismissPopover(); });
    });
}

// Finds the tooltip by position, from the layout the card is painted with. An empty string means
// no tooltip there.
QString SessionCard::tipAt(const QPointF& at) const {
    if (!hasValue_) return {};
    const Geometry& g = layoutFor(width());
    const ludrel::SessionSummary& s = *value_.session;
    if (g.title.contains(at)) {
        bool cut = false;
        titleLines(g.title.width(), &cut);
        // A title that fits gets none, as it would only repeat what is on the card.
        return cut ? QString::fromStdString(s.title) : QString();
    }
    if (resume_ && !value_.lite && g.pill.contains(at)) return QStringLiteral("Click to copy");
    // The folder (full card) or project (lite card) label: its symbol and its text as drawn.
    QString shown;
    QRectF slot = g.labels;
    if (value_.lite) {
        shown = QString::fromStdString(s.projectName());
        // With a branch or an account beside it, the project has a third of the row, the same
        // split `paintLayer` makes. The two must stay in step.
        if (s.gitBranch || value_.account) slot.setWidth(slot.width() / 3);
    } else {
        shown = QString::fromStdString(s.cwdShort());
    }
    if (shown.isEmpty()) shown = Fmt::kMissing;
    // Only the part with symbol and text answers: in a slot of 268 with the text starting at 18
    // and 60 wide, that is the first 78.
    slot.setWidth(std::min(slot.width(), style_.labelTextLeft + Paint::textWidth(shown, style_.labelFont)));
    if (slot.contains(at)) return s.cwd ? QString::fromStdString(*s.cwd) : QString();
    return {};
}

void SessionCard::mouseMoveEvent(QMouseEvent* event) {
    tip(this, tipAt(event->position()));
    QWidget::mouseMoveEvent(event);
}

void SessionCard::mouseReleaseEvent(QMouseEvent* event) {
    // A press dragged off the card and released outside does nothing.
    if (event->button() != Qt::LeftButton || !rect().contains(event->position().toPoint()) || !actions_) return;
    if (resume_ && !value_.lite && layoutFor(width()).pill.contains(event->position())) {
        // The pill shows "~" for the home folder; the command copied is the reader's own, asked again.
        if (auto command = model_.resumeCommand(*value_.session)) {
            model_.copyText(QString::fromStdString(*command));
            model_.toast("Resume command copied", ToastKind::success);
        }
        // Stands outside the check, so a click on the pill does not open the session even when
        // there is no command to copy any more.
        return;
    }
    actions_->click();
}

void SessionCard::keyPressEvent(QKeyEvent* event) {
    // Shift does not count as a modifier here, while Ctrl, Alt and Meta leave the key to the
    // parent.
    const bool plain = !(event->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int k = event->key();
    if (plain && actions_ && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
        actions_->click();
        return;
    }
    event->ignore();
}

// The card first, then its controls in the order of the list, which is the order Tab walks
// through. Hidden and disabled ones and those that do not take Tab are left out, so the chain has
// to be computed afresh each time.
std::vector<QWidget*> SessionCard::focusChain() const {
    std::vector<QWidget*> chain{const_cast<SessionCard*>(this)};
    for (QWidget* w : std::initializer_list<QWidget*>{open_, resumeStrip_, footer_, lite_, star_})
        if (w->isVisibleTo(this) && w->isEnabled() && (w->focusPolicy() & Qt::TabFocus)) chain.push_back(w);
    return chain;
}

void SessionCard::focusInEvent(QFocusEvent* event) {
    QWidget::focusInEvent(event);
    if (event->reason() != Qt::BacktabFocusReason) return;
    // Set by hand before the chain is read, because Qt emits `focusChanged` only after this event
    // and the star would not be shown yet.
    focusWithin_ = true;
    star_->setShown(true);
    const std::vector<QWidget*> chain = focusChain();
    if (chain.size() > 1) chain.back()->setFocus(Qt::BacktabFocusReason);
}

bool SessionCard::focusNextPrevChild(bool next) {
    // A card going out of view hands the focus on as Qt sees fit.
    if (!isVisible()) return QWidget::focusNextPrevChild(next);
    const std::vector<QWidget*> chain = focusChain();
    const auto at = std::find(chain.begin(), chain.end(), QApplication::focusWidget());
    if (at != chain.end()) {
        // Tab moves on along the chain. At its last control this falls through to Qt, which leaves
        // for the next widget in the window.
        if (next && at + 1 != chain.end()) {
            (*(at + 1))->setFocus(Qt::TabFocusReason);
            return true;
        }
        if (!next && at != chain.begin()) {
            (*(at - 1))->setFocus(Qt::BacktabFocusReason);
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

// Left empty because the hover state comes from the `ScrollActivity` callback set in the
// constructor.
void SessionCard::enterEvent(QEnterEvent*) {}
void SessionCard::leaveEvent(QEvent*) {}

void SessionCard::paintEvent(QPaintEvent*) {
    HangDetector::count("SessionCard.body");
    // The flag says the bands have already drawn this card's picture. Reading it also clears it,
    // so it holds back a single paint and the next one draws as usual.
    if (!hasValue_ || std::exchange(layerDrawn_, false)) return;
    QPainter p(this);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const double scale = devicePixelRatioF();
    // The static layer is kept as one picture and redrawn only when its look changed; the performance
    // switch draws it every time instead.
    if (PerfFlags::noFlatten()) {
        layer_.invalidate();
        paintLayer(p, t, a, scale);
        return;
    }
    layer_.draw(p, QPointF(0, 0), QSizeF(size()), layerKey(t, a), [&](QPainter& ip) { paintLayer(ip, t, a, scale); });
}

size_t SessionCard::layerKey(const AgentTheme& t, Appearance a) const {
    // Every look the card takes goes through `rebuild`, so its count stands for the value drawn.
    uint64_t key = mix64(uint64_t(rebuilds_), hashText(t.id));
    // Appearance and hover share one number with hover in the lowest bit: appearance 1 gives 2
    // without the pointer and 3 with it. Anything new that `paintLayer` draws has to go through
    // `rebuild` or be added to this key, or the old picture stays.
    return size_t(mix64(key, uint64_t(a) << 1 | uint64_t(hover_)));
}

void SessionCard::addLayerTo(PictureBatch& batch) {
    if (!hasValue_ || PerfFlags::noFlatten()) return;
    const AgentTheme* t = &themeOf(this);
    const Appearance a = appearanceOf(this);
    const double scale = devicePixelRatioF();
    // Laid out here: the layout asks the card's strips for their heights, which only this thread may.
    layoutFor(width());
    // The closure holds the card and a pointer to its theme, and paints from the cached layout.
    // Both have to live, and the card must be neither rebuilt nor resized, until the batch has
    // rendered it.
    batch.add(layer_, QSizeF(size()), layerKey(*t, a), scale, [this, t, a, scale](QPainter& ip) { paintLayer(ip, *t, a, scale); });
}

void SessionCard::addLayerTo(BandedPaint* bands) {
    // Cleared before the early returns, so a mark left from an earlier pass cannot suppress the
    // card's own paint when the bands do not take it.
    layerDrawn_ = false;
    if (!bands || !hasValue_ || PerfFlags::noFlatten()) return;
    // A picture still to render is rendered by the card's own paint: the bands only draw.
    if (layer_.stale(QSizeF(size()), layerKey(themeOf(this), appearanceOf(this)), devicePixelRatioF())) return;
    // Holds what `add` reports, so `paintEvent` steps back only for a card the bands accepted.
    layerDrawn_ = bands->add(QRectF(geometry()), [this](QPainter& p) { layer_.drawRendered(p, QPointF(0, 0)); }, pos(), rect());
}

// Draws the cached part of the card, and may be run by a `PictureBatch`. It should therefore only
// read: with `layoutFor` called beforehand for the same width, layout and title lines both come
// from the cache.
void SessionCard::paintLayer(QPainter& p, const AgentTheme& t, Appearance a, double scale) const {
    p.setRenderHint(QPainter::Antialiasing);
    const ludrel::SessionSummary& s = *value_.session;
    const QRectF card = QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5);
    // The stripe: the theme's gradient for a name the user gave, the accent faintly otherwise.
    const bool custom = s.titleSource == ludrel::TitleSource::custom;
    GlassCard::paint(p, card, t, a,
                     {style_.radius, hover_, value_.isSelected, true,
                      custom ? GlassCardStyle::Edge::gradient : GlassCardStyle::Edge::accent});

    const Geometry& g = layoutFor(width());
    if (value_.selecting) {
        const QImage mark = Ink::symbol(value_.isSelected ? "checkmark.circle.fill" : "circle", style_.checkSymbol, Weight::regular,
                                        scale);
        Ink::stencil(p, mark, g.check.topLeft(), value_.isSelected ? t.accent.in(a) : t.muted.in(a));
    }
    const QFont& tf = style_.titleFont;
    const double lh = Paint::lineHeight(tf);
    const QStringList lines = titleLines(g.title.width());
    for (int i = 0; i < lines.size(); ++i)
        Paint::text(p, QRectF(g.title.left(), g.title.top() + i * lh, g.title.width(), lh), lines[i], tf,
                    custom ? t.accent.in(a) : t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter, false);

    const QFont& lf = style_.labelFont;
    // Draws a symbol with its text and returns where the text ends, at most the slot's right edge.
    // The lite card uses that to put the next label right after the text.
    auto label = [&](QRectF r, const std::string& icon, QString text, QColor color, QColor iconColor,
                     Qt::TextElideMode elide) -> double {
        const QImage mask = Ink::symbol(icon, style_.labelSymbol, Weight::regular, scale);
        if (!mask.isNull())
            Ink::stencil(p, mask, QPointF(r.left() + style_.labelSymbolInset, r.center().y() - style_.labelSymbol / 2), iconColor);
        const double textLeft = r.left() + style_.labelTextLeft;
        const double w = std::min(r.width() - style_.labelTextLeft, Paint::textWidth(text, lf));
        p.setFont(lf);
        p.setPen(color);
        p.drawText(QRectF(textLeft, r.top(), r.width() - style_.labelTextLeft, r.height()), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(lf).elidedText(text, elide, r.width() - style_.labelTextLeft));
        return textLeft + w;
    };
    const QColor text2 = t.text2.in(a);
    if (value_.lite) {
        QString project = QString::fromStdString(s.projectName());
        if (project.isEmpty()) project = Fmt::kMissing;
        QRectF r = g.labels;
        const double third = r.width() / 3;
        // In a row of 270 starting at 16 each slot is at most 90 wide, but a project whose text
        // ends at 74 lets the branch start at 74 plus the gap, not at 106. The account then takes
        // the rest of the row, at least 20.
        double x = label(QRectF(r.left(), r.top(), s.gitBranch || value_.account ? third : r.width(), r.height()),
                         "folder", project, text2, text2, Qt::ElideRight);
        if (s.gitBranch)
            x = label(QRectF(x + style_.labelGap, r.top(), third, r.height()), "arrow.triangle.branch",
                      QString::fromStdString(ludrel::TextClean::oneLine(*s.gitBranch, 200)), t.success.in(a), t.success.in(a),
                      Qt::ElideRight);
        if (value_.account)
            label(QRectF(x + style_.labelGap, r.top(), std::max(20.0, r.right() - x - style_.labelGap), r.height()), "person.crop.circle.fill",
                  value_.account->name, text2, value_.account->color, Qt::ElideRight);
        Paint::text(p, g.summary, SessionCardContent::liteSummary(value_), Fonts::font(Metrics::Type::subheadline), t.muted.in(a));
        return;
    }
    QString folder = QString::fromStdString(s.cwdShort());
    if (folder.isEmpty()) folder = Fmt::kMissing;
    // Cut at the left, so the innermost folder of a long path stays readable.
    label(g.labels, "folder", folder, text2, text2, Qt::ElideLeft);
    if (s.gitBranch)
        label(g.branch, "arrow.triangle.branch", QString::fromStdString(ludrel::TextClean::oneLine(*s.gitBranch, 200)),
              t.success.in(a), t.success.in(a), Qt::ElideRight);
    if (resume_) {
        Paint::fillRounded(p, g.pill, style_.pillRadius, t.inset.in(a), t.border.in(a), style_.pillBorder, style_.pillBorderInset);
        const QFont& mono = style_.commandFont;
        p.setFont(mono);
        p.setPen(text2);
        const QRectF inside = g.pill.adjusted(style_.pillPadX, 0, -style_.pillPadX, 0);
        // Only the drawn text is put on one line, shortened to "~" and cut in the middle;
        // `resume_` itself is left as it is.
        p.drawText(inside, Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(mono).elidedText(homeShort(QString::fromStdString(ludrel::TextClean::oneLine(*resume_, 2000))),
                                                  Qt::ElideMiddle, inside.width()));
    }
}

}  // namespace corvane
