#pragma once
// The toolbar's search capsule: on an agent screen a field filtering its sessions, elsewhere a row that
// opens the command palette. It reads the navigation (the selection, the palette, the requests for the
// field's focus) and writes the selected agent's dashboard search.

#include <QPointer>
#include <QWidget>

#include "Corvane/Views/Shell/KeyHint.h"

class QAbstractButton;
class QLineEdit;

namespace corvane {

class Dashboards;
class NavigationState;

class ToolbarSearch final : public QWidget {
    Q_OBJECT
public:
    // Both outlive the capsule.
    ToolbarSearch(NavigationState& navigation, Dashboards& dashboards, QWidget* parent = nullptr);
    QLineEdit* field() const { return field_; }
    bool isAgentField() const;
    void focusField();
    KeyHint* hint() const { return hint_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mousePressEvent(QMouseEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void sync();
    NavigationState& navigation_;
    Dashboards& dashboards_;
    QLineEdit* field_;
    KeyHint* hint_;
    QAbstractButton* clear_;
};

}  // namespace corvane
