#include "Corvane/Store/DebugBus.h"

namespace corvane {

DebugBus& DebugBus::center() {
    static DebugBus* one = new DebugBus;  // lives as long as the process; never destroyed under a listener
    return *one;
}

void DebugBus::post(const QString& name, const QVariant& object, const QVariantMap& info) {
    Q_EMIT posted(name, object, info);
}

}  // namespace corvane
