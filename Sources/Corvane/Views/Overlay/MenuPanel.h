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

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

class QPainter;
class QPainterPath;
class QVariantAnimation;

namespace corvane {

// The sizes of a menu's panel, rows, columns, filter line, opening and placement; its colours come from
// the theme it is given. Rows are measured through the width cache, so their faces are sizes and weights.
struct MenuPanelStyle {
    // Rows and the list.
    double separatorRow = 9;
    double headerRow = 24;
    double actionRow = 28;
    double listCap = 380;  // the tallest the list grows before it scrolls
    double listPad = 5;    // above and below the list, and the rows' distance from the panel's sides
    double rowPadX = 10;   // a row's text from the row's sides
    double indent = 12;    // of a row inside a titled group
    double trailing = 24;  // room after the widest title
    double minWidth = 140;
    double filterableMinWidth = 220;
    double maxWidth = 380;
    double titleSize = Metrics::Type::body;
    double headerSize = Metrics::Type::footnote;
    Weight headerWeight = Weight::semibold;
    double disabledShare = 0.7;  // of the muted colour, for a disabled row's title
    double highlightRadius = 7;
    int sheenAlpha = 26;  // of the white at the highlight's top
    double separatorInset = 6;
    double separatorShare = 0.8;  // of the border colour
    // Columns before the title.
    double checkColumn = 12;
    double checkSymbol = 10.5;
    double iconColumn = 16;
    double iconSymbol = Metrics::Icon::compact;
    double columnGap = 8;
    // The filter line of a long menu.
    double filterLine = 34;  // what it adds to the panel's height
    double filterBar = 33;   // the band its symbol and text are centred in, its rule below
    double filterPadX = 12;
    double filterSymbol = 11.5;
    double filterSymbolGap = 7;
    double filterTextTrim = 18;  // taken off the band's width for the text
    double filterSize = Metrics::Type::label;  // the filter's text and "No matches"
    double caretGap = 1;
    double caretWidth = 1.5;
    double caretHeight = 14;
    double ruleInset = 8;
    double ruleShare = 0.7;  // of the border colour
    double ruleWidth = 0.5;  // the filter's rule and the separators
    // The panel.
    double radius = Metrics::Radius::menu;
    double accentTint = 0.14;    // of the accent, at the tint's top left
    double elevatedTint = 0.35;  // of the elevated colour, at its bottom right
    double rimWidth = 0.7;
    double rimTop = 0.22;  // the white rim's opacity at the top and at the bottom
    double rimBottom = 0.04;
    double borderWidth = 0.5;
    double borderShare = 0.6;  // of the border colour
    double appearSlide = 3;    // from the anchor's side, while opening
    double appearScale = 0.97;  // the size it grows from while opening
    // Placement.
    double screenMargin = 4;  // kept inside the visible area
    double anchorGap = 5;     // below (or above) an anchor
    double pointerGap = 2;    // below the mouse
    double pointerOffset = 1;  // of the mouse point the menu opens at
};

struct MenuGeometry {
    double width = 0;
    double height = 0;
    double listHeight = 0;  // rows' height, capped at the style's list cap
    bool scrolls = false;
};
// Sizes from the style's row heights; width from text (+icon/check columns), at least the style's floor
// (a higher one when filterable) and `minWidth`, at most its maximum; the filter line adds its height.
MenuGeometry menuGeometry(const std::vector<MenuRow>& rows, double minWidth, const MenuPanelStyle& style = {});

struct MenuPlacement {
    QRectF frame;  // global coordinates, y down
    bool opensUp = false;
};
// Left-aligned with the anchor, `gap` below it; above when it does not fit below but fits above;
// kept the style's margin inside the visible area horizontally and at the bottom.
MenuPlacement placeMenu(const QRectF& anchor, const QSizeF& size, double gap, const QRectF& visible,
                        const MenuPanelStyle& style = {});

class MenuPanel final : public QWidget {
    Q_OBJECT
public:
    MenuPanel(std::vector<MenuRow> rows, const AgentTheme& theme, const QRectF& anchor, double minWidth, double gap,
              QWidget* parent, MenuPanelStyle style = {});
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
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    double listTop() const;
    double rowHeight(const MenuRow& row) const;
    void scrollToHighlight(bool centre);
    std::vector<double> rowTops() const;
    // The parts of a paint: the ground under the rows, the filter line, one row (the highlighted one
    // shaded), and the rim and border over the edge.
    void paintGround(QPainter& p, const QRectF& r, const QPainterPath& shape, Appearance a) const;
    void paintFilter(QPainter& p, Appearance a) const;
    void paintRow(QPainter& p, const MenuRow& row, bool highlighted, const QRectF& rr, Appearance a) const;
    void paintRim(QPainter& p, const QRectF& r, double radius, Appearance a) const;

    std::unique_ptr<MenuModel> model_;
    const AgentTheme& theme_;
    MenuPanelStyle style_;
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
