#pragma once
// A borderless text button for secondary actions, drawn in red when destructive.

#include <QAbstractButton>

namespace corvane {

class QuietButton final : public QAbstractButton {
public:
    explicit QuietButton(const QString& text, bool destructive = false, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hovered() const { return hover_; }
    void setHoveredForTesting(bool on) { hover_ = on; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool destructive_;
    bool hover_ = false;
};

}  // namespace corvane
