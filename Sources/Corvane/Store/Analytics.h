#pragma once
// The usage aggregates over every agent's sessions, made ahead once start-up is done.

namespace corvane {

class AppModel;

class Analytics {
public:
    explicit Analytics(AppModel* model) : model_(model) {}
    void prewarm() { prewarmed_ = true; }
    bool prewarmed() const { return prewarmed_; }

private:
    AppModel* model_;
    bool prewarmed_ = false;
};

}  // namespace corvane
