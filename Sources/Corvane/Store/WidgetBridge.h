#pragma once
// What the desktop widgets show, kept current from the root state once started.

namespace corvane {

class AppModel;

class WidgetBridge {
public:
    virtual ~WidgetBridge() = default;
    virtual void start(AppModel* model) { model_ = model; }

private:
    AppModel* model_ = nullptr;
};

}  // namespace corvane
