// The picture cache behind chips, action buttons, text lines, bars and dots: a picture drawn from the
// cache has the pixels of its parts painted in place, wherever the box falls on the pixel grid and at
// any display scale, and the cases a composed picture would get wrong are painted directly.
#include <gtest/gtest.h>

#include <QFontMetricsF>
#include <QImage>
#include <QPainter>
#include <QPicture>
#include <QStaticText>
#include <cmath>

#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SpriteCache.h"

namespace sprite_cache_tests {

using namespace corvane;

namespace {

struct IntHash {
    size_t operator()(int v) const { return std::hash<int>{}(v); }
};

// A box's content with the parts that go wrong when a picture is misplaced: an antialiased rounded
// fill, text, and a mark placed by rounding in the caller's coordinates.
void content(QPainter& p, const QRectF& box) {
    p.setRenderHint(QPainter::Antialiasing);
    Paint::fillRounded(p, box.adjusted(1, 1, -1, -1), 6, QColor(40, 120, 200, 150));
    p.setPen(QColor(250, 250, 250));
    p.setFont(Fonts::font(11, Weight::medium));
    p.drawText(QPointF(box.left() + 5, box.top() + 15), QStringLiteral("3h 12m"));
    p.fillRect(QRectF(std::round(box.left() + 40.6), std::round(box.top() + 3.5), 3, 3), QColor(220, 60, 60));
}

QImage canvas(double scale) {
    QImage img(int(200 * scale), int(120 * scale), QImage::Format_ARGB32_Premultiplied);
    img.setDevicePixelRatio(scale);
    img.fill(QColor(235, 232, 228));
    return img;
}

// The largest step of any channel between two pictures of one size.
int largestStep(const QImage& a, const QImage& b) {
    EXPECT_EQ(a.size(), b.size());
    int worst = 0;
    for (int y = 0; y < std::min(a.height(), b.height()); ++y)
        for (int x = 0; x < std::min(a.width(), b.width()); ++x) {
            const QRgb p = a.pixel(x, y), q = b.pixel(x, y);
            worst = std::max({worst, std::abs(qRed(p) - qRed(q)), std::abs(qGreen(p) - qGreen(q)), std::abs(qBlue(p) - qBlue(q)),
                              std::abs(qAlpha(p) - qAlpha(q))});
        }
    return worst;
}

}  // namespace

TEST(SpriteCache, DrawsWhatItsPartsDrawAtAnyPlaceAndScale) {
    struct Case {
        double scale;
        QPointF first, second;  // the first box stores the picture; the second is drawn from it where the key allows
        QPointF translate;
        size_t pictures;
    };
    const Case cases[] = {
        {1, {10, 20}, {110, 60}, {}, 1},
        {1, {10.5, 20.25}, {73.5, 61.25}, {}, 1},          // the same offsets within a pixel
        {1, {10.5, 20.25}, {73.25, 61.5}, {}, 2},          // other offsets: another picture
        {1, {3.3, 7.7}, {90.3, 50.7}, {0.5, 0.25}, 1},     // under a translated painter
        {2, {10, 20}, {110.5, 60.5}, {}, 2},               // whole pixels apart but not whole points
        {2, {10.25, 20.75}, {60.25, 41.75}, {}, 1},
        {1.5, {10, 20}, {111, 61}, {}, 2},                 // a point is not a whole number of pixels
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "scale " << c.scale << " at " << c.first.x() << "," << c.first.y() << " then "
                                        << c.second.x() << "," << c.second.y());
        SpriteCache<int, IntHash> cache(1 << 20);
        QImage cached = canvas(c.scale), direct = canvas(c.scale);
        {
            QPainter p(&cached);
            p.translate(c.translate);
            for (QPointF at : {c.first, c.second}) {
                const QRectF box(at, QSizeF(60, 22));
                cache.draw(p, box, 7, [&](QPainter& q) { content(q, box); });
            }
        }
        {
            QPainter p(&direct);
            p.translate(c.translate);
            for (QPointF at : {c.first, c.second}) content(p, QRectF(at, QSizeF(60, 22)));
        }
        EXPECT_EQ(cache.size(), c.pictures);
        EXPECT_LE(largestStep(cached, direct), 2);
    }
}

TEST(SpriteCache, PaintsDirectlyWhereAComposedPictureWouldDiffer) {
    const QRectF box(20, 30, 60, 22);
    struct Case {
        const char* name;
        std::function<void(QPainter&)> setUp;
    };
    const Case cases[] = {
        {"faded", [](QPainter& p) { p.setOpacity(0.5); }},
        {"rotated", [](QPainter& p) { p.rotate(8); }},
        {"scaled", [](QPainter& p) { p.scale(1.5, 1.5); }},
        {"another composition", [](QPainter& p) { p.setCompositionMode(QPainter::CompositionMode_Multiply); }},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        SpriteCache<int, IntHash> cache(1 << 20);
        QImage cached = canvas(1), direct = canvas(1);
        {
            QPainter p(&cached);
            c.setUp(p);
            cache.draw(p, box, 1, [&](QPainter& q) { content(q, box); });
        }
        {
            QPainter p(&direct);
            c.setUp(p);
            content(p, box);
        }
        EXPECT_EQ(cache.size(), 0u);
        EXPECT_EQ(cached, direct);
    }

    // Into a recorded picture the parts go as they are: text stays text.
    SpriteCache<int, IntHash> cache(1 << 20);
    QPicture recorded;
    {
        QPainter p(&recorded);
        cache.draw(p, box, 1, [&](QPainter& q) { content(q, box); });
    }
    EXPECT_EQ(cache.size(), 0u);
}

TEST(SpriteCache, EmptiesWholeWhenANewPicturePassesItsBytes) {
    // Two pictures of 40 x 20 pixels fit; a third empties the cache and is the only one kept.
    SpriteCache<int, IntHash> cache(2 * 40 * 20 * 4);
    QImage img = canvas(1);
    QPainter p(&img);
    int painted = 0;
    auto draw = [&](int key) { cache.draw(p, QRectF(0, 0, 40, 20), key, [&](QPainter&) { ++painted; }); };
    draw(1);
    draw(2);
    draw(1);  // from the cache
    EXPECT_EQ(cache.size(), 2u);
    EXPECT_EQ(painted, 2);
    draw(3);
    EXPECT_EQ(cache.size(), 1u);
    draw(1);
    EXPECT_EQ(painted, 4);
}

// Cached pictures with room for a shadow blit only their painted part; that must look like the whole.
TEST(PaintedPart, BoundsHoldEveryPaintedPixelAndThePartDrawsAsTheWhole) {
    struct Case {
        const char* name;
        QRect paint;  // an empty rectangle paints nothing
        QRect bounds;
    };
    const Case cases[] = {
        {"nothing", QRect(), QRect()},
        {"one corner pixel", QRect(0, 0, 1, 1), QRect(0, 0, 1, 1)},
        {"the far corner", QRect(39, 29, 1, 1), QRect(39, 29, 1, 1)},
        {"a block inside", QRect(5, 7, 20, 10), QRect(5, 7, 20, 10)},
        {"everything", QRect(0, 0, 40, 30), QRect(0, 0, 40, 30)},
        {"a column", QRect(17, 0, 1, 30), QRect(17, 0, 1, 30)},
        {"the last column", QRect(39, 3, 1, 20), QRect(39, 3, 1, 20)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        if (!c.paint.isEmpty()) QPainter(&picture).fillRect(c.paint, QColor(30, 90, 160, 120));
        EXPECT_EQ(Paint::paintedBounds(picture), c.bounds);
    }
    // The left side set by rows below the top and the right by rows above the bottom, with clear rows
    // between: the bounds of both blocks.
    {
        QImage picture(40, 30, QImage::Format_ARGB32_Premultiplied);
        picture.fill(Qt::transparent);
        QPainter p(&picture);
        p.fillRect(QRect(20, 2, 15, 3), QColor(30, 90, 160, 120));
        p.fillRect(QRect(4, 20, 6, 5), QColor(30, 90, 160, 1));
        p.end();
        EXPECT_EQ(Paint::paintedBounds(picture), QRect(QPoint(4, 2), QPoint(34, 24)));
    }

    // A soft shape drawn whole and drawn by its part, at a fraction of a pixel and at twice the scale.
    for (double scale : {1.0, 2.0}) {
        QImage picture(int(60 * scale), int(40 * scale), QImage::Format_ARGB32_Premultiplied);
        picture.setDevicePixelRatio(scale);
        picture.fill(Qt::transparent);
        {
            QPainter p(&picture);
            p.setRenderHint(QPainter::Antialiasing);
            p.setBrush(QColor(200, 80, 40, 160));
            p.setPen(Qt::NoPen);
            p.drawEllipse(QRectF(12.5, 9.25, 30, 18));
        }
        const QRect used = Paint::paintedBounds(picture);
        ASSERT_FALSE(used.isEmpty());
        EXPECT_LT(used.width() * used.height(), picture.width() * picture.height());
        for (bool smooth : {false, true}) {
            SCOPED_TRACE(testing::Message() << "scale " << scale << (smooth ? ", smooth" : ""));
            QImage whole = canvas(scale), part = canvas(scale);
            for (QImage* img : {&whole, &part}) {
                QPainter p(img);
                p.setRenderHint(QPainter::SmoothPixmapTransform, smooth);
                if (img == &whole) p.drawImage(QPointF(20.5, 30.25), picture);
                else Paint::drawPainted(p, QPointF(20.5, 30.25), picture, used);
            }
            EXPECT_EQ(largestStep(whole, part), 0);
        }
    }
}

// A shadow blurred at the shape's shortest length and stretched is, pixel for pixel, the shape
// blurred whole: cards, capsules (the radius half the height), shapes too short to shorten, fractional
// sizes and display scales, and blurs whose reach passes the corners.
TEST(ShadowPicture, StretchedFromAShortenedShapeIsTheWholeShapeBlurred) {
    struct Case {
        QSizeF size;
        double radius, blur, scale;
    };
    const Case cases[] = {{{300, 150}, 16, 8, 1},    {{300, 150}, 16, 14, 2},  {{299.5, 147.25}, 12, 8, 1.25},
                          {{420, 36}, 18, 12, 1},    {{60, 40}, 10, 14, 1},    {{640, 480}, 22, 30, 1.5},
                          {{200, 200}, 0, 4, 1},     {{33, 700}, 16, 8, 2}};
    for (const Case& c : cases) {
        SCOPED_TRACE(QString("%1 x %2, radius %3, blur %4, scale %5")
                         .arg(c.size.width()).arg(c.size.height()).arg(c.radius).arg(c.blur).arg(c.scale).toStdString());
        const QImage whole = Paint::shadowPicture(c.size, c.radius, c.blur, c.scale, true);
        const QImage stretched = Paint::shadowPicture(c.size, c.radius, c.blur, c.scale);
        ASSERT_EQ(stretched.size(), whole.size());
        EXPECT_EQ(stretched.devicePixelRatio(), c.scale);
        int differing = 0;
        for (int y = 0; y < whole.height(); ++y)
            for (int x = 0; x < whole.width(); ++x) differing += whole.pixel(x, y) != stretched.pixel(x, y);
        EXPECT_EQ(differing, 0);
        // The shadow is there: dark under the middle of the shape, clear at the picture's edge.
        EXPECT_GT(qAlpha(whole.pixel(whole.width() / 2, whole.height() / 2)), 200);
        EXPECT_EQ(qAlpha(whole.pixel(0, 0)), 0);
    }
}

}  // namespace sprite_cache_tests
