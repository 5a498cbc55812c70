#pragma once
// A small key cap naming a shortcut ("Ctrl+K"), drawn inside the toolbar's search capsule.

#include <QFont>
#include <QWidget>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a key cap; it is drawn in the appearance's primary colour at these shares.
struct KeyHintStyle {
    QFont font = Fonts::font(Metrics::Type::caption, Weight::semibold, FontDesign::rounded);
    double padX = 6;  // on each side of the text
    double padY = 2.5;
    double radius = Metrics::Radius::tag;
    double borderWidth = 0.5;
    double fill = 0.07;
    double border = 0.1;
    double ink = 0.55;
};

class KeyHint final : public QWidget {
    Q_OBJECT
public:
    explicit KeyHint(QString text, QWidget* parent = nullptr, KeyHintStyle style = {});
    QSize sizeHint() const override;
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString text_;
    KeyHintStyle style_;
};

}  // namespace corvane
