/*
 * Lays one content widget out inside a margin and paints a glass card behind it, with the theme
 * and appearance looked up at each paint.
 */
#include "Corvane/Views/Components/Surface.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

Surface::Surface(QWidget* content, double padding, double radius, QWidget* parent)
    : QWidget(parent), padding_(padding), radius_(radius) {
    auto* layout = new QVBoxLayout(this);
    // Layout margins are whole numbers, so a fractional padding is rounded: 13.5 gives 14 on all
    // four sides.
    int m = int(std::lround(padding));
    layout->setContentsMargins(m, m, m, m);
    if (content) layout->addWidget(content);
}

void Surface::paintEvent(QPaintEvent*) {
    QPainter p(this);
    GlassCard::paint(p, QRectF(rect()), themeOf(this), appearanceOf(this), {radius_, false, false, true});
}

}  // namespace corvane
