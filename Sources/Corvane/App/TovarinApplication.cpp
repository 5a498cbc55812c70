#include "Corvane/App/TovarinApplication.h"

#if TOVARIN_DEV_TOOLS
#include "Corvane/Dev/Diagnostics/LayoutTiming.h"
#endif

namespace corvane {

bool TovarinApplication::notify(QObject* receiver, QEvent* event) {
#if TOVARIN_DEV_TOOLS
    if (LayoutTiming::installed())
        return LayoutTiming::deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
#endif
    return QApplication::notify(receiver, event);
}

}  // namespace corvane
