/*
 * Passes each event to Qt's delivery, wrapped in the timing hook when the developer tools are
 * built in and one is set.
 */
#include "Corvane/App/TovarinApplication.h"

#include "Corvane/Probe/DevProbe.h"

namespace corvane {

bool TovarinApplication::notify(QObject* receiver, QEvent* event) {
#if TOVARIN_DEV_TOOLS
    if (const EventTiming::Delivery timed = EventTiming::delivery())
        return timed(receiver, event, [&] { return QApplication::notify(receiver, event); });
#endif
    return QApplication::notify(receiver, event);
}

}  // namespace corvane
