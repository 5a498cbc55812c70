#pragma once
// What assistive technology sees of an action strip: one element, no children, named by the titles of
// all its actions, offering one action per interactive action (identified by the action's id, named by
// its title, else its help, else its id). Performing one runs the action as a click would, without
// recording a popup anchor.

#include <QAccessibleWidget>

namespace corvane {

class ActionStrip;

class ActionStripAccessible final : public QAccessibleWidget {
public:
    explicit ActionStripAccessible(ActionStrip* strip);
    // Makes the strips' interface the one Qt's accessibility hands out for them; idempotent.
    static void install();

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
    ActionStrip* strip() const;
};

}  // namespace corvane
