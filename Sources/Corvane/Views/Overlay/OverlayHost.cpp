#include "Corvane/Views/Overlay/OverlayHost.h"

#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPainter>
#include <QPropertyAnimation>
#include <QVBoxLayout>
#include <QVariantAnimation>
#include <QWindow>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/ReduceMotion.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Overlay/CardMotion.h"
#include "Corvane/Views/Overlay/EventMonitor.h"
#include "Corvane/Views/Overlay/OverlayButton.h"
#include "Corvane/Views/Overlay/OverlayCardFrame.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/WindowShape.h"

namespace corvane {

QPointF popoverOrigin(const QRectF& anchor, const QSizeF& size, const QSizeF& bounds, const OverlayHostStyle& style) {
    const double gap = style.popoverGap, margin = style.popoverMargin;
    double y = anchor.bottom() + gap;
    if (y + size.height() > bounds.height() - margin && anchor.top() - gap - size.height() > margin) {
        y = anchor.top() - gap - size.height();
    }
    // Kept inside the window: a popover that fits neither way covers its anchor rather than losing
    // its buttons past the window's edge.
    y = std::max(margin, std::min(y, bounds.height() - margin - size.height()));
    double x = std::min(std::max(margin, anchor.left()), bounds.width() - margin - size.width());
    x = std::max(margin, x);
    return {x, y};
}

namespace {

// Sheets and dialogs grow into place about their centres, popovers slide down into it.
constexpr CardMotion::From sheetFrom{0.96, 0};
constexpr CardMotion::From dialogFrom{0.94, 0};
constexpr CardMotion::From popoverFrom{1, -4};

// A soft picture of `image`: averaged down to a twelfth and brought back up in two smooth steps, about
// what a full-screen material's blur leaves of the content.
QImage softened(const QImage& image) {
    if (image.isNull()) return image;
    const QSize full = image.size();
    const QSize small = (full / 12).expandedTo(QSize(1, 1));
    QImage out = image.scaled(small, Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled((full / 3).expandedTo(QSize(1, 1)), Qt::IgnoreAspectRatio, Qt::SmoothTransformation)
                     .scaled(full, Qt::IgnoreAspectRatio, Qt::SmoothTransformation);
    out.setDevicePixelRatio(image.devicePixelRatio());
    return out;
}

bool inWindow(QObject* receiver, QWidget* window) {
    if (auto* w = qobject_cast<QWidget*>(receiver)) return w->window() == window;
    if (auto* win = qobject_cast<QWindow*>(receiver)) return window->windowHandle() == win;
    return false;
}

QLabel* label(const QString& text, double points, Weight weight, const QColor& color, QWidget* parent) {
    auto* l = new QLabel(text, parent);
    l->setFont(Fonts::font(points, weight));
    l->setWordWrap(true);
    l->setAlignment(Qt::AlignHCenter | Qt::AlignTop);
    QPalette pal = l->palette();
    pal.setColor(QPalette::WindowText, color);
    l->setPalette(pal);
    return l;
}

// The tinted circle with the dialog's symbol.
class DialogIcon final : public QWidget {
public:
    DialogIcon(QString symbol, QColor tint, const DialogCardStyle& style, QWidget* parent)
        : QWidget(parent), symbol_(std::move(symbol)), tint_(tint), size_(style.iconSymbol), share_(style.iconShare) {
        setFixedSize(style.icon, style.icon);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(tint_, share_));
        p.drawEllipse(rect());
        Symbols::draw(p, rect(), symbol_.toStdString(), size_, Weight::semibold, tint_);
    }

private:
    QString symbol_;
    QColor tint_;
    double size_;
    double share_;
};

class DialogCard final : public QWidget {
public:
    DialogCard(const OverlayCenter::Dialog& d, OverlayCenter& center, const DialogCardStyle& style, QWidget* parent)
        : QWidget(parent), theme_(d.theme ? d.theme : &Themes::corv()), radius_(style.radius) {
        const Appearance a = appearanceOf(parent);
        const QColor tint = d.destructive ? theme_->danger.in(a) : theme_->accent.in(a);
        setFixedWidth(style.width);
        auto* box = new QVBoxLayout(this);
        box->setContentsMargins(style.padding);
        box->setSpacing(0);
        if (d.icon) {
            box->addWidget(new DialogIcon(*d.icon, tint, style, this), 0, Qt::AlignHCenter);
            box->addSpacing(style.iconGap);
        }
        box->addWidget(label(d.title, style.titleSize, Weight::semibold, theme_->text.in(a), this));
        if (d.message) {
            box->addSpacing(style.messageGap);
            box->addWidget(label(*d.message, style.messageSize, Weight::regular, theme_->text2.in(a), this));
        }
        box->addSpacing(style.buttonsGap);
        auto* row = new QHBoxLayout();
        row->setSpacing(style.buttonSpacing);
        auto* cancel = new OverlayButton(d.cancel, OverlayButton::Kind::secondary, this);
        auto* confirm = new OverlayButton(
            d.confirm, d.destructive ? OverlayButton::Kind::destructive : OverlayButton::Kind::primary, this);
        cancel->setObjectName("cancel");
        confirm->setObjectName("confirm");
        row->addWidget(cancel, 1);
        row->addWidget(confirm, 1);
        box->addLayout(row);
        QPointer<OverlayCenter> c(&center);
        connect(cancel, &QAbstractButton::clicked, this, [c] { if (c) c->closeDialog(false); });
        connect(confirm, &QAbstractButton::clicked, this, [c] { if (c) c->closeDialog(true); });
        adjustSize();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paintOverlayCard(p, QRectF(rect()), radius_, *theme_, appearanceOf(this), false);
    }

private:
    const AgentTheme* theme_;
    double radius_;
};

}  // namespace

// ---- OverlayHost ----

OverlayHost::OverlayHost(OverlayCenter& center, QWidget* parent, DialogCardStyle dialogStyle, OverlayHostStyle style)
    : QWidget(parent), center_(center), dialogStyle_(dialogStyle), style_(style) {
    setObjectName("OverlayHost");
    setAttribute(Qt::WA_NoSystemBackground);
    if (parent) {
        parent->installEventFilter(this);
        setGeometry(parent->rect());
    }
    backdropAnim_ = new QVariantAnimation(this);
    connect(backdropAnim_, &QVariantAnimation::valueChanged, this, [this](const QVariant& v) {
        backdrop_ = v.toDouble();
        update();
    });
    connect(backdropAnim_, &QVariantAnimation::finished, this, [this] { syncVisibility(); });
    // With less motion a looping mark stops at its still frame, and a change of appearance redraws
    // the whole window: the picture behind a modal card is taken again once the window has drawn
    // itself, so the backdrop shows the window as it now is.
    motionFollow_ = ReduceMotion::onChange([this] { recaptureBehind(); });
    connect(&AppearanceState::shared(), &AppearanceState::changed, this, &OverlayHost::recaptureBehind);
    connect(&center_, &OverlayCenter::dialogChanged, this, &OverlayHost::syncDialog);
    connect(&center_, &OverlayCenter::sheetChanged, this, &OverlayHost::syncSheet);
    connect(&center_, &OverlayCenter::popoverChanged, this, &OverlayHost::syncPopover);
    keyMonitor_ = EventMonitor::shared().add({QEvent::KeyPress}, [this](QObject* receiver, QEvent* event) {
        if (!center_.holdsAnything() || !inWindow(receiver, window())) return false;
        auto* k = static_cast<QKeyEvent*>(event);
        keyText_ = k->text();
        keyReceiver_ = qobject_cast<QWidget*>(receiver);
        const bool used = handleKey(k->key(), k->modifiers());
        keyText_.clear();
        keyReceiver_ = nullptr;
        return used;
    });
    // Whatever moves the focus (a button's arrow keys walk the window's focus chain, a closing
    // control hands it on), under a modal layer it stays in the layer's top card.
    connect(qApp, &QApplication::focusChanged, this, [this](QWidget* old, QWidget* now) {
        if (!center_.isModal() || !now || now->window() != window()) return;
        QWidget* layer = topLayer();
        if (!layer || now == layer || layer->isAncestorOf(now)) return;
        if (old && (old == layer || layer->isAncestorOf(old)) && old->isVisible()) old->setFocus(Qt::OtherFocusReason);
        else focusInto(layer);
    });
    syncSheet();
    syncDialog();
    syncPopover();
    syncVisibility();
}

OverlayHost::~OverlayHost() {
    EventMonitor::shared().remove(keyMonitor_);
    // Cards still leaving go with the host's children; the host is no longer there to hear of it.
    for (const QPointer<QWidget>& card : leaving_)
        if (card) disconnect(card, nullptr, this, nullptr);
}

QWidget* OverlayHost::topLayer() const {
    if (center_.popover() && popoverCard_) return popoverCard_;
    if (center_.dialog() && dialogCard_) return dialogCard_;
    if (center_.sheet() && sheetCard_) return sheetCard_;
    return nullptr;
}

std::vector<QWidget*> OverlayHost::tabStops(QWidget* layer) {
    // In the window's focus order, so Tab inside the layer goes the way it would anyway.
    std::vector<QWidget*> out;
    if (!layer) return out;
    QWidget* w = layer;
    do {
        if (w != layer && layer->isAncestorOf(w) && w->isVisibleTo(layer) && w->isEnabled() &&
            (w->focusPolicy() & Qt::TabFocus))
            out.push_back(w);
        w = w->nextInFocusChain();
    } while (w && w != layer);
    return out;
}

namespace {
// Focus the layer moves by itself (as it opens, or back into it) draws no ring: a ring around the
// first button of a dialog just opened would look like its default. The ring shows once the
// keyboard moves the focus.
void focusQuietly(QWidget* w) {
    qApp->setProperty("corvQuietFocus", true);
    w->setFocus(Qt::OtherFocusReason);
    qApp->setProperty("corvQuietFocus", QVariant());
}
}  // namespace

void OverlayHost::focusInto(QWidget* layer) {
    if (!layer) return;
    QWidget* focus = QApplication::focusWidget();
    if (focus && (focus == layer || layer->isAncestorOf(focus))) return;
    // The content itself when it takes keys (its Return and Escape), else its first control.
    if (auto* frame = qobject_cast<OverlayCardFrame*>(layer); frame && frame->content() &&
        (frame->content()->focusPolicy() & Qt::ClickFocus)) {
        focusQuietly(frame->content());
        return;
    }
    const auto stops = tabStops(layer);
    focusQuietly(stops.empty() ? layer : stops.front());
}

bool OverlayHost::forward(QWidget* layer, int key, Qt::KeyboardModifiers modifiers) {
    // To the focused control of the layer (a control that does not take the key hands it on to
    // the content), else to the content.
    QWidget* target = QApplication::focusWidget();
    if (!target || !(target == layer || layer->isAncestorOf(target))) {
        auto* frame = qobject_cast<OverlayCardFrame*>(layer);
        target = frame && frame->content() ? frame->content() : layer;
    }
    QKeyEvent event(QEvent::KeyPress, key, modifiers, keyText_);
    forwarding_ = true;
    QApplication::sendEvent(target, &event);
    forwarding_ = false;
    return true;
}

bool OverlayHost::handleKey(int key, Qt::KeyboardModifiers modifiers) {
    if (!center_.holdsAnything() || forwarding_) return false;
    QWidget* layer = topLayer();
    const bool plain = !(modifiers & (Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier));
    // Tab cycles through the top layer's controls only: what lies under a modal layer is out of
    // reach of the keyboard as it is of the pointer.
    if ((key == Qt::Key_Tab || key == Qt::Key_Backtab) && layer && !(modifiers & Qt::ControlModifier)) {
        const auto stops = tabStops(layer);
        if (stops.empty()) {
            focusQuietly(layer);  // a ring around the whole card would say nothing
            return true;
        }
        const bool back = key == Qt::Key_Backtab || (modifiers & Qt::ShiftModifier);
        auto at = std::find(stops.begin(), stops.end(), QApplication::focusWidget());
        long i = at == stops.end() ? (back ? long(stops.size()) : -1) : long(at - stops.begin());
        i = (i + (back ? -1 : 1) + long(stops.size())) % long(stops.size());
        stops[size_t(i)]->setFocus(back ? Qt::BacktabFocusReason : Qt::TabFocusReason);
        return true;
    }
    if (key == Qt::Key_Escape) {
        if (center_.popover() || center_.dialog() || (center_.sheet() && center_.sheet()->dismissable)) {
            center_.dismissTop();
            return true;
        }
        // A sheet that stays open takes Escape as its cancel (the onboarding's Back).
        return layer ? forward(layer, key, modifiers) : true;
    }
    if ((key == Qt::Key_Return || key == Qt::Key_Enter) && plain) {
        if (center_.dialog() && !center_.popover()) {
            center_.closeDialog(true);
            return true;
        }
        if (center_.sheet() && !center_.popover() && layer) return forward(layer, key, modifiers);
        return false;
    }
    if (!center_.isModal() || !layer) return false;
    // Keys meant for what lies under the layer (the sidebar's arrows, a screen's letters) reach the
    // layer's focused control instead.
    QWidget* target = keyReceiver_ ? keyReceiver_.data() : QApplication::focusWidget();
    if (target && (target == layer || layer->isAncestorOf(target))) return false;
    focusInto(layer);
    return forward(layer, key, modifiers);
}

void OverlayHost::retire(QPointer<QWidget>& card, CardMotion::From from) {
    if (!card) return;
    leaving_.emplace_back(card);
    connect(card, &QObject::destroyed, this, [this](QObject* gone) {
        // Heard while the card is being destroyed, before its guards clear.
        std::erase_if(leaving_, [gone](const QPointer<QWidget>& c) { return !c || c.data() == gone; });
        syncVisibility();
    });
    CardMotion::leave(card, from);
    card.clear();
}

void OverlayHost::syncDialog() {
    const auto& d = center_.dialog();
    if (d && d->id == dialogID_ && dialogCard_) return;
    retire(dialogCard_, dialogFrom);
    dialogID_ = QUuid();
    if (d) {
        dialogID_ = d->id;
        auto* card = new DialogCard(*d, center_, dialogStyle_, this);
        setThemeOverride(card, d->theme);
        card->setObjectName("DialogCard");
        dialogCard_ = card;
        card->show();
        CardMotion::enter(card, dialogFrom);
    }
    syncVisibility();
}

void OverlayHost::syncSheet() {
    const auto& s = center_.sheet();
    if (s && s->id == sheetID_ && sheetCard_) return;
    retire(sheetCard_, sheetFrom);
    sheetID_ = QUuid();
    if (s) {
        sheetID_ = s->id;
        auto* card = new OverlayCardFrame(s->content, style_.sheetRadius, OverlayCardFrame::Style::card, this);
        setThemeOverride(card, s->theme);
        card->setObjectName("SheetCard");
        // A sheet whose content grows or shrinks is placed again.
        card->installEventFilter(this);
        sheetCard_ = card;
        card->show();
        CardMotion::enter(card, sheetFrom);
    }
    syncVisibility();
}

void OverlayHost::syncPopover() {
    const auto& pop = center_.popover();
    if (pop && pop->id == popoverID_ && popoverCard_) return;
    retire(popoverCard_, popoverFrom);
    popoverID_ = QUuid();
    if (pop) {
        popoverID_ = pop->id;
        auto* card = new OverlayCardFrame(pop->content, style_.popoverRadius, OverlayCardFrame::Style::popover, this);
        setThemeOverride(card, pop->theme);
        card->setObjectName("PopoverCard");
        popoverCard_ = card;
        card->show();
        CardMotion::enter(card, popoverFrom);
    }
    syncVisibility();
}

void OverlayHost::syncVisibility() {
    const bool modal = center_.isModal();
    const double target = modal ? 1.0 : 0.0;
    if (backdropAnim_->state() == QAbstractAnimation::Running) {
        if (backdropAnim_->endValue().toDouble() != target) {
            backdropAnim_->stop();
        }
    }
    if (backdrop_ != target && ReduceMotion::enabled()) {
        backdropAnim_->stop();
        backdrop_ = target;
    } else if (backdrop_ != target && backdropAnim_->state() != QAbstractAnimation::Running) {
        backdropAnim_->setStartValue(backdrop_);
        backdropAnim_->setEndValue(target);
        backdropAnim_->setDuration(modal ? OverlayCenter::appearMs : OverlayCenter::disappearMs);
        backdropAnim_->setEasingCurve(modal ? QEasingCurve::OutCubic : QEasingCurve::OutQuad);
        backdropAnim_->start();
    }
    if (modal && behind_.isNull()) captureBehind();
    const bool anything = center_.holdsAnything();
    setAttribute(Qt::WA_TransparentForMouseEvents, !anything);  // cards on their way out take no clicks
    if (anything) {
        if (parentWidget()) setGeometry(parentWidget()->rect());
        show();
        raise();
        place();
        if (center_.isModal() || center_.popover()) focusInto(topLayer());
    } else if ((backdrop_ <= 0.0 || backdropAnim_->state() != QAbstractAnimation::Running) && !anyLeaving()) {
        hide();
    }
    update();
}

bool OverlayHost::anyLeaving() {
    std::erase_if(leaving_, [](const QPointer<QWidget>& card) { return !card; });
    return !leaving_.empty();
}

void OverlayHost::place() {
    const QSizeF bounds = size();
    if (sheetCard_) {
        QSize hint = sheetCard_->sizeHint().expandedTo(sheetCard_->minimumSizeHint());
        hint = hint.boundedTo(QSize(width() - 2 * style_.sheetMargin, height() - 2 * style_.sheetMargin)).expandedTo(QSize(0, 0));
        sheetCard_->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
        sheetCard_->raise();
    }
    if (dialogCard_) {
        const int w = dialogStyle_.width;
        const QSize hint(w, dialogCard_->heightForWidth(w) > 0 ? dialogCard_->heightForWidth(w) : dialogCard_->sizeHint().height());
        dialogCard_->setGeometry(QRect(QPoint((width() - hint.width()) / 2, (height() - hint.height()) / 2), hint));
        dialogCard_->raise();
    }
    if (popoverCard_ && center_.popover()) {
        QSizeF s = popoverCard_->sizeHint();
        const double inset = 2 * style_.popoverMargin;
        s = s.boundedTo(QSizeF(std::max(0.0, bounds.width() - inset), std::max(0.0, bounds.height() - inset)));
        // The anchor is in window content coordinates; the host may sit lower in the window.
        const QPoint offset = mapTo(window(), QPoint(0, 0));
        const QRectF anchor = center_.popover()->anchor.translated(-offset);
        const QPointF origin = popoverOrigin(anchor, s, bounds, style_);
        popoverCard_->setGeometry(QRectF(origin, s).toRect());
        popoverCard_->raise();
    }
}

void OverlayHost::recaptureBehind() {
    QMetaObject::invokeMethod(
        this,
        [this] {
            if (behind_.isNull()) return;
            captureBehind();
            update();
        },
        Qt::QueuedConnection);
}

void OverlayHost::captureBehind() {
    behind_ = {};
    QWidget* under = parentWidget();
    if (!under || !WindowShape::compositing()) return;
    const double dpr = under->devicePixelRatioF();
    QImage picture(under->size() * dpr, QImage::Format_ARGB32_Premultiplied);
    picture.setDevicePixelRatio(dpr);
    picture.fill(Qt::transparent);
    {
        // The window's content without this layer: its background, then each sibling in stacking order.
        QPainter p(&picture);
        under->render(&p, QPoint(), QRegion(), QWidget::DrawWindowBackground);
        for (QObject* o : under->children()) {
            auto* w = qobject_cast<QWidget*>(o);
            if (w && w != this && !w->isWindow() && w->isVisible())
                w->render(&p, w->pos(), QRegion(), QWidget::DrawWindowBackground | QWidget::DrawChildren);
        }
    }
    behind_ = softened(picture);
}

void OverlayHost::paintEvent(QPaintEvent*) {
    if (backdrop_ <= 0) {
        behind_ = {};  // the backdrop is gone: the next one takes a fresh picture
        return;
    }
    QPainter p(this);
    if (!behind_.isNull()) {
        // Where the window system blends, the content behind a modal card is blurred; elsewhere the dim
        // alone separates the card from it.
        p.setOpacity(backdrop_);
        p.drawImage(QPointF(0, 0), behind_);
        p.setOpacity(1);
    }
    p.fillRect(rect(), QColor(0, 0, 0, int(255 * style_.dim * backdrop_)));
}

void OverlayHost::mousePressEvent(QMouseEvent* event) {
    // The click-catcher of a popover lies above the backdrop: it closes only the popover.
    if (center_.popover()) {
        center_.dismissPopover();
    } else {
        center_.dismissTop();
    }
    event->accept();
}

void OverlayHost::resizeEvent(QResizeEvent* event) {
    QWidget::resizeEvent(event);
    if (!behind_.isNull()) captureBehind();
    place();
}

bool OverlayHost::eventFilter(QObject* watched, QEvent* event) {
    if (watched == parentWidget() && event->type() == QEvent::Resize) {
        setGeometry(parentWidget()->rect());
    }
    // A window drawn in the other appearance of its own (its override) gets its palette anew.
    if (watched == parentWidget() && event->type() == QEvent::PaletteChange) recaptureBehind();
    if (watched == sheetCard_ && event->type() == QEvent::LayoutRequest) place();
    return QWidget::eventFilter(watched, event);
}

}  // namespace corvane
