#pragma once
// The window the tray item opens: a frameless window kept above the others that holds the panel's
// content on a card with rounded corners and its own shadow in a clear margin (where no compositor
// blends translucent windows, a window no larger than its square card). It lies within the available
// area of the screen it opens on. Made once and kept, so the content's own state lives on.
//
// It closes itself on Escape, on a click outside the card (in its clear margin, or anywhere else: on
// X11 it is a popup, which sees those clicks itself), and when it loses the focus; `onClosed` says so.
// Each opening fades the card in while it drops 6 px into place (at once with reduced motion).

#include <QPointer>
#include <QWidget>
#include <functional>

#include "Corvane/Store/MenuBarLabel.h"
#include "CorvaneTheme/Metrics.h"

class QVariantAnimation;

namespace corvane {

// The card's corner and shadow, and how far it drops into place.
struct StatusPanelStyle {
    double radius = Metrics::Radius::surface;
    double shadowBlur = 16;
    double shadowDrop = 8;
    double slide = 6;
};

class StatusPanel final : public QWidget {
    Q_OBJECT
public:
    // `content` is laid out in the card, at its own height (at most the placement's card height).
    explicit StatusPanel(QWidget* content, StatusPanelStyle style = {});
    ~StatusPanel() override;

    void present(const MenuBarLabel::Placement& placement);
    void dismiss();
    bool isOpen() const { return isVisible(); }
    // The card in window coordinates.
    QRect card() const { return card_; }
    // Lays the content out again after its height changed.
    void relayout();

    std::function<void()> onClosed;
    // The content's largest height changed (the placement's card height).
    std::function<void(int)> onMaxHeight;

protected:
    bool event(QEvent* event) override;
    void paintEvent(QPaintEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void changeEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    void closeSelf();

    StatusPanelStyle style_;
    QWidget* content_;
    MenuBarLabel::Placement placement_;
    QRect card_;
    QVariantAnimation* entrance_;
    double shown_ = 1;  // the entrance's progress
    bool closing_ = false;
};

}  // namespace corvane
