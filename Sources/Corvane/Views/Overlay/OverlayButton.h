#pragma once
// The buttons of the overlay's dialogs, sheets and popovers: primary, secondary or destructive.

#include <QAbstractButton>

namespace corvane {

class OverlayButton final : public QAbstractButton {
    Q_OBJECT
public:
    enum class Kind { primary, secondary, destructive };
    OverlayButton(const QString& title, Kind kind, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    Kind kind() const { return kind_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Kind kind_;
    bool hover_ = false;
};

}  // namespace corvane
