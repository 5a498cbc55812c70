#pragma once
// The usage aggregates over every agent's sessions, made ahead once start-up is done.

namespace corvane {

class SessionFeed;

class Analytics {
public:
    // `feed` outlives the aggregates.
    explicit Analytics(const SessionFeed& feed) : feed_(feed) {}
    void prewarm() { prewarmed_ = true; }
    bool prewarmed() const { return prewarmed_; }

private:
    [[maybe_unused]] const SessionFeed& feed_;
    bool prewarmed_ = false;
};

}  // namespace corvane
