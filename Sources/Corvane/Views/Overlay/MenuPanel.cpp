/*
 * Shows a popup menu beside an anchor, paints it by hand and turns keys, mouse and wheel into
 * calls on a MenuModel. The constructor measures and places the panel; present() shows it and
 * starts watching the parent window and the application state. The model answers through its pick
 * and changed callbacks. Closing goes through dismiss(), where dismissed_ makes onDismiss() run
 * once, with the destructor as the last resort. Row positions are worked out afresh from the
 * visible rows and scroll_, so painting and hit tests agree.
 */
#include "Corvane/Views/Overlay/MenuPanel.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QGuiApplication>
#include <QKeyEvent>
#include <QPainter>
#include <QTimer>
#include <QVariantAnimation>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "CorvaneTheme/TextWidths.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/PopupScreen.h"
#include "Corvane/Views/Overlay/WindowShape.h"

namespace corvane {

namespace {
// Used for measuring before a panel exists and by rowHeight() afterwards, so the frame and the
// painted rows share the same heights.
double heightOf(const MenuRow& r, const MenuPanelStyle& s) {
    switch (r.item.kind) {
        case PopupItem::Kind::separator:
            return s.separatorRow;
        case PopupItem::Kind::header:
            return s.headerRow;
        case PopupItem::Kind::action:
            return s.actionRow;
    }
    return s.actionRow;
}
}  // namespace

// Time in seconds, from a source that can be replaced through the returned reference. The default
// counts from 1000 at its first use; only differences matter, as in the right-button test of
// mouseReleaseEvent().
std::function<double()>& MenuPanel::clock() {
    static std::function<double()> c = [] {
        static QElapsedTimer t = [] {
            QElapsedTimer e;
            e.start();
            return e;
        }();
        return double(t.nsecsElapsed()) / 1e9 + 1000.0;
    };
    return c;
}

// Works out the panel's size from the rows alone, before the model exists. Its tests for the
// filter line and for the check and icon columns have to match those in the MenuModel constructor,
// or the rows would be painted into a frame measured for another layout.
MenuGeometry menuGeometry(const std::vector<MenuRow>& rows, double minWidth, const MenuPanelStyle& s) {
    double rowsHeight = 0, widest = 0;
    int actions = 0;
    bool icons = false, checks = false;
    for (const MenuRow& r : rows) {
        rowsHeight += heightOf(r, s);
        if (r.item.kind == PopupItem::Kind::action) ++actions;
        icons = icons || r.item.icon.has_value();
        checks = checks || r.item.checked;
        if (r.item.kind == PopupItem::Kind::separator) continue;
        const bool header = r.item.kind == PopupItem::Kind::header;
        double w = Metrics::width(r.item.title, header ? s.headerSize : s.titleSize, header ? s.headerWeight : Weight::regular, false);
        if (r.indent) w += s.indent;
        widest = std::max(widest, w);
    }
    const bool filterable = actions > MenuModel::filterThreshold;
    // One row with an icon or a check reserves that column for the whole menu, because paintRow()
    // shifts the titles of all action rows by it.
    const double content = (icons ? s.iconColumn + s.columnGap : 0) + std::ceil(widest) + 2 * s.rowPadX +
                           (checks ? s.checkColumn + s.columnGap : 0) + s.trailing + 2 * s.listPad;
    MenuGeometry g;
    // maxWidth is applied last and wins over the anchor's width: with a maxWidth of 300, an anchor
    // 400 wide still gives a menu 300 wide, and longer titles are elided when painted.
    g.width = std::min(s.maxWidth, std::max(std::max(minWidth, content), filterable ? s.filterableMinWidth : s.minWidth));
    g.scrolls = rowsHeight > s.listCap;
    g.listHeight = std::min(rowsHeight, s.listCap);
    // The cap holds for the rows only; padding and filter line come on top. With a listCap of 300,
    // rows of 420 in total give a listHeight of 300 and a list that scrolls.
    g.height = (filterable ? s.filterLine : 0) + (g.scrolls ? s.listCap + 2 * s.listPad : rowsHeight + 2 * s.listPad);
    return g;
}

// Tries below the anchor first and goes above only if the whole menu fits there; otherwise it
// stays below and is pushed up, over the anchor if need be. Example: an anchor from 700 to 730,
// gap 4, menu height 200, screen 0 to 900, margin 8. Below, 734 + 200 = 934 passes 892; above, 700
// - 4 - 200 = 496 is on screen, so y is 496 and opensUp is set.
MenuPlacement placeMenu(const QRectF& anchor, const QSizeF& size, double gap, const QRectF& visible, const MenuPanelStyle& s) {
    const double margin = s.screenMargin;
    MenuPlacement out;
    double x = anchor.left();
    double y = anchor.bottom() + gap;
    if (y + size.height() > visible.bottom() - margin) {
        if (anchor.top() - gap - size.height() >= visible.top()) {
            y = anchor.top() - gap - size.height();
            out.opensUp = true;
        }
    }
    x = std::max(x, visible.left() + margin);
    // The right limit comes after the left one, so a menu wider than the screen keeps its right
    // edge in view.
    x = std::min(x, visible.right() - size.width() - margin);
    y = std::min(y, visible.bottom() - margin - size.height());
    out.frame = QRectF(QPointF(x, y), size);
    return out;
}

MenuPanel::MenuPanel(std::vector<MenuRow> rows, const AgentTheme& theme, const QRectF& anchor, double minWidth,
                     double gap, QWidget* parent, MenuPanelStyle style)
    : QWidget(parent, Qt::Popup | Qt::FramelessWindowHint | Qt::NoDropShadowWindowHint),
      theme_(theme), style_(std::move(style)), parentWindow_(parent ? parent->window() : nullptr) {
    setAttribute(Qt::WA_TranslucentBackground);
    setAttribute(Qt::WA_NoMouseReplay);  // the click that closes the menu reaches nothing else
    // close() also deletes the panel, so a pointer kept to it has to be a guarded one.
    setAttribute(Qt::WA_DeleteOnClose);
    setMouseTracking(true);
    setObjectName("MenuPanel");
    geometry_ = menuGeometry(rows, minWidth, style_);
    const QRectF visible = PopupScreen::available(parentWindow_, anchor.center());
    const MenuPlacement place = placeMenu(anchor, QSizeF(geometry_.width, geometry_.height), gap, visible, style_);
    openedAt_ = clock()();
    // The rows are moved into the model here, so menuGeometry() has to read them before this line.
    // The placement has to come first too, as the model keeps its direction.
    model_ = std::make_unique<MenuModel>(std::move(rows), place.opensUp);
    setGeometry(place.frame.toRect());
    setThemeOverride(this, &theme_);
    if (parentWindow_) setAppearanceOverride(this, appearanceOf(parentWindow_));
    QPointer<MenuPanel> self(this);
    model_->pick = [self](int index) {
        if (self) self->pick(index);
    };
    model_->changed = [self] {
        if (!self) return;
        // The counter differs only after a keyboard move. Hovering therefore repaints without
        // scrolling; otherwise the list would slide away under the pointer.
        if (self->model_->keyboardMoved() != self->lastMoved_) {
            self->lastMoved_ = self->model_->keyboardMoved();
            self->scrollToHighlight(false);
        }
        self->update();
    };
    appearAnim_ = new QVariantAnimation(this);
    appearAnim_->setDuration(130);
    appearAnim_->setStartValue(0.0);
    appearAnim_->setEndValue(1.0);
    appearAnim_->setEasingCurve(QEasingCurve::OutCubic);
    connect(appearAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        appear_ = v.toDouble();
        update();
    });
}

MenuPanel::~MenuPanel() {
    // Covers a panel destroyed without dismiss(), for example together with its parent: its end is
    // still reported, and only once.
    if (!dismissed_) {
        dismissed_ = true;
        onDismiss();
    }
}

void MenuPanel::present() {
    show();
    raise();
    // Brings the checked row, which the model highlights at the start, to the middle of a
    // scrolling list.
    if (model_->highlighted()) scrollToHighlight(true);
    if (parentWindow_) parentWindow_->installEventFilter(this);
    // Switching to another application closes the menu without a fade. The connection is kept so
    // that dismiss() can cut it.
    appState_ = connect(qApp, &QGuiApplication::applicationStateChanged, this, [this](Qt::ApplicationState s) {
        if (s != Qt::ApplicationActive) dismiss(false);
    });
    appearAnim_->start();
}

// Ends the menu; a second call does nothing. dismissed_ is set before all else because hide()
// leads to hideEvent(), which would otherwise dismiss again. onDismiss() runs at once, so with a
// fade the panel is still on screen for about 100 ms after its end was reported.
void MenuPanel::dismiss(bool animated) {
    if (dismissed_) return;
    dismissed_ = true;
    disconnect(appState_);
    if (parentWindow_) parentWindow_->removeEventFilter(this);
    onDismiss();
    if (!animated) {
        hide();
        close();
        return;
    }
    auto* fade = new QVariantAnimation(this);
    fade->setDuration(100);
    fade->setStartValue(1.0);
    fade->setEndValue(0.0);
    connect(fade, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) { setWindowOpacity(v.toDouble()); });
    connect(fade, &QVariantAnimation::finished, this, [this] {
        hide();
        close();
    });
    fade->start(QAbstractAnimation::DeleteWhenStopped);
}

// Index and pickable state are checked here, so callers may pass on whatever row was hit,
// separators and headers included.
void MenuPanel::pick(int index) {
    if (index < 0 || index >= int(model_->rows().size())) return;
    const PopupItem& item = model_->rows()[size_t(index)].item;
    if (!item.pickable()) return;
    // Copied out of the row, and again into the timer's lambda, because the panel and its rows may
    // be deleted before the action runs. The timer hangs on qApp for the same reason.
    std::function<void()> action = item.action;
    dismiss(true);
    // After the menu is gone from the model's point of view, while it still fades: the action may open
    // another menu or a dialog at once.
    QTimer::singleShot(0, qApp, [action] { action(); });
}

// Drives the menu by key name. A text other than the four names is taken as typed input and goes
// to the model.
void MenuPanel::press(const QString& key) {
    if (key == QLatin1String("down")) {
        model_->move(1);
    } else if (key == QLatin1String("up")) {
        model_->move(-1);
    } else if (key == QLatin1String("return")) {
        if (model_->highlighted()) model_->pick(*model_->highlighted());
    } else if (key == QLatin1String("escape")) {
        dismiss(true);
    } else {
        model_->typed(key);
    }
}

// Returns false only for a key with Control, Alt or Meta, which closes the menu and is passed to
// the parent window. Shift is not among these, so capitals can be typed. Other keys count as
// handled even when they do nothing, which keeps them from the window behind.
bool MenuPanel::handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text) {
    if (modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)) {
        dismiss(false);
        // Members can still be read after dismiss(false), since the deletion on close is deferred
        // to the event loop.
        if (parentWindow_) {
            // The shortcut still acts on the window behind.
            QWidget* target = parentWindow_->focusWidget() ? parentWindow_->focusWidget() : parentWindow_.data();
            // The event queue takes ownership of the new event and delivers it after this handler
            // has returned, when the menu is already hidden.
            QCoreApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, key, modifiers, text));
        }
        return false;
    }
    switch (key) {
        case Qt::Key_Space:
            // Space extends a filter already begun, so a title can be matched across two words;
            // otherwise it picks like Return.
            if (model_->filterable() && !model_->filter().isEmpty()) {
                model_->typed(QStringLiteral(" "));
            } else {
                press(QStringLiteral("return"));
            }
            return true;
        case Qt::Key_Return:
        case Qt::Key_Enter:
            press(QStringLiteral("return"));
            return true;
        case Qt::Key_Backspace:
        case Qt::Key_Delete:
            model_->backspace();
            return true;
        case Qt::Key_Escape:
            press(QStringLiteral("escape"));
            return true;
        case Qt::Key_Home:
            model_->moveToEdge(true);
            return true;
        case Qt::Key_End:
            model_->moveToEdge(false);
            return true;
        case Qt::Key_Down:
            press(QStringLiteral("down"));
            return true;
        case Qt::Key_Up:
            press(QStringLiteral("up"));
            return true;
        default:
            break;
    }
    // An empty text, as a modifier key alone gives, or one with a control character in it is not
    // passed on as typed.
    bool printable = !text.isEmpty();
    for (QChar c : text) printable = printable && c.isPrint();
    if (printable) model_->typed(text);
    return true;
}

void MenuPanel::keyPressEvent(QKeyEvent* event) {
    if (handleKey(event->key(), event->modifiers(), event->text())) {
        event->accept();
    } else {
        event->ignore();
    }
}

double MenuPanel::listTop() const { return (model_->filterable() ? style_.filterLine : 0) + style_.listPad; }

double MenuPanel::rowHeight(const MenuRow& row) const { return heightOf(row, style_); }

// Gives one top per row in widget coordinates, with -1 for rows the filter hides. With listTop()
// at 40, scroll_ at 30 and rows 26 high, the first three tops are 10, 36 and 62.
std::vector<double> MenuPanel::rowTops() const {
    std::vector<double> tops(model_->rows().size(), -1);
    const std::vector<int> vis = model_->visible();
    double y = listTop() - scroll_;
    for (int i : vis) {
        tops[size_t(i)] = y;
        y += rowHeight(model_->rows()[size_t(i)]);
    }
    return tops;
}

QRectF MenuPanel::rowRect(int index) const {
    if (index < 0 || index >= int(model_->rows().size())) return {};
    const double top = rowTops()[size_t(index)];
    if (top < -0.5 && top == -1) return {};
    return QRectF(style_.listPad, top, width() - 2 * style_.listPad, rowHeight(model_->rows()[size_t(index)]));
}

// Returns the index of separators and headers too; hover() and pick() turn those away. The padding
// above the list counts as list, because scrolled rows are painted there as well. A point in the
// filter line or below the last row gives -1.
int MenuPanel::rowAt(const QPointF& pos) const {
    if (pos.y() < listTop() - style_.listPad || pos.x() < 0 || pos.x() > width()) return -1;
    const std::vector<double> tops = rowTops();
    for (int i : model_->visible()) {
        const double top = tops[size_t(i)];
        if (pos.y() >= top && pos.y() < top + rowHeight(model_->rows()[size_t(i)])) return i;
    }
    return -1;
}

// Scrolls by the least amount that shows the whole row, or centres it on request. With a listCap
// of 300, scroll_ at 0 and a row from 310 to 336, scroll_ becomes 336 - 300 = 36. A list that fits
// is left alone.
void MenuPanel::scrollToHighlight(bool centre) {
    if (!geometry_.scrolls || !model_->highlighted()) return;
    double content = 0;
    double top = 0, h = 0;
    for (int i : model_->visible()) {
        if (i == *model_->highlighted()) {
            top = content;
            h = rowHeight(model_->rows()[size_t(i)]);
        }
        content += rowHeight(model_->rows()[size_t(i)]);
    }
    const double view = style_.listCap;
    const double maxScroll = std::max(0.0, content - view);
    if (centre) {
        scroll_ = top + h / 2 - view / 2;
    } else if (top < scroll_) {
        scroll_ = top;
    } else if (top + h > scroll_ + view) {
        scroll_ = top + h - view;
    }
    // Filtering can make the rows shorter than the view; maxScroll is then 0 and the list returns
    // to its top.
    scroll_ = std::clamp(scroll_, 0.0, maxScroll);
    update();
}

void MenuPanel::mouseMoveEvent(QMouseEvent* event) {
    const int index = rowAt(event->position());
    const auto h = model_->highlighted();
    // Over a separator or header the index is valid and hover() leaves the highlight as it is.
    // Padding and filter line give -1 and clear it. Moves outside the panel, which a popup can
    // also receive, change nothing.
    if (index >= 0) {
        model_->hover(index, true);
    } else if (h && rect().contains(event->position().toPoint())) {
        model_->hover(*h, false);
    }
}

void MenuPanel::leaveEvent(QEvent* event) {
    // Once the keyboard has moved the highlight, the pointer leaving the panel no longer clears
    // it.
    if (auto h = model_->highlighted(); h && model_->keyboardMoved() == 0) model_->hover(*h, false);
    QWidget::leaveEvent(event);
}

void MenuPanel::mousePressEvent(QMouseEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        dismiss(true);  // a press outside: the popup grab makes it ours, so nothing behind sees it
        event->accept();
        return;
    }
    // A press inside picks nothing yet; the row under the pointer at the release counts.
    event->accept();
}

void MenuPanel::mouseReleaseEvent(QMouseEvent* event) {
    // Dragging out of the panel before letting go takes the choice back and leaves the menu open.
    if (!rect().contains(event->position().toPoint())) return;
    if (event->button() == Qt::RightButton) {
        // Press, move onto an item, release; a quick right click that opened the menu picks nothing.
        if (clock()() - openedAt_ > 0.3 && model_->highlighted()) pick(*model_->highlighted());
        return;
    }
    const int index = rowAt(event->position());
    if (index >= 0) model_->pick(index);
}

void MenuPanel::wheelEvent(QWheelEvent* event) {
    if (!rect().contains(event->position().toPoint())) {
        dismiss(true);
        return;
    }
    if (geometry_.scrolls) {
        double content = 0;
        for (int i : model_->visible()) content += rowHeight(model_->rows()[size_t(i)]);
        // A usual wheel notch of 120 units moves the list by 30 pixels; a positive delta goes
        // towards the top. The height is summed over the visible rows, so the limit follows the
        // filter.
        scroll_ = std::clamp(scroll_ - event->angleDelta().y() / 4.0, 0.0, std::max(0.0, content - style_.listCap));
        update();
    }
    event->accept();
}

// A hide caused by dismiss() finds dismissed_ set and stops there; one from elsewhere still has to
// be reported.
void MenuPanel::hideEvent(QHideEvent* event) {
    QWidget::hideEvent(event);
    // Qt closes a popup by itself on an outside click.
    if (!dismissed_) dismiss(false);
}

// The panel is placed once and does not follow its anchor, so a move or resize of the parent
// closes it. The events themselves are not swallowed and reach the parent as usual.
bool MenuPanel::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWindow_) {
        switch (event->type()) {
            case QEvent::Move:
            case QEvent::Resize:
            case QEvent::Close:
            case QEvent::Hide:
                dismiss(false);
                break;
            case QEvent::WindowStateChange:
                if (parentWindow_->isMinimized()) dismiss(false);
                break;
            default:
                break;
        }
    }
    return QWidget::eventFilter(watched, event);
}

// Paints from back to front: ground, filter line, rows, then the rim, which comes last so that no
// row covers it. The opening transform is set first and applies to all of them.
void MenuPanel::paintEvent(QPaintEvent*) {
    const Appearance a = appearanceOf(this);
    const MenuPanelStyle& s = style_;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::TextAntialiasing);
    // Where nothing blends a translucent window, every pixel left clear shows black: the menu is then a
    // square painted edge to edge that opens at once.
    const bool blended = WindowShape::compositing();
    const double radius = WindowShape::cornerRadius(s.radius);
    const double appear = blended ? appear_ : 1.0;
    // Opening: fade in, grow to full size and slide from the anchor's side.
    const double shift = (1 - appear) * s.appearSlide * (model_->opensUp() ? 1 : -1);
    p.setOpacity(0.0 + appear);
    // Scaling about the middle of the edge next to the anchor makes the menu grow away from it.
    const QPointF pivot(width() / 2.0, model_->opensUp() ? height() : 0);
    p.translate(pivot);
    // Runs from appearScale to 1: with 0.9, half-way through the opening gives 0.95.
    const double scale = s.appearScale + (1 - s.appearScale) * appear;
    p.scale(scale, scale);
    p.translate(-pivot + QPointF(0, shift));

    const QRectF r = blended ? QRectF(rect()).adjusted(0.5, 0.5, -0.5, -0.5) : QRectF(rect());
    const QPainterPath shape = roundedPath(r, radius);
    paintGround(p, r, shape, a);

    p.save();
    p.setClipPath(shape);
    if (model_->filterable()) paintFilter(p, a);
    const QRectF listArea(0, listTop() - s.listPad, width(), geometry_.listHeight + 2 * s.listPad);
    // Intersecting keeps the rounded outline in force; replacing the clip would let a highlighted
    // row paint over the corners.
    p.setClipRect(listArea, Qt::IntersectClip);
    const std::vector<int> vis = model_->visible();
    // The frame keeps its measured size while the filter narrows the list, so this text stands in
    // the place of the first row.
    if (vis.empty()) {
        const double inset = s.listPad + s.rowPadX;
        p.setFont(Fonts::font(s.filterSize));
        p.setPen(theme_.muted.in(a));
        p.drawText(QRectF(inset, listTop(), width() - 2 * inset, s.actionRow), Qt::AlignVCenter | Qt::AlignLeft,
                   QStringLiteral("No matches"));
    }
    const std::vector<double> tops = rowTops();
    for (int i : vis) {
        const MenuRow& row = model_->rows()[size_t(i)];
        const double top = tops[size_t(i)];
        const double h = rowHeight(row);
        // Rows wholly out of view are skipped; those partly in view are painted whole and cut by
        // the clip.
        if (top + h < listArea.top() || top > listArea.bottom()) continue;
        paintRow(p, row, model_->highlighted() == i, QRectF(s.listPad, top, width() - 2 * s.listPad, h), a);
    }
    p.restore();
    paintRim(p, r, radius, a);
}

void MenuPanel::paintGround(QPainter& p, const QRectF& r, const QPainterPath& shape, Appearance a) const {
    const MenuPanelStyle& s = style_;
    // No behind-window blur here: the theme's elevated colour is translucent, so it lies on the opaque
    // ground of the theme and nothing behind the menu shows through its rows.
    p.setPen(Qt::NoPen);
    QColor ground = theme_.bg.in(a);
    ground.setAlpha(255);
    p.setBrush(ground);
    p.drawPath(shape);
    p.setBrush(theme_.elevated.in(a));
    p.drawPath(shape);
    QLinearGradient tint(r.topLeft(), r.bottomRight());
    tint.setColorAt(0, alpha(theme_.accent.in(a), s.accentTint));
    tint.setColorAt(1, alpha(theme_.elevated.in(a), s.elevatedTint));
    p.setBrush(tint);
    p.drawPath(shape);
}

void MenuPanel::paintFilter(QPainter& p, Appearance a) const {
    const MenuPanelStyle& s = style_;
    const double bar = s.filterBar;
    const QRectF line(s.filterPadX, 0, width() - 2 * s.filterPadX, bar);
    Symbols::draw(p, QRectF(line.left(), line.top() + (bar - s.filterSymbol) / 2, s.filterSymbol, s.filterSymbol),
                  "magnifyingglass", s.filterSymbol, Weight::semibold, theme_.muted.in(a));
    const QFont f = Fonts::font(s.filterSize);
    p.setFont(f);
    const QRectF textRect(line.left() + s.filterSymbol + s.filterSymbolGap, 0, line.width() - s.filterTextTrim, bar);
    if (model_->filter().isEmpty()) {
        p.setPen(theme_.muted.in(a));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, QStringLiteral("Type to filter"));
    } else {
        p.setPen(theme_.text.in(a));
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, model_->filter());
        // Text is added and removed only at the end of the filter, so the caret needs no position
        // of its own and stands right after the measured text.
        const double w = QFontMetricsF(f).horizontalAdvance(model_->filter());
        p.fillRect(QRectF(textRect.left() + w + s.caretGap, (bar - s.caretHeight) / 2.0, s.caretWidth, s.caretHeight),
                   theme_.accent.in(a));
    }
    p.fillRect(QRectF(s.ruleInset, bar, width() - 2 * s.ruleInset, s.ruleWidth), alpha(theme_.border.in(a), s.ruleShare));
}

// Lays out an action row as check, icon and title from left to right, using the same paddings and
// column widths that menuGeometry() added up.
void MenuPanel::paintRow(QPainter& p, const MenuRow& row, bool highlighted, const QRectF& rr, Appearance a) const {
    const MenuPanelStyle& s = style_;
    if (row.item.kind == PopupItem::Kind::separator) {
        p.fillRect(QRectF(rr.left() + s.separatorInset, rr.center().y() - s.ruleWidth / 2, rr.width() - 2 * s.separatorInset,
                          s.ruleWidth),
                   alpha(theme_.border.in(a), s.separatorShare));
        return;
    }
    if (row.item.kind == PopupItem::Kind::header) {
        p.setFont(Fonts::font(s.headerSize, s.headerWeight));
        p.setPen(theme_.muted.in(a));
        // A header wider than the widest menu ends in "…" rather than at the edge.
        const QRectF line = rr.adjusted(s.rowPadX, 0, -s.rowPadX, 0);
        p.drawText(line, Qt::AlignVCenter | Qt::AlignLeft, p.fontMetrics().elidedText(row.item.title, Qt::ElideRight, int(line.width())));
        return;
    }
    // A highlight set on a row that cannot be picked is not shown.
    const bool active = highlighted && row.item.pickable();
    // The active case is tested first: danger-coloured text would sink into the danger-based fill
    // behind it.
    QColor textColor = active                  ? QColor(Qt::white)
                       : row.item.destructive ? theme_.danger.in(a)
                       : row.item.isEnabled   ? theme_.text.in(a)
                                               : alpha(theme_.muted.in(a), s.disabledShare);
    if (active) {
        const QColor shade = selectionShade(row.item.destructive ? theme_.danger.in(a) : theme_.accent.in(a));
        paintGlossyFill(p, roundedPath(rr, s.highlightRadius), rr, shade, s.sheenAlpha);
    }
    double x = rr.left() + s.rowPadX + (row.indent ? s.indent : 0);
    if (model_->showsChecks()) {
        if (row.item.checked) {
            Symbols::draw(p, QRectF(x, rr.top(), s.checkColumn, rr.height()), "checkmark", s.checkSymbol, Weight::bold,
                          active ? QColor(Qt::white) : theme_.accent.in(a));
        }
        // Moves on even when this row has no check, so the titles stay in line; the icon column
        // below does the same.
        x += s.checkColumn + s.columnGap;
    }
    if (model_->showsIcons()) {
        if (row.item.icon) {
            Symbols::draw(p, QRectF(x, rr.top(), s.iconColumn, rr.height()), row.item.icon->toStdString(), s.iconSymbol,
                          Weight::medium, textColor);
        }
        x += s.iconColumn + s.columnGap;
    }
    const QFont f = Fonts::font(s.titleSize);
    p.setFont(f);
    p.setPen(textColor);
    const QRectF tr(x, rr.top(), rr.right() - s.rowPadX - x, rr.height());
    // Eliding in the middle keeps both the start and the end of a long title readable.
    p.drawText(tr, Qt::AlignVCenter | Qt::AlignLeft, QFontMetricsF(f).elidedText(row.item.title, Qt::ElideMiddle, tr.width()));
}

void MenuPanel::paintRim(QPainter& p, const QRectF& r, double radius, Appearance a) const {
    const MenuPanelStyle& s = style_;
    QLinearGradient rim(r.topLeft(), r.bottomLeft());
    rim.setColorAt(0, QColor(255, 255, 255, int(255 * s.rimTop)));
    rim.setColorAt(1, QColor(255, 255, 255, int(255 * s.rimBottom)));
    p.setBrush(Qt::NoBrush);
    p.setPen(QPen(QBrush(rim), s.rimWidth));
    // The stroke is centred on its path, so the path moves in by half the width and the radius
    // shrinks as much: radius 10 and width 1 give 9.5. The lower bound of 0 serves the square
    // menu, whose radius would turn negative.
    const double rimIn = s.rimWidth / 2;
    p.drawPath(roundedPath(r.adjusted(rimIn, rimIn, -rimIn, -rimIn), std::max(0.0, radius - rimIn)));
    p.setPen(QPen(alpha(theme_.border.in(a), s.borderShare), s.borderWidth));
    const double borderIn = s.borderWidth / 2;
    p.drawPath(roundedPath(r.adjusted(borderIn, borderIn, -borderIn, -borderIn), std::max(0.0, radius - borderIn)));
}

}  // namespace corvane
