#pragma once
// Whether a kept screen is the one on view, and its own clock.
//
// Each kept screen (by its key: the shell keys them by sidebar selection) has one ScreenActivity for
// the life of the process. The kept screens switch
// `isActive`; the application's clock tick advances `now` of the shown screens only, so a hidden screen
// neither re-renders on ticks nor animates: its timers, movies and spinners watch `activeChanged` and
// stop (Qt keeps timers of hidden widgets running, so this is the screen's job). A widget outside any
// kept screen counts as shown and reads `alwaysActive`.

#include <QObject>
#include <QWidget>
#include <functional>
#include <string>

class QTimer;

namespace corvane {

class ScreenActivity final : public QObject {
    Q_OBJECT
public:
    // The activity of the screen under `key`, made on first use.
    static ScreenActivity& of(const std::string& key);
    // Advances the shared clock, every shown screen and `alwaysActive` to `now` (seconds since 1970).
    static void tick(double now);
    // The date of the last tick (the current time before the first one).
    static double clock();
    static ScreenActivity& alwaysActive();

    // The activity of the kept screen a widget belongs to, or none outside kept screens.
    static ScreenActivity* forWidget(const QWidget* widget);
    // Marks `screen` (and so its subtree) as belonging to `activity`.
    static void attach(QWidget* screen, ScreenActivity* activity);

    bool isActive() const { return active_; }
    double now() const { return now_; }
    void setActive(bool active);
    void setNow(double now);

Q_SIGNALS:
    void activeChanged(bool active);
    void nowChanged(double now);

private:
    explicit ScreenActivity(double now);
    bool active_ = true;
    double now_ = 0;
};

// Runs `action` with the new value each time the widget's screen is shown or hidden (never initially,
// never for a widget outside kept screens). The connection lives as long as the widget.
void onScreenActivityChange(QWidget* widget, std::function<void(bool)> action);


}  // namespace corvane
