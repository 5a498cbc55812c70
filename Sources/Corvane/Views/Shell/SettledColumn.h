#pragma once
// The detail column hands its screens a width only once the column has stopped changing for 0.14 s, so
// a sidebar drag or a live window resize lays the kept screens out once at the end instead of on every
// frame. In a splitter the sidebar never covers the detail pane, so there is no sidebar inset to follow.

#include <QWidget>
#include <optional>

#include "Corvane/Views/Shell/KeptScreens.h"

class QTimer;

namespace corvane {

// The settle rule without timers: `resized` says whether the wait must (re)start; `fire` ends it.
struct SettledWidth {
    double settled = 0;  // 0: nothing measured yet
    double target = 0;

    // The first positive width is taken at once; changes of half a point or less are ignored.
    // Returns true when a new wait must start (the caller restarts its timer).
    bool resized(double width);
    void fire() { settled = target; }
    std::optional<double> value() const { return settled > 0 ? std::optional(settled) : std::nullopt; }
};

class SettledColumn final : public QWidget {
    Q_OBJECT
public:
    SettledColumn(KeptScreens* content, int delayMs = 140, QWidget* parent = nullptr);
    KeptScreens* content() const { return content_; }
    const SettledWidth& state() const { return state_; }

protected:
    void resizeEvent(QResizeEvent* event) override;

private:
    void apply();
    KeptScreens* content_;
    SettledWidth state_;
    QTimer* timer_;
};

}  // namespace corvane
