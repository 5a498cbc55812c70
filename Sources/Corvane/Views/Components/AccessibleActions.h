#pragma once
// What assistive technology sees of a widget that draws its own controls: one element without
// children, named by the widget's accessible name, offering the widget's named actions (identified by
// an id, shown under a name). A widget takes part by deriving from `AccessibleActions`; Qt's
// accessibility then hands out `AccessibleActionsInterface` for it.

#include <QAccessibleWidget>
#include <vector>

namespace corvane {

class AccessibleActions {
public:
    struct Entry {
        QString id;
        QString name;
    };
    virtual ~AccessibleActions() = default;
    // The actions offered now, in order.
    virtual std::vector<Entry> accessibleActions() const = 0;
    // Runs the action with that id as assistive technology asks; false when none has it.
    virtual bool performAccessibleAction(const QString& id) = 0;
    virtual QAccessible::Role accessibleRole() const { return QAccessible::Grouping; }

    // Makes Qt's accessibility hand out the interface below for such widgets; idempotent. Call it in the
    // widget's constructor before anything that asks for its interface (setting its accessible name
    // does): Qt keeps the first interface it made for an object.
    static void install();
};

class AccessibleActionsInterface final : public QAccessibleWidget {
public:
    AccessibleActionsInterface(QWidget* widget, AccessibleActions* actions);

    int childCount() const override { return 0; }
    QAccessibleInterface* child(int) const override { return nullptr; }
    int indexOfChild(const QAccessibleInterface*) const override { return -1; }
    QAccessibleInterface* childAt(int, int) const override { return nullptr; }

    QStringList actionNames() const override;
    QString localizedActionName(const QString& actionName) const override;
    QString localizedActionDescription(const QString& actionName) const override;
    void doAction(const QString& actionName) override;
    QStringList keyBindingsForAction(const QString&) const override { return {}; }

private:
    AccessibleActions* actions_;
};

}  // namespace corvane
