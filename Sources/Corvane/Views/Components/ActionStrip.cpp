/*
 * Lays out, paints and drives a group of buttons inside one widget. Setting the actions measures
 * them once; from those sizes a single pure layout function supplies the rectangles for painting,
 * hit testing, tab order and the size hints, so they agree on where a button is. Mouse and
 * keyboard both end in perform, while assistive technology takes its own path that skips the popup
 * anchor. Hover, press and focus are held as indexes into the action list, so they mean something
 * only together with the current list.
 */
#include "Corvane/Views/Components/ActionStrip.h"

#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SpriteCache.h"
#include "Corvane/Views/Components/StripKit.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

#include <QFocusEvent>
#include <QHelpEvent>
#include <QKeyEvent>
#include <QMouseEvent>
#include <QPainter>
#include <algorithm>
#include <QStringList>
#include <cmath>
#include <limits>

namespace corvane {

namespace {
// padH and padV are totals for both sides: the width adds padH whole and painting starts the
// content at padH / 2.
struct Metric {
    double font;
    Weight weight;
    double padH, padV, symbol, radiusCap;
};
Metric styleMetric(ActionStrip::Kind k) {
    switch (k) {
    case ActionStrip::Kind::accent:
    case ActionStrip::Kind::soft: return {12, Weight::semibold, 22, 12, 11, 8};
    case ActionStrip::Kind::quiet:
    case ActionStrip::Kind::danger: return {11.5, Weight::medium, 14, 8, 10.5, 6};
    case ActionStrip::Kind::badge: return {11, Weight::medium, 14, 7, 9.5, 100};
    }
    // Reached only by a value outside the enumerators; it gets the accent and soft measures.
    return {12, Weight::semibold, 22, 12, 11, 8};
}
}  // namespace

ActionStrip::ActionStrip(std::vector<Action> actions, double spacing, std::function<void()> onMiss, QWidget* parent)
    : QWidget(parent), spacing_(spacing), onMiss_(std::move(onMiss)) {
    // Without tracking, move events arrive only while a button is held, and hover would not work.
    setMouseTracking(true);
    QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Preferred);
    policy.setHeightForWidth(true);
    setSizePolicy(policy);
    setProperty("corvOwnFocusRing", true);
    AccessibleActions::install();
    setActions(std::move(actions));
}

void ActionStrip::setActions(std::vector<Action> actions) {
    actions_ = std::move(actions);
    // sizes_ runs parallel to actions_ and the layout reads both by the same index, so the two are
    // rebuilt together.
    sizes_.clear();
    QStringList titles;
    for (const Action& a : actions_) {
        sizes_.push_back(size(a));
        titles << a.title;
    }
    setAccessibleName(titles.join(QStringLiteral(", ")));
    const bool any = std::any_of(actions_.begin(), actions_.end(), [](const Action& a) { return a.interactive(); });
    // Only the keyboard enters the strip: a click runs its action and leaves the focus where it was.
    setFocusPolicy(any ? Qt::TabFocus : Qt::NoFocus);
    // The keyboard position is an index: it survives a new list if that slot still holds an
    // interactive action, even a different one, and is dropped otherwise.
    if (focused_ && (*focused_ >= int(actions_.size()) || !actions_[size_t(*focused_)].interactive())) focused_.reset();
    updateGeometry();
    update();
}

// Natural size of one button. The widths added here mirror the steps paintActions takes: with a
// title, the icon is followed by a space and 2 more; an icon alone is bold and 1.5 smaller.
// Changing one side alone would shift or crowd the content.
QSizeF ActionStrip::size(const Action& a) {
    Metric m = styleMetric(a.style.kind);
    double w;
    if (!a.title.isEmpty()) {
        w = m.padH + Metrics::width(a.title, m.font, m.weight, false);
        if (a.icon) w += Metrics::symbolWidth(*a.icon, m.symbol, m.weight) + Metrics::width(" ", m.font, m.weight, false) + 2;
    } else if (a.icon) {
        w = m.padH + Metrics::symbolWidth(*a.icon, m.symbol - 1.5, Weight::bold);
    } else {
        w = m.padH;
    }
    // Rounds up so the content keeps its full width; the tiny subtraction stops floating-point
    // noise from costing a whole point, as 40.0000000001 gives 40 and not 41.
    return {std::ceil(w - 1e-9), m.padV + Metrics::lineHeight(m.font, m.weight, false)};
}

// Places the leading actions first, wrapping as needed, then right-aligns the trailing group
// beside their last row or below them. The result is indexed like the input, whatever mix of
// leading and trailing it holds.
std::vector<QRectF> ActionStrip::frames(const std::vector<QSizeF>& sizes, const std::vector<Action>& actions, double width,
                                        double spacing) {
    std::vector<QRectF> out(actions.size());
    std::vector<size_t> leading, trailing;
    for (size_t i = 0; i < actions.size(); ++i) (actions[i].trailing ? trailing : leading).push_back(i);
    double x = 0, y = 0, H = 0;
    for (size_t i : leading) {
        QSizeF s = sizes[i];
        // x > 0 keeps a button wider than the strip on the row it starts instead of leaving an
        // empty row above it. With width 100, spacing 4 and three buttons of 40, the third would
        // end at 88 + 40 = 128 and wraps. An infinite or NaN width makes the comparison false, so
        // nothing wraps.
        if (x > 0 && x + s.width() > width) {
            y += H + 6;
            H = 0;
            x = 0;
        }
        out[i] = QRectF(QPointF(x, y), s);
        H = std::max(H, s.height());
        x += s.width() + spacing;
    }
    if (trailing.empty()) return out;
    // Width of the whole trailing group, gaps between its members included.
    double T = double(trailing.size() - 1) * spacing;
    for (size_t i : trailing) T += sizes[i].width();
    double L = 0, R = 0, rowH = 0, bottom = 0;
    if (!leading.empty()) {
        // The last leading action sits on the last row. Members of a row were given the very same
        // y, so the exact comparison below finds them reliably.
        L = out[leading.back()].top();
        for (size_t i : leading) {
            bottom = std::max(bottom, out[i].bottom());
            if (out[i].top() == L) {
                R = std::max(R, out[i].right());
                rowH = std::max(rowH, out[i].height());
            }
        }
    }
    // Width needed to share the last row: its right edge, a double gap, then the group. With R 84,
    // spacing 4 and T 50 that is 142, so a width of 142 shares the row and 141 sends the group
    // below.
    double N = R + 2 * spacing + T;
    double top, rowHeight;
    if (leading.empty()) {
        top = 0;
        rowHeight = 0;
    } else if (width >= N) {  // false for NaN
        top = L;
        rowHeight = rowH;
    } else {
        top = bottom + 6;
        rowHeight = 0;
    }
    // An unbounded width has no right edge to align to, so the needed width stands in for it and
    // the group sits two gaps after the leading row.
    double E = std::isfinite(width) ? width : N;
    // Walks the group backwards, each button's left edge less the spacing becoming the next one's
    // right edge, so the last trailing action ends flush at the edge.
    for (auto it = trailing.rbegin(); it != trailing.rend(); ++it) {
        QSizeF s = sizes[*it];
        double ax = E - s.width();
        // Centres a lower button in the shared row: height 24 in a row of 30 moves down 3. A
        // rowHeight of 0 leaves it at the top.
        out[*it] = QRectF(ax, top + std::max(0.0, rowHeight - s.height()) / 2, s.width(), s.height());
        E = ax - spacing;
    }
    return out;
}

std::vector<QRectF> ActionStrip::layoutNow() const { return frames(sizes_, actions_, std::max(1, width()), spacing_); }

// The growth is half the default gap of 4 sideways and half the row gap of 6 vertically, so
// neighbouring interactive buttons at that spacing leave no dead band between them. Where grown
// rectangles overlap, the lower index wins.
std::optional<int> ActionStrip::hit(QPointF pos) const {
    auto rects = layoutNow();
    // A point on an action itself belongs to that action: a badge or a disabled action there is a miss.
    for (size_t i = 0; i < rects.size(); ++i)
        if (rects[i].contains(pos)) return actions_[i].interactive() ? std::optional<int>(int(i)) : std::nullopt;
    // Beside the actions, the grown rectangles of interactive actions only, so a passive neighbour never
    // swallows a click meant for an enabled action.
    for (size_t i = 0; i < rects.size(); ++i)
        if (actions_[i].interactive() && rects[i].adjusted(-2, -3, 2, 3).contains(pos)) return int(i);
    return std::nullopt;
}

int ActionStrip::heightForWidth(int w) const {
    return int(std::ceil(WrapGeometry::bounds(frames(sizes_, actions_, w, spacing_)).height()));
}

QSize ActionStrip::sizeHint() const {
    // Unbounded width never wraps, so the hint is the size with everything on one row.
    QSizeF b = WrapGeometry::bounds(frames(sizes_, actions_, std::numeric_limits<double>::infinity(), spacing_));
    return QSize(int(std::ceil(b.width())), int(std::ceil(b.height())));
}

namespace {
// Everything an action's picture shows: its kind and state, its colours, its face and its size.
struct ActionPicture {
    ActionStrip::Kind kind;
    bool hover;
    QRgb fill, border, ink;
    std::optional<std::string> icon;
    QString title;
    double w, h;
    bool operator==(const ActionPicture&) const = default;
};
struct ActionPictureHash {
    // Reads only fields that equality also compares, so equal keys hash alike. Kind and hover
    // share one number: a hovered quiet button gives 3 << 1 | 1 = 7.
    size_t operator()(const ActionPicture& k) const {
        size_t h = qHash(k.title) ^ (k.icon ? std::hash<std::string>{}(*k.icon) * 31 : 0);
        for (double v : {k.w, k.h}) h = (h ^ std::hash<double>{}(v)) * 0x100000001b3ULL;
        return h ^ (size_t(k.fill) * 2654435761u) ^ (size_t(k.border) << 3) ^ (size_t(k.ink) << 9) ^
               (size_t(k.kind) << 1 | size_t(k.hover));
    }
};
}  // namespace

void ActionStrip::paintActions(QPainter& p, const QRectF& area, const std::vector<Action>& actions,
                               const std::vector<QRectF>& rects, const AgentTheme& t, Appearance ap,
                               std::optional<int> hovered, std::optional<int> pressed) {
    // Cards on a grid repeat the same few buttons in the same few states.
    static SpriteCache<ActionPicture, ActionPictureHash> pictures(8 << 20);
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    for (size_t i = 0; i < actions.size() && i < rects.size(); ++i) {
        const Action& a = actions[i];
        Metric m = styleMetric(a.style.kind);
        QRectF r = rects[i].translated(area.topLeft());
        bool hover = hovered && *hovered == int(i);
        bool down = pressed && *pressed == int(i);
        p.save();
        p.setRenderHint(QPainter::Antialiasing);
        // Disabled takes precedence, so a button that is both disabled and pressed stays at 0.4.
        if (!a.enabled) p.setOpacity(0.4);
        else if (down) p.setOpacity(0.75);
        // Half the height gives fully round ends unless the kind caps it: at height 20 a badge
        // gets 10, a quiet button 6.
        double radius = std::min(r.height() / 2, m.radiusCap);
        // The face: a fill (none for a quiet or danger button at rest), a border on a soft one, the ink.
        QColor fill, border, ink;
        switch (a.style.kind) {
        case Kind::accent:
            fill = hover ? Paint::alpha(t.accent.in(ap), 0.9) : t.accent.in(ap);
            ink = t.onAccent.in(ap);
            break;
        case Kind::soft:
            fill = hover ? t.elevated.in(ap) : t.inset.in(ap);
            border = t.border.in(ap);
            ink = t.text.in(ap);
            break;
        case Kind::quiet:
            // Left unset, the colour is invalid, and the drawing below takes that as no fill at
            // all.
            if (hover) fill = t.inset.in(ap);
            ink = hover ? t.text.in(ap) : t.muted.in(ap);
            break;
        case Kind::danger:
            if (hover) fill = Paint::alpha(t.danger.in(ap), 0.1);
            ink = t.danger.in(ap);
            break;
        case Kind::badge:
            fill = Paint::alpha(a.style.badge, 0.17);
            ink = a.style.badge;
            break;
        }
        // Colours go in already resolved for theme, appearance and hover, with 0 for an absent
        // fill or border. Disabled and pressed are left out because they change only the painter's
        // opacity; the radius follows from kind and height. Anything new that alters the drawing
        // must join the key.
        const ActionPicture key{a.style.kind, hover,   fill.isValid() ? fill.rgba() : 0u, border.isValid() ? border.rgba() : 0u,
                                ink.rgba(),   a.icon,  a.title, r.width(), r.height()};
        pictures.draw(p, r, key, [&](QPainter& q) {
            if (border.isValid()) Paint::fillRounded(q, r, radius, fill, border, 0.5, 0.25, 8);
            else if (fill.isValid()) Paint::fillRounded(q, r, radius, fill);
            double mid = r.center().y();
            if (!a.title.isEmpty()) {
                double x = r.left() + m.padH / 2;
                if (a.icon) {
                    QImage mask = Ink::symbol(*a.icon, m.symbol, m.weight, scale);
                    // The mask is measured in device pixels, so dividing by scale brings it back
                    // to painter units: 22 pixels at scale 2 are 11 high.
                    if (!mask.isNull()) Ink::stencil(q, mask, QPointF(x, std::round(mid - mask.height() / scale / 2)), ink);
                    // Advances even when the mask is null, by the amount size() reserved, so the
                    // title keeps its place.
                    x += Metrics::symbolWidth(*a.icon, m.symbol, m.weight) + Metrics::width(" ", m.font, m.weight, false) + 2;
                }
                const Ink::Line& line = Ink::line(a.title, m.font, m.weight, false, ink);
                // Baseline that centres the text box on mid: with ascent 10, descent 4 and mid 12
                // it is 15, and the text spans 5 to 19.
                Ink::drawGlyphs(q, line, x, std::round(mid + (line.ascent - line.descent) / 2));
            } else if (a.icon) {
                QImage mask = Ink::symbol(*a.icon, m.symbol - 1.5, Weight::bold, scale);
                if (!mask.isNull()) {
                    double mw = mask.width() / scale, mh = mask.height() / scale;
                    Ink::stencil(q, mask, QPointF(std::round(r.center().x() - mw / 2), std::round(mid - mh / 2)), ink);
                }
            }
        });
        p.restore();
    }
}

void ActionStrip::paintEvent(QPaintEvent*) {
    QPainter p(this);
    const std::vector<QRectF> rects = frames(sizes_, actions_, width(), spacing_);
    // A press that began off the interactive actions is stored as -1 and passed on as no press.
    paintActions(p, QRectF(rect()), actions_, rects, themeOf(this), appearanceOf(this), hovered_,
                 pressed_ && *pressed_ >= 0 ? pressed_ : std::nullopt);
    if (const auto f = focusedAction(); f && *f < int(rects.size())) {
        // The same ring the focus ring draws around whole controls, inside the strip's own bounds.
        const QRectF r = rects[size_t(*f)].adjusted(1.25, 1.25, -1.25, -1.25);
        const double radius = std::min(r.height() / 2, styleMetric(actions_[size_t(*f)].style.kind).radiusCap);
        p.setRenderHint(QPainter::Antialiasing);
        // A 2.5 pen reaches 1.25 to each side of its path, which is why the rectangle was drawn in
        // by 1.25.
        p.setPen(QPen(Paint::alpha(themeOf(this).accent.in(appearanceOf(this)), 0.75), 2.5));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, radius, radius);
    }
}

std::vector<int> ActionStrip::tabOrder() const {
    const std::vector<QRectF> rects = layoutNow();
    std::vector<int> out;
    for (size_t i = 0; i < actions_.size(); ++i)
        if (actions_[i].interactive()) out.push_back(int(i));
    // Index order is not reading order, since a trailing action may come before a leading one in
    // the list. Tops are compared first, then left edges.
    std::stable_sort(out.begin(), out.end(), [&](int a, int b) {
        const QRectF &ra = rects[size_t(a)], &rb = rects[size_t(b)];
        return ra.top() != rb.top() ? ra.top() < rb.top() : ra.left() < rb.left();
    });
    return out;
}

// The index is checked again because it may come from an earlier event. The button's rectangle, in
// window coordinates, is noted before the action runs, so it is in place if the action opens a
// menu.
void ActionStrip::perform(int index) {
    if (index < 0 || index >= int(actions_.size()) || !actions_[size_t(index)].interactive()) return;
    if (QWidget* w = window()) {
        QRectF r = layoutNow()[size_t(index)].translated(mapTo(w, QPoint(0, 0)));
        PopupMenu::noteAnchor(r, w);
    }
    // Copied: the action may rebuild this strip.
    const std::function<void()> run = actions_[size_t(index)].perform;
    if (run) run();
}

void ActionStrip::focusInEvent(QFocusEvent* e) {
    const std::vector<int> order = tabOrder();
    // Tabbing in starts at the matching end. Focus that returns for another reason, such as the
    // window becoming active, keeps the earlier position if there is one.
    if (!order.empty() && (!focused_ || e->reason() == Qt::TabFocusReason || e->reason() == Qt::BacktabFocusReason))
        focused_ = e->reason() == Qt::BacktabFocusReason ? order.back() : order.front();
    QWidget::focusInEvent(e);
    update();
}

// focused_ is kept for that return; focusedAction() reports none without focus, so the repaint
// removes the ring.
void ActionStrip::focusOutEvent(QFocusEvent* e) {
    QWidget::focusOutEvent(e);
    update();
}

// Qt calls this for Tab and Shift+Tab, and true means the focus stays here. In the order 0, 2, 1,
// Tab on 2 moves to 1, and the next Tab falls through to the base class, which looks for another
// widget.
bool ActionStrip::focusNextPrevChild(bool next) {
    const std::vector<int> order = tabOrder();
    const auto at = focused_ ? std::find(order.begin(), order.end(), *focused_) : order.end();
    if (hasFocus() && at != order.end()) {
        if (next && at + 1 != order.end()) {
            focused_ = *(at + 1);
            update();
            return true;
        }
        if (!next && at != order.begin()) {
            focused_ = *(at - 1);
            update();
            return true;
        }
    }
    return QWidget::focusNextPrevChild(next);
}

void ActionStrip::keyPressEvent(QKeyEvent* e) {
    // Shift and the keypad flag do not count as modifiers here, so the keypad's Enter works too.
    const bool plain = !(e->modifiers() & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    const int k = e->key();
    if (plain && focused_ && (k == Qt::Key_Return || k == Qt::Key_Enter || k == Qt::Key_Space)) {
        perform(*focused_);
        return;
    }
    // An unhandled key is ignored so that it travels on to the parent widget.
    e->ignore();
}

void ActionStrip::mouseMoveEvent(QMouseEvent* e) {
    auto h = hit(e->position());
    if (h != hovered_) {
        hovered_ = h;
        std::optional<QString> help = h && *h < int(actions_.size()) ? actions_[size_t(*h)].help : std::nullopt;
        tip(this, help.value_or(QString()));
        update();
    }
}

void ActionStrip::leaveEvent(QEvent*) {
    if (hovered_) {
        hovered_.reset();
        tip(this, QString());
        update();
    }
}

void ActionStrip::mousePressEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton) return;
    pressStart_ = e->position();
    // Three states: empty means no left press is under way, -1 a press that missed, and otherwise
    // the index of the pressed action.
    pressed_ = hit(pressStart_).value_or(-1);
    update();
}

void ActionStrip::mouseReleaseEvent(QMouseEvent* e) {
    if (e->button() != Qt::LeftButton || !pressed_) return;
    pressed_.reset();
    update();
    // The start point decides between action and miss. A miss is reported wherever the release
    // happens, while an action runs only if the release lands on the same one, so dragging off
    // cancels it.
    auto s = hit(pressStart_);
    if (!s) {
        if (onMiss_) onMiss_();
        return;
    }
    if (hit(e->position()) != s) return;
    perform(*s);
}

bool ActionStrip::event(QEvent* e) {
    if (e->type() == QEvent::ToolTip) return true;  // the app's own tips follow the hovered action
    return QWidget::event(e);
}

std::vector<AccessibleActions::Entry> ActionStrip::accessibleActions() const {
    std::vector<Entry> offered;
    for (const Action& a : actions_) {
        if (!a.interactive()) continue;
        const QString id = QString::fromStdString(a.id);
        offered.push_back({id, !a.title.isEmpty() ? a.title : a.help ? *a.help : id});
    }
    return offered;
}

// If ids repeat, the first interactive match runs. True means a match was found, even if it has no
// callback; a disabled or unknown id gives false.
bool ActionStrip::performAccessibleAction(const QString& id) {
    for (const Action& a : actions_) {
        if (!a.interactive() || QString::fromStdString(a.id) != id) continue;
        // Copied: the action may rebuild this strip.
        const std::function<void()> run = a.perform;
        if (run) run();
        return true;
    }
    return false;
}

}  // namespace corvane
