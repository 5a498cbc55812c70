/*
 * Bridges Qt's accessibility to widgets that also derive from AccessibleActions: a factory
 * recognises them, and the interface it makes forwards each request to the widget. The action list
 * is fetched anew on every query, so changes show without any notice to this class.
 */
#include "Corvane/Views/Components/AccessibleActions.h"

#include <QWidget>

namespace corvane {

namespace {
// Returning null for other objects leaves them to Qt's other factories.
QAccessibleInterface* makeInterface(const QString&, QObject* object) {
    auto* widget = object && object->isWidgetType() ? static_cast<QWidget*>(object) : nullptr;
    auto* actions = dynamic_cast<AccessibleActions*>(widget);
    return actions ? new AccessibleActionsInterface(widget, actions) : nullptr;
}
}  // namespace

void AccessibleActions::install() {
    // The static's initialiser runs once, so repeated calls register one factory.
    static const bool installed = (QAccessible::installFactory(&makeInterface), true);
    (void)installed;
}

AccessibleActionsInterface::AccessibleActionsInterface(QWidget* widget, AccessibleActions* actions)
    : QAccessibleWidget(widget, actions->accessibleRole()), actions_(actions) {}

QStringList AccessibleActionsInterface::actionNames() const {
    QStringList ids;
    for (const auto& a : actions_->accessibleActions()) ids << a.id;
    return ids;
}

QString AccessibleActionsInterface::localizedActionName(const QString& actionName) const {
    for (const auto& a : actions_->accessibleActions())
        if (a.id == actionName) return a.name;
    return {};
}

QString AccessibleActionsInterface::localizedActionDescription(const QString& actionName) const {
    return localizedActionName(actionName);
}

void AccessibleActionsInterface::doAction(const QString& actionName) { actions_->performAccessibleAction(actionName); }

}  // namespace corvane
