/*
 * Presents an action strip to assistive technology. Once installed, a factory wraps strips for Qt,
 * and each query asks the strip afresh, so answers follow a changed action list; ids serve as the
 * action names and readable names as their localized form.
 */
#include "Corvane/Views/Components/ActionStripAccessible.h"

#include "Corvane/Views/Components/ActionStrip.h"

namespace corvane {

namespace {
QAccessibleInterface* makeInterface(const QString& className, QObject* object) {
    // The class name check is what makes the downcast below valid; null leaves other objects to
    // Qt's other factories.
    if (!object || className != QLatin1String(ActionStrip::staticMetaObject.className())) return nullptr;
    return new ActionStripAccessible(static_cast<ActionStrip*>(object));
}
}  // namespace

ActionStripAccessible::ActionStripAccessible(ActionStrip* strip) : QAccessibleWidget(strip, QAccessible::ToolBar) {}

void ActionStripAccessible::install() {
    // A function-local static is initialised once, so repeated calls register the factory a single
    // time.
    static const bool installed = (QAccessible::installFactory(&makeInterface), true);
    (void)installed;
}

ActionStrip* ActionStripAccessible::strip() const { return static_cast<ActionStrip*>(widget()); }

QStringList ActionStripAccessible::actionNames() const {
    QStringList ids;
    for (const auto& a : strip()->accessibleActions()) ids << a.id;
    return ids;
}

QString ActionStripAccessible::localizedActionName(const QString& actionName) const {
    for (const auto& a : strip()->accessibleActions())
        if (a.id == actionName) return a.name;
    return {};
}

QString ActionStripAccessible::localizedActionDescription(const QString& actionName) const {
    return localizedActionName(actionName);
}

void ActionStripAccessible::doAction(const QString& actionName) { strip()->performAccessibleAction(actionName); }

}  // namespace corvane
