#include "Corvane/Store/DebugSnapshots.h"

namespace corvane {

DebugSnapshots& DebugSnapshots::center() {
    static DebugSnapshots* one = new DebugSnapshots;  // lives as long as the process; never destroyed under a listener
    return *one;
}

void DebugSnapshots::post(const QString& name, const QVariant& object, const QVariantMap& info) {
    Q_EMIT posted(name, object, info);
}

}  // namespace corvane
