#include "Corvane/App/TovarinApplication.h"

#include "Corvane/App/Diagnostics/LayoutTiming.h"

namespace corvane {

bool TovarinApplication::notify(QObject* receiver, QEvent* event) {
    if (!LayoutTiming::installed()) return QApplication::notify(receiver, event);
    return LayoutTiming::deliver(receiver, event, [&] { return QApplication::notify(receiver, event); });
}

}  // namespace corvane
