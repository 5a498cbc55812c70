// The comparison behind the screenshot baselines: it must pass the same picture and the channel noise
// of another CPU's raster paths, and fail a changed region, a changed size, noise over too many pixels
// and a small patch of changed pixels.
#include <gtest/gtest.h>

#include <QImage>
#include <QPainter>

#include "Support/ShotBaseline.h"

namespace shot_comparison_tests {

using namespace corvane::testing;

namespace {

// A picture with text, strokes and a gradient, like a shot.
QImage picture(QSize size = {400, 300}) {
    QImage img(size, QImage::Format_ARGB32);
    img.fill(QColor(247, 246, 250));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    QLinearGradient g(0, 0, size.width(), 0);
    g.setColorAt(0, QColor(217, 119, 87));
    g.setColorAt(1, QColor(90, 80, 220));
    p.fillRect(QRect(20, 20, size.width() - 40, 40), g);
    p.setPen(QPen(QColor(30, 30, 40), 1.5));
    p.drawEllipse(QRectF(40, 90, 120, 80));
    p.drawText(QRect(180, 100, 200, 40), Qt::AlignLeft, "Claude Code · 3 prompts");
    return img;
}

// Every pixel's channels moved by up to `step`, by a fixed pseudo-random pattern.
QImage noisy(const QImage& in, int step) {
    QImage out = in.convertToFormat(QImage::Format_ARGB32);
    uint32_t seed = 12345;
    auto next = [&] {
        seed = seed * 1664525u + 1013904223u;
        return int(seed >> 24) % (2 * step + 1) - step;
    };
    auto clamp = [](int v) { return std::clamp(v, 0, 255); };
    for (int y = 0; y < out.height(); ++y)
        for (int x = 0; x < out.width(); ++x) {
            const QRgb c = out.pixel(x, y);
            out.setPixel(x, y, qRgb(clamp(qRed(c) + next()), clamp(qGreen(c) + next()), clamp(qBlue(c) + next())));
        }
    return out;
}

}  // namespace

TEST(ShotComparison, SamePicturePassesAndNoiseWithinTheStepPasses) {
    const QImage base = picture();
    const ShotComparison same = compareShots(base, base);
    EXPECT_TRUE(same.matches());
    EXPECT_EQ(same.differing, 0);
    EXPECT_EQ(same.worst, 0);

    const ShotTolerance tolerance;
    const ShotComparison noise = compareShots(base, noisy(base, tolerance.channel));
    EXPECT_TRUE(noise.matches()) << noise.differing;
    EXPECT_EQ(noise.differing, 0);
    EXPECT_GT(noise.worst, 0);
    // A few pixels over the step (an anti-aliased edge rounded the other way) stay within the share.
    QImage edge = base;
    for (int i = 0; i < 8; ++i) edge.setPixel(50 + 7 * i, 200, qRgb(0, 0, 0));
    EXPECT_TRUE(compareShots(base, edge).matches());
}

TEST(ShotComparison, ChangedRegionSizeOrWideNoiseFails) {
    const QImage base = picture();
    // One control in another colour: a 24 x 12 block moved by a step a viewer would see.
    QImage changed = base;
    QPainter(&changed).fillRect(QRect(100, 200, 24, 12), QColor(247, 246, 250).darker(115));
    const ShotComparison region = compareShots(base, changed);
    EXPECT_FALSE(region.matches());
    EXPECT_EQ(region.differing, 24 * 12);
    EXPECT_EQ(region.bounds, QRect(100, 200, 24, 12));

    // A font a point larger changes the text's pixels.
    QImage bigger = base;
    {
        QPainter p(&bigger);
        p.fillRect(QRect(180, 100, 200, 40), QColor(247, 246, 250));
        QFont f = p.font();
        f.setPointSizeF(f.pointSizeF() + 1);
        p.setFont(f);
        p.setPen(QColor(30, 30, 40));
        p.drawText(QRect(180, 100, 200, 40), Qt::AlignLeft, "Claude Code · 3 prompts");
    }
    EXPECT_FALSE(compareShots(base, bigger).matches());

    // One pixel taller or narrower.
    EXPECT_FALSE(compareShots(base, picture({400, 301})).matches());
    EXPECT_FALSE(compareShots(base, picture({399, 300})).sameSize);

    // Noise a step over the tolerance everywhere.
    EXPECT_FALSE(compareShots(base, noisy(base, 3 * ShotTolerance{}.channel)).matches());

    // A small dot in another colour: far below the share of the whole picture, but in one patch.
    QImage dot = base;
    QPainter(&dot).fillRect(QRect(300, 250, 3, 3), QColor(0xFF, 0x90, 0x20));
    const ShotComparison small = compareShots(base, dot);
    EXPECT_LT(small.differing, small.allowed);
    EXPECT_EQ(small.densest, 9);
    EXPECT_FALSE(small.matches());

    // A blank paint.
    QImage blank(base.size(), QImage::Format_ARGB32);
    blank.fill(QColor(247, 246, 250));
    EXPECT_FALSE(compareShots(base, blank).matches());
}

TEST(ShotComparison, ThumbnailsKeepColoursAndBlocks) {
    const QImage base = picture();
    const QImage thumb = shotThumbnail(base, 4);
    EXPECT_EQ(thumb.size(), QSize(100, 75));
    EXPECT_EQ(thumb.format(), QImage::Format_RGB888);  // opaque: no alpha kept
    EXPECT_TRUE(compareShots(thumb, shotThumbnail(noisy(base, ShotTolerance{}.channel), 4)).matches());
    // A control in another colour moves its blocks' averages.
    QImage changed = base;
    QPainter(&changed).fillRect(QRect(20, 20, 360, 40), QColor(0x0A, 0x84, 0xFF));
    EXPECT_FALSE(compareShots(thumb, shotThumbnail(changed, 4)).matches());
    EXPECT_FALSE(compareShots(shotThumbnail(base, 8), shotThumbnail(changed, 8)).matches());
    // Transparency is kept where there is any.
    QImage clear(8, 8, QImage::Format_ARGB32);
    clear.fill(Qt::transparent);
    EXPECT_EQ(shotThumbnail(clear, 4).format(), QImage::Format_ARGB32);
    EXPECT_EQ(qAlpha(shotThumbnail(clear, 4).pixel(0, 0)), 0);
}

TEST(ShotComparison, DiffMarksTheDifferingPixels) {
    const QImage base = picture();
    QImage changed = base;
    changed.setPixel(10, 10, qRgb(0, 0, 0));
    const QImage diff = shotDiff(base, changed);
    EXPECT_EQ(diff.pixel(10, 10), qRgb(255, 0, 0));
    EXPECT_NE(diff.pixel(11, 10), qRgb(255, 0, 0));
}

}  // namespace shot_comparison_tests
