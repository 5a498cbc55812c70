// Panels copied from their cached strips look as the rounded shape drawn directly: fill, header and
// footer bands and the hairline border, short and tall, at any whole-pixel place.
#include "Corvane/Views/Components/CardFrame.h"

#include <QImage>
#include <QPainter>
#include <gtest/gtest.h>

namespace card_frame_tests {

using namespace corvane;

namespace {

QImage drawn(const CardFrameStyle& style, const QRect& rect, bool direct, QPoint shift = {}) {
    QImage image(rect.right() + 20, rect.bottom() + 20, QImage::Format_ARGB32_Premultiplied);
    image.fill(QColor(30, 29, 27));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    p.translate(shift);
    if (direct) CardFrame::paintDirect(p, QRectF(rect.translated(-shift)), style);
    else CardFrame::paint(p, QRectF(rect.translated(-shift)), style);
    return image;
}

int largestDifference(const QImage& a, const QImage& b) {
    int worst = 0;
    for (int y = 0; y < a.height(); ++y)
        for (int x = 0; x < a.width(); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q))});
        }
    return worst;
}

}  // namespace

TEST(CardFrame, StripsLookAsTheShapeDrawnDirectly) {
    const CardFrameStyle tool{.radius = 9, .fill = QColor(60, 58, 55, 190), .border = QColor(90, 88, 84, 178), .borderWidth = 0.6};
    const CardFrameStyle code{.radius = 10,
                              .fill = QColor(40, 39, 37),
                              .border = QColor(90, 88, 84, 90),
                              .borderWidth = 0.5,
                              .headerHeight = 24,
                              .headerFill = QColor(50, 49, 46),
                              .footerHeight = 26,
                              .footerFill = QColor(45, 44, 41)};
    const CardFrameStyle plate{.radius = 12, .fill = QColor(80, 120, 80, 26)};
    for (const CardFrameStyle& style : {tool, code, plate})
        for (const QRect& rect : {QRect(28, 10, 900, 44), QRect(3, 7, 640, 1300), QRect(10, 10, 60, 80)}) {
            QImage image(1, 1, QImage::Format_ARGB32_Premultiplied);
            QPainter p(&image);
            EXPECT_TRUE(CardFrame::drawsFromStrip(p, QRectF(rect), style));
            p.end();
            // A strip blends its translucent layers before they meet the ground: the same colours but
            // for 8-bit rounding.
            EXPECT_LE(largestDifference(drawn(style, rect, false), drawn(style, rect, true)), 6)
                << rect.width() << "x" << rect.height() << " radius " << style.radius;
            // Moved by whole pixels, as a widget in a scrolled list is painted.
            EXPECT_LE(largestDifference(drawn(style, rect, false, {0, 37}), drawn(style, rect, true)), 6);
        }

    // Half-pixel places and scaled painters draw the shape itself.
    QImage image(10, 10, QImage::Format_ARGB32_Premultiplied);
    QPainter p(&image);
    EXPECT_FALSE(CardFrame::drawsFromStrip(p, QRectF(10.5, 10, 300, 40), tool));
    p.scale(2, 2);
    EXPECT_FALSE(CardFrame::drawsFromStrip(p, QRectF(10, 10, 300, 40), tool));
}

}  // namespace card_frame_tests
