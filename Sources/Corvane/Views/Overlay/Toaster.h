#pragma once
// The one toast model: a short confirmation or warning at the top of every window that hosts an overlay,
// optionally with one action, hiding by itself. One toast at a time: a newer one replaces the shown one.
// Main thread only.

#include <QObject>
#include <QString>
#include <QWidget>
#include <functional>
#include <optional>

class QTimer;
class QVariantAnimation;

namespace corvane {

class Toaster final : public QObject {
    Q_OBJECT
public:
    // The state's toasts come in the same three kinds; the application maps them at its edge.
    enum class Kind { success, warning, error };
    struct Action {
        QString title;
        std::function<void()> run;
    };

    // The application makes one and hands it to its windows through the application's context.
    Toaster();
    // The toasts a window shows (set by the window), or none.
    static void attach(QWidget* window, Toaster* toaster);
    static Toaster* of(const QWidget* window);

    // Shows a toast, replacing any shown one, and restarts the hide timer with the new message's delay.
    void show(const QString& message, Kind kind = Kind::success, std::optional<Action> action = std::nullopt);
    // Hides at once and disarms the timer. Only the action button calls it.
    void dismiss();
    // Dismisses, then runs the action: a toast the action shows itself stays on screen.
    void runAction();

    const std::optional<QString>& message() const { return message_; }
    Kind kind() const { return kind_; }
    const std::optional<Action>& action() const { return action_; }
    // min(9, max(6 with an action | 3.5 without, 2 + 0.06 * user-perceived characters)) seconds.
    static double hideDelay(const QString& message, bool hasAction);
    QTimer* hideTimer() const { return timer_; }

Q_SIGNALS:
    void changed();

private:
    void hide();
    std::optional<QString> message_;
    Kind kind_ = Kind::success;
    std::optional<Action> action_;
    QTimer* timer_;
};


}  // namespace corvane
