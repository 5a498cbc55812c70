#pragma once
// The in-process bus of the notices with which a scripted screenshot run (CORVANE_SHOTS) sets screens into the
// state it photographs: "Tovarin.debug.usageRange" (object: a period's title such as "7 days"; info:
// "group" a string, "hover" an integer counted back from the latest day) for the Usage screen, and
// "Tovarin.debug.panelTab" (object: an agent's raw value) for the tray panel while it is shown.
//
// Nothing in the application posts them by itself; listeners that get an object or info of another
// kind ignore that part. Main thread only.

#include <QObject>
#include <QString>
#include <QVariant>
#include <QVariantMap>

namespace corvane {

class DebugBus final : public QObject {
    Q_OBJECT
public:
    static inline const QString usageRange = QStringLiteral("Tovarin.debug.usageRange");
    static inline const QString panelTab = QStringLiteral("Tovarin.debug.panelTab");

    // The process's one centre.
    static DebugBus& center();
    void post(const QString& name, const QVariant& object, const QVariantMap& info = {});

Q_SIGNALS:
    void posted(const QString& name, const QVariant& object, const QVariantMap& info);
};

}  // namespace corvane
