#pragma once
// A card of the Usage screen that is a title row over one painted canvas whose height follows its
// width: the heat map and the punch card. Pointing into the canvas hands the point (in the canvas's
// own coordinates) to `pointAt`, which moves the card's pointed-at cell with `moveHover`; the title
// row's caption shows the card's `caption` (a read-out of that cell, or its summary).

#include <QWidget>
#include <optional>
#include <string>
#include <utility>

#include "CorvaneTheme/Appearance.h"

namespace corvane {

class SectionHeader;
class AgentTheme;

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
    // The title row's caption as things stand.
    virtual QString caption() const = 0;
    // Draws the canvas (and what lies below it) with the painter set up for the whole card.
    virtual void paintCanvas(QPainter& p, const QRectF& canvas, const AgentTheme& theme, Appearance appearance) = 0;
    // Shows the caption anew.
    void syncHeader();
    // Makes `next` the pointed-at cell; a change shows the caption anew and repaints.
    template <class Cell>
    void moveHover(std::optional<Cell>& hover, std::optional<Cell> next) {
        if (next == hover) return;
        hover = std::move(next);
        syncHeader();
        update();
    }

    void paintEvent(QPaintEvent*) final;
    void mouseMoveEvent(QMouseEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    SectionHeader* header_;
    int preferredWidth_;
};

}  // namespace corvane
