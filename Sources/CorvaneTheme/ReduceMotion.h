#pragma once
// Whether the interface moves less: CORVANE_REDUCE_MOTION in the environment or set by the application
// (`setEnabled`), or the desktop's animations turned off (`setDesktopAnimations`, from DesktopMotion).
// Motion under it goes at once. Those that follow the answer (the animation gates, the overlay hosts)
// are told when it changes, for as long as they keep the handle `onChange` gave them. Main thread only.

#include <cstddef>
#include <functional>

namespace corvane::ReduceMotion {
bool enabled();
void setEnabled(bool on);
void setDesktopAnimations(bool on);

// Keeps one listener registered while it lives; destroyed, reset or moved over, the listener goes.
// A listener that goes while the listeners are being told is not called after that.
class Subscription final {
public:
    Subscription() = default;
    Subscription(Subscription&& other) noexcept;
    Subscription& operator=(Subscription&& other) noexcept;
    Subscription(const Subscription&) = delete;
    Subscription& operator=(const Subscription&) = delete;
    ~Subscription() { reset(); }
    void reset();

private:
    friend Subscription onChange(std::function<void()> listener);
    explicit Subscription(std::size_t id) : id_(id) {}
    std::size_t id_ = 0;  // 0: none
};

// Runs `listener` after every change of `enabled()`, until the handle goes.
[[nodiscard]] Subscription onChange(std::function<void()> listener);
// How many listeners are registered now.
std::size_t listenerCount();
}  // namespace corvane::ReduceMotion
