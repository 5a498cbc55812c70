#pragma once

#include <QPointer>
#include <QWidget>

namespace corvane {

// A frame drawing the card surface behind one content widget (sheets: radius 22; what's new: 18).
class OverlayCardFrame final : public QWidget {
    Q_OBJECT
public:
    enum class Style { card, popover };
    OverlayCardFrame(QWidget* content, double radius, Style style, QWidget* parent = nullptr);
    QWidget* content() const { return content_; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QPointer<QWidget> content_;
    double radius_;
    Style style_;
};

}  // namespace corvane
