#pragma once
// A card of the Usage screen that is a title row over one painted canvas whose height follows its
// width: the heat map and the punch card. Pointing into the canvas hands the point (in the canvas's
// own coordinates) to `pointAt`; the title row's caption shows a read-out or the card's summary.

#include <QWidget>
#include <optional>
#include <string>

namespace corvane {

class SectionHeader;

class CanvasCard : public QWidget {
public:
    static constexpr double gap = 10;  // between the title row, the canvas and what follows it

    // The pointer at a point of the canvas (none: it left).
    virtual void pointAt(std::optional<QPointF> canvasPos) = 0;
    QRectF canvasRect() const;

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    // `preferredWidth`: the width the size hint is given for.
    CanvasCard(QString title, std::string icon, int preferredWidth, QWidget* parent);
    virtual double canvasHeightFor(double width) const = 0;
    // Room under the canvas (a legend), 0 for none.
    virtual double below() const { return 0; }
    void setCaption(const QString& caption);
    // Places the title row; paintEvent calls it first.
    void placeHeader();

    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    SectionHeader* header_;
    int preferredWidth_;
};

}  // namespace corvane
