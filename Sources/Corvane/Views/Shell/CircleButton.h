#pragma once
// The toolbar's round symbol button: a glass circle with the symbol in the selection's tint, lit while its
// option is on.

#include <QAbstractButton>
#include <QColor>
#include <QString>

namespace corvane {

class CircleButton final : public QAbstractButton {
    Q_OBJECT
public:
    explicit CircleButton(QWidget* parent = nullptr);
    void setSymbol(const QString& symbol);
    void setTint(const QColor& tint);
    void setLit(bool lit);  // drawn in the tint even when not hovered
    const QString& symbol() const { return symbol_; }
    QSize sizeHint() const override { return {36, 36}; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QString symbol_;
    QColor tint_;
    bool lit_ = false;
    bool hover_ = false;
};

}  // namespace corvane
