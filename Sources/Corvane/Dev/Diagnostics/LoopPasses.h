#pragma once
// The passes of the main thread's event loop: from waking up to going back to wait. The dispatcher's
// `aboutToBlock` ends a pass. Its `awake` is not a reliable start: the GLib dispatcher (the usual one on
// Linux) waits and dispatches in one call and says nothing on waking, so the first event the main
// thread handles after `aboutToBlock` starts a pass too (seen through an application event filter,
// which Qt calls for the main thread's objects only). Nested loops of menus and dialogs run on the
// same dispatcher and are covered.
//
// `began` and `ended` are called on the main thread, alternately, starting with `began`; the pass the
// watch is made in has no `began` and so no `ended`. Main thread only.

#include <QObject>
#include <functional>

namespace corvane {

class LoopPasses final : public QObject {
public:
    LoopPasses(std::function<void()> began, std::function<void()> ended, QObject* parent = nullptr);
    ~LoopPasses() override;

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void wake();

    std::function<void()> began_, ended_;
    bool inPass_ = false;
    bool waiting_ = false;
    QMetaObject::Connection awake_, aboutToBlock_;
};

}  // namespace corvane
