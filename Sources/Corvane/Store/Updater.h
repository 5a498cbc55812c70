#pragma once
// The application's updater: told of the launch, checks on a schedule or when asked, and applies a
// downloaded update on quit.

namespace corvane {

class Updater {
public:
    virtual ~Updater() = default;
    virtual void didLaunch(double confirmAfter) { confirmAfter_ = confirmAfter; }
    virtual void startAutomaticChecks() {}
    virtual void checkNow() { ++checks_; }
    virtual void applyOnQuit() {}
    int checks() const { return checks_; }

private:
    double confirmAfter_ = 0;
    int checks_ = 0;
};

}  // namespace corvane
