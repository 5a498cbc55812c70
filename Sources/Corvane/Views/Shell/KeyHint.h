#pragma once
// A small key cap naming a shortcut ("Ctrl+K"), drawn inside the toolbar's search capsule.

#include <QWidget>

namespace corvane {

class KeyHint final : public QWidget {
    Q_OBJECT
public:
    explicit KeyHint(QString text, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
};

}  // namespace corvane
