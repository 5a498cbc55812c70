#pragma once
// The borderless window of one popup menu and the drawing of its rows.
//
// It is a Qt popup: it stays in front of the window that opened it, never takes that window's focus,
// gets every key while open, and closes on a click outside, which reaches nothing else. It also closes
// when the application deactivates or the parent window moves, resizes, closes or is minimised, on
// Escape, on a scroll outside it, and at once (letting the key through to the window) on a key with
// Ctrl, Alt or Meta. A pick closes the menu and runs the row's action on the next event-loop turn.

#include <QPointer>
#include <QRectF>
#include <QWidget>
#include <functional>
#include <memory>

#include "Corvane/Views/Overlay/PopupMenu.h"

class QVariantAnimation;

namespace corvane {

struct MenuGeometry {
    double width = 0;
    double height = 0;
    double listHeight = 0;  // rows' height, capped at 380
    bool scrolls = false;
};
// Sizes from rows: separator 9, header 24, action 28; width from text (+icon/check columns), floor 220
// (filterable) or 140, at least `minWidth`, at most 380; the filter line adds 34.
MenuGeometry menuGeometry(const std::vector<MenuRow>& rows, double minWidth);

struct MenuPlacement {
    QRectF frame;  // global coordinates, y down
    bool opensUp = false;
};
// Left-aligned with the anchor, `gap` below it; above when it does not fit below but fits above;
// kept 4 inside the visible area horizontally and at the bottom.
MenuPlacement placeMenu(const QRectF& anchor, const QSizeF& size, double gap, const QRectF& visible);

class MenuPanel final : public QWidget {
    Q_OBJECT
public:
    MenuPanel(std::vector<MenuRow> rows, const AgentTheme& theme, const QRectF& anchor, double minWidth, double gap,
              QWidget* parent);
    ~MenuPanel() override;

    MenuModel& model() { return *model_; }
    void present();
    void dismiss(bool animated);
    bool dismissed() const { return dismissed_; }
    void pick(int index);
    // Key names: "down", "up", "return", "escape", or text to type.
    void press(const QString& key);
    // The key rules; true when the key was consumed.
    bool handleKey(int key, Qt::KeyboardModifiers modifiers, const QString& text);
    // Row index at a point of the panel, or -1.
    int rowAt(const QPointF& pos) const;
    QRectF rowRect(int index) const;  // panel coordinates, after scrolling
    const MenuGeometry& geometryInfo() const { return geometry_; }
    double scrollOffset() const { return scroll_; }

    std::function<void()> onDismiss = [] {};
    double openedAt() const { return openedAt_; }
    // Seconds of the monotonic clock (tests may move it).
    static std::function<double()>& clock();

protected:
    void paintEvent(QPaintEvent* event) override;
    void keyPressEvent(QKeyEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void wheelEvent(QWheelEvent* event) override;
    void leaveEvent(QEvent* event) override;
    void hideEvent(QHideEvent* event) override;
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double listTop() const;
    void scrollToHighlight(bool centre);
    std::vector<double> rowTops() const;

    std::unique_ptr<MenuModel> model_;
    const AgentTheme& theme_;
    QPointer<QWidget> parentWindow_;
    MenuGeometry geometry_;
    bool dismissed_ = false;
    double openedAt_ = 0;
    double scroll_ = 0;
    int lastMoved_ = 0;
    double appear_ = 0;
    QVariantAnimation* appearAnim_ = nullptr;
    QMetaObject::Connection appState_;
};

}  // namespace corvane
