/*
 * Combines two independent flags into one answer and tells the registered listeners when that
 * answer flips. Both setters go through one function that compares the answer before and after,
 * and each subscription handle removes its listener by id. The flags, the listener list and the id
 * counter are function statics without a lock.
 */
#include "CorvaneTheme/ReduceMotion.h"

#include <algorithm>
#include <utility>
#include <vector>

#include "CorvaneTheme/Switches.h"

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
struct Listener {
    std::size_t id;
    std::function<void()> run;
};
std::vector<Listener>& listeners() {
    static std::vector<Listener> all;
    return all;
}
std::size_t& lastID() {
    static std::size_t id = 0;
    return id;
}
bool registered(std::size_t id) {
    const auto& all = listeners();
    return std::any_of(all.begin(), all.end(), [id](const Listener& l) { return l.id == id; });
}
// Compares the combined answer, not the flag: with reduced motion already set by the application,
// turning the desktop's animations off changes nothing and tells nobody.
void set(bool& value, bool on) {
    const bool was = enabled();
    value = on;
    if (enabled() == was) return;
    // A listener may add or remove listeners (a host closing with the change): tell those registered
    // now that are still registered when their turn comes.
    const std::vector<Listener> now = listeners();
    // Walks a copy, so a listener may change the list without upsetting the loop, and one added
    // during the round waits for the next change.
    for (const Listener& l : now)
        if (registered(l.id)) l.run();
}
}  // namespace

bool enabled() { return flag() || !desktopAnimates(); }
void setEnabled(bool on) { set(flag(), on); }
void setDesktopAnimations(bool on) { set(desktopAnimates(), on); }

Subscription onChange(std::function<void()> listener) {
    // Counting up first makes 1 the first id, which leaves 0 free to mean an empty handle.
    const std::size_t id = ++lastID();
    listeners().push_back({id, std::move(listener)});
    return Subscription(id);
}

std::size_t listenerCount() { return listeners().size(); }

Subscription::Subscription(Subscription&& other) noexcept : id_(std::exchange(other.id_, 0)) {}

Subscription& Subscription::operator=(Subscription&& other) noexcept {
    if (this != &other) {
        reset();
        id_ = std::exchange(other.id_, 0);
    }
    return *this;
}

void Subscription::reset() {
    if (id_ == 0) return;
    std::erase_if(listeners(), [id = id_](const Listener& l) { return l.id == id; });
    id_ = 0;
}

}  // namespace corvane::ReduceMotion
