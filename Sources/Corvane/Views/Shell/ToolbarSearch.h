#pragma once
// The toolbar's search capsule: on an agent screen a field filtering its sessions, elsewhere a row that
// opens the command palette.

#include <QPointer>
#include <QWidget>

#include "Corvane/Views/Shell/KeyHint.h"

class QAbstractButton;
class QLineEdit;

namespace corvane {

class AppModel;

class ToolbarSearch final : public QWidget {
    Q_OBJECT
public:
    explicit ToolbarSearch(AppModel& model, QWidget* parent = nullptr);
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
    AppModel& model_;
    QLineEdit* field_;
    KeyHint* hint_;
    QAbstractButton* clear_;
};

}  // namespace corvane
