/*
 * Keeps a pair of counts per agent behind one mutex, while a thread-local tally tells counting
 * code which pair to add to; Scope creates and erases the pair, Lent only switches the tally.
 */
#include "Ludrel/Index/ScanProgress.h"

namespace ludrel {

namespace {
thread_local ScanProgress::Tally openTally;
}  // namespace

std::map<AgentID, ScanProgress::Count> ScanProgress::running() const {
    std::lock_guard lock(mutex_);
    return counts_;
}

void ScanProgress::add(AgentID agent, int64_t read, int64_t found) {
    std::lock_guard lock(mutex_);
    auto it = counts_.find(agent);
    // Looking up with find, not operator[], keeps a late count from putting a finished agent back
    // into the map.
    if (it == counts_.end()) return;  // the scope closed already
    it->second.read += read;
    it->second.total += found;
}

ScanProgress::Tally ScanProgress::Tally::current() { return openTally; }

void ScanProgress::Tally::found(int64_t files) const {
    // From zero, found(3) then read(1) gives read 1, total 3.
    if (progress_ && files > 0) progress_->add(agent_, 0, files);
}

void ScanProgress::Tally::read(int64_t files) const {
    if (progress_ && files > 0) progress_->add(agent_, files, 0);
}

ScanProgress::Scope::Scope(ScanProgress& progress, AgentID agent) : tally_(&progress, agent), outer_(openTally) {
    {
        std::lock_guard lock(progress.mutex_);
        progress.counts_[agent] = Count{};
    }
    // outer_ already holds the previous tally, so nested scopes unwind in reverse order.
    openTally = tally_;
}

ScanProgress::Scope::~Scope() {
    openTally = outer_;
    std::lock_guard lock(tally_.progress_->mutex_);
    tally_.progress_->counts_.erase(tally_.agent_);
}

ScanProgress::Lent::Lent(Tally tally) : outer_(openTally) { openTally = tally; }

ScanProgress::Lent::~Lent() { openTally = outer_; }

}  // namespace ludrel
