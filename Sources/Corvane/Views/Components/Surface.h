#pragma once
// A padded card around one content widget: the glass card look with its radius, shadow on, never hovered.

#include <QWidget>
#include <optional>
#include <string>

namespace corvane {

class Surface final : public QWidget {
public:
    Surface(QWidget* content, double padding = 14, double radius = 14, QWidget* parent = nullptr);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double padding_, radius_;
};

}  // namespace corvane
