/*
 * Joins two independent switches into one answer and tells the registered listeners, in order of
 * registration, when that answer flips.
 */
#include "Corvane/Theme/ReduceMotion.h"

#include <vector>

#include "Corvane/Theme/Switches.h"

namespace corvane::ReduceMotion {
namespace {
bool& flag() {
    static bool on = Switches::current().reduceMotion;
    return on;
}
bool& desktopAnimates() {
    static bool on = true;
    return on;
}
std::vector<std::function<void()>>& listeners() {
    static std::vector<std::function<void()>> all;
    return all;
}
void set(bool& value, bool on) {
    // The joined answer is compared, not the switch: setting the flag while desktop animations are
    // already off notifies nobody.
    const bool was = enabled();
    value = on;
    if (enabled() == was) return;
    for (const auto& l : listeners()) l();
}
}  // namespace

bool enabled() { return flag() || !desktopAnimates(); }
void setEnabled(bool on) { set(flag(), on); }
void setDesktopAnimations(bool on) { set(desktopAnimates(), on); }
void onChange(std::function<void()> listener) { listeners().push_back(std::move(listener)); }

}  // namespace corvane::ReduceMotion
