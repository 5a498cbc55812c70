#pragma once
// A row of small action buttons (icon, title or both, in five styles) drawn and handled by one widget:
// it measures the actions, wraps the leading ones, fits the trailing group at the end of the last row
// or on a row of its own, and does its own hover, press and click handling. A click that does not start
// on an interactive action goes to `onMiss`, so a card can treat it as a click on itself.
//
// The keyboard reaches each interactive action in turn: Tab enters the strip on its first action (Shift+Tab
// on its last), moves from action to action in reading order and leaves after the last; Enter or Space
// runs the focused action. The strip draws the focused action's ring itself.

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/AccessibleActions.h"

#include <QWidget>
#include <functional>
#include <optional>
#include <string>
#include <vector>

namespace corvane {

class ActionStrip final : public QWidget, public AccessibleActions {
    Q_OBJECT
public:
    enum class Kind { badge, accent, soft, quiet, danger };
    struct Style {
        Kind kind = Kind::quiet;
        QColor badge;  // the badge's colour
        bool operator==(const Style&) const = default;
    };
    struct Action {
        std::string id;
        std::optional<std::string> icon;
        QString title;
        Style style;
        bool enabled = true;
        std::optional<QString> help;
        bool trailing = false;
        std::function<void()> perform;
        bool interactive() const { return enabled && style.kind != Kind::badge; }
    };

    ActionStrip(std::vector<Action> actions, double spacing = 4, std::function<void()> onMiss = {},
                QWidget* parent = nullptr);
    void setActions(std::vector<Action> actions);
    const std::vector<Action>& actions() const { return actions_; }

    static QSizeF size(const Action& action);
    // One rectangle per action, at its own index; width may be infinite (unbounded) or NaN.
    static std::vector<QRectF> frames(const std::vector<QSizeF>& sizes, const std::vector<Action>& actions, double width,
                                      double spacing);
    // The interactive action at a point for the last laid-out width: an exact hit first, then the
    // nearest grown rectangle (2 pt sideways, 3 pt vertically) of an interactive action.
    std::optional<int> hit(QPointF pos) const;
    std::optional<int> hovered() const { return hovered_; }
    std::optional<int> pressed() const { return pressed_; }
    // The action the keyboard is on, while the strip has the focus.
    std::optional<int> focusedAction() const { return hasFocus() ? focused_ : std::nullopt; }
    // What assistive technology is offered: one action per interactive action, in order, named by its
    // title, else its help, else its id. Performing one records no popup anchor.
    std::vector<Entry> accessibleActions() const override;
    bool performAccessibleAction(const QString& id) override;
    QAccessible::Role accessibleRole() const override { return QAccessible::ToolBar; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

    static void paintActions(QPainter& p, const QRectF& area, const std::vector<Action>& actions,
                             const std::vector<QRectF>& rects, const AgentTheme& theme, Appearance appearance,
                             std::optional<int> hovered = std::nullopt, std::optional<int> pressed = std::nullopt);

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mousePressEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;
    bool event(QEvent*) override;
    void keyPressEvent(QKeyEvent*) override;
    void focusInEvent(QFocusEvent*) override;
    void focusOutEvent(QFocusEvent*) override;
    bool focusNextPrevChild(bool next) override;

private:
    std::vector<QRectF> layoutNow() const;
    // The interactive actions in reading order (top to bottom, left to right).
    std::vector<int> tabOrder() const;
    void perform(int index);
    std::vector<Action> actions_;
    std::vector<QSizeF> sizes_;
    double spacing_;
    std::function<void()> onMiss_;
    std::optional<int> hovered_;
    std::optional<int> pressed_;
    std::optional<int> focused_;
    QPointF pressStart_;
};

}  // namespace corvane
