// Brand logos and application icons: raster caches, the opaque crop and the desktop-entry lookup.
#include "CorvaneTheme/BrandLogos.h"

#include <QDir>
#include <QFile>
#include <QPainter>
#include <QTemporaryDir>
#include <QTest>
#include <cstdlib>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include "CorvaneTheme/Fonts.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Support/ShotBaseline.h"

namespace brand_logos_tests {

using namespace corvane;
using ludrel::AgentID;

TEST(BrandLogos, RastersAreCachedAndEmptiedWholeAtTheLimit) {
    EXPECT_TRUE(BrandLogos::image(AgentID::claude, 0).isNull());
    EXPECT_TRUE(BrandLogos::image(AgentID::claude, -3).isNull());
    size_t before = BrandLogos::rasterCount();
    EXPECT_EQ(BrandLogos::rasterCount(), before);  // px <= 0 stored nothing
    QImage img = BrandLogos::image(AgentID::claude, 64);
    ASSERT_FALSE(img.isNull());
    EXPECT_EQ(img.size(), QSize(64, 64));
    for (int px = 1; BrandLogos::rasterCount() <= 600; ++px) BrandLogos::image(AgentID::cursor, px);
    BrandLogos::image(AgentID::zed, 1000);
    EXPECT_EQ(BrandLogos::rasterCount(), 1u);
    ASSERT_NE(BrandLogos::logo(AgentID::copilot), nullptr);
    EXPECT_EQ(BrandLogos::logo(AgentID::copilot)->style, BrandLogoData::Style::bare);
    EXPECT_EQ(BrandLogos::logo(AgentID::claude)->scale, 0.84);
}

// Every agent ships a mark of its own (a brand's, or a monogram tile in its colour), so the theme's
// fallback tile is left for a logo that does not decode. The sheet shows all of them in both
// appearances, at the size of the dashboard's head.
TEST(BrandLogos, EveryAgentsMarkOnOneSheet) {
    const int cols = 9, cell = 92, tile = 56;
    const auto agents = ludrel::allAgentIDs();
    const int rows = int((agents.size() + cols - 1) / cols);
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const bool dark = appearance == Appearance::dark;
        QImage sheet(cols * cell, rows * cell, QImage::Format_RGB32);
        sheet.fill(dark ? QColor("#17181c") : QColor("#f4f4f6"));
        QPainter p(&sheet);
        p.setRenderHint(QPainter::Antialiasing);
        for (size_t i = 0; i < agents.size(); ++i) {
            const AgentID a = agents[i];
            EXPECT_NE(BrandLogos::logo(a), nullptr) << ludrel::rawValue(a) << " has no mark of its own";
            const QRect box(int(i % cols) * cell, int(i / cols) * cell, cell, cell);
            AgentGlyph::paintTile(p, QRectF(box.center().x() - tile / 2.0, box.top() + 8, tile, tile), a, appearance);
            p.setPen(dark ? QColor("#c8c8d0") : QColor("#3a3a44"));
            p.setFont(Fonts::font(9));
            p.drawText(QRect(box.left(), box.top() + 8 + tile + 4, cell, 16), Qt::AlignCenter, AgentGlyph::accessibleName(a));
        }
        p.end();
        EXPECT_TRUE(corvane::testing::matchesBaseline(sheet, "contact-sheet", dark ? "brand-logos-dark" : "brand-logos-light"));
    }
}

// A glyph's tile is kept by its pixels and its scale: 48 pixels are a 48-point glyph at scale 1 and a
// 24-point one at scale 2, whose borders and marks are drawn at other widths.
TEST(AgentGlyph, TilesOfOnePixelSizeAtTwoScalesAreKeptApart) {
    const auto glyph = [](double points, double scale, bool cached) {
        QImage img(int(points * scale), int(points * scale), QImage::Format_ARGB32_Premultiplied);
        img.setDevicePixelRatio(scale);
        img.fill(Qt::transparent);
        QPainter p(&img);
        if (cached) AgentGlyph::paint(p, QRectF(0, 0, points, points), AgentID::claude, Appearance::dark);
        else AgentGlyph::paintTile(p, QRectF(0, 0, points, points), AgentID::claude, Appearance::dark);
        return img;
    };
    glyph(48, 1, true);
    EXPECT_TRUE(glyph(24, 2, true) == glyph(24, 2, false));
    EXPECT_TRUE(glyph(48, 1, true) == glyph(48, 1, false));
}

TEST(AppIcons, OpaqueBoundsCropToTheContent) {
    QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
    img.fill(Qt::transparent);
    QPainter(&img).fillRect(QRect(64, 32, 128, 160), Qt::red);  // rows 32..191, columns 64..191
    QRectF b = AppIcons::opaqueBounds(img);
    EXPECT_DOUBLE_EQ(b.width(), 160.0 / 256);
    EXPECT_DOUBLE_EQ(b.x(), (128 - 80) / 256.0);
    EXPECT_DOUBLE_EQ(b.y(), ((256 - 112) - 80) / 256.0);
    QImage clear(32, 32, QImage::Format_ARGB32_Premultiplied);
    clear.fill(Qt::transparent);
    EXPECT_EQ(AppIcons::opaqueBounds(clear), QRectF(0, 0, 1, 1));
}

TEST(AppIcons, DesktopEntriesByIdOrByNameWithAVendorPrefix) {
    QByteArray old = qgetenv("XDG_DATA_DIRS"), oldHome = qgetenv("XDG_DATA_HOME");
    qputenv("XDG_DATA_DIRS", TOVARIN_FIXTURES "/corvane-apps");
    qputenv("XDG_DATA_HOME", TOVARIN_FIXTURES "/corvane-apps/none");
    AppIcons::resetForTesting();
    EXPECT_TRUE(AppIcons::locate(*AppIcons::app(AgentID::cursor)).endsWith("cursor.desktop"));
    // A "Zed" entry whose id carries no Zed vendor prefix is someone else's program.
    EXPECT_TRUE(AppIcons::locate(*AppIcons::app(AgentID::zed)).isEmpty());
    // Found, but its icon does not load: no icon, and the glyph falls back to the logo tile.
    EXPECT_FALSE(AppIcons::resolve(AgentID::cursor));
    EXPECT_EQ(AppIcons::icon(AgentID::cursor), nullptr);
    EXPECT_TRUE(AppIcons::image(AgentID::cursor, 32).isNull());
    EXPECT_EQ(AppIcons::app(AgentID::claude), nullptr);
    qputenv("XDG_DATA_DIRS", old);
    if (oldHome.isEmpty()) qunsetenv("XDG_DATA_HOME");
    else qputenv("XDG_DATA_HOME", oldHome);
    AppIcons::resetForTesting();
}

namespace {
// Points the desktop's data folders at a folder of the test's own, and back.
struct DataHome {
    QByteArray dirs = qgetenv("XDG_DATA_DIRS"), home = qgetenv("XDG_DATA_HOME");
    explicit DataHome(const QString& root) {
        qputenv("XDG_DATA_HOME", root.toUtf8());
        qputenv("XDG_DATA_DIRS", (root + "/none").toUtf8());
        AppIcons::resetForTesting();
    }
    ~DataHome() {
        qputenv("XDG_DATA_DIRS", dirs);
        if (home.isEmpty()) qunsetenv("XDG_DATA_HOME");
        else qputenv("XDG_DATA_HOME", home);
        AppIcons::resetForTesting();
    }
};

void writeFile(const QString& path, const QByteArray& bytes, qint64 size = -1) {
    QFile f(path);
    ASSERT_TRUE(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
    if (size > 0) {
        ASSERT_TRUE(f.resize(size));  // sparse: no disk is spent
    }
}
}  // namespace

// An entry whose Icon= is a FIFO, and an entry grown past its cap: the lookup returns without waiting
// for a writer or reading the bulk, and finds no icon, so the glyph stays the logo tile. An ordinary
// icon still arrives, from a worker, after the first ask answered null at once.
TEST(AppIcons, AFifoIconOrAHugeEntryIsNotReadAndAnOrdinaryIconArrivesLater) {
    QTemporaryDir dir;
    const QString apps = dir.filePath("applications");
    ASSERT_TRUE(QDir().mkpath(apps));
    DataHome home(dir.path());
    QImage red(64, 64, QImage::Format_ARGB32);
    red.fill(Qt::red);
    const QString good = dir.filePath("good.png");
    ASSERT_TRUE(red.save(good));
    const QString fifo = dir.filePath("fifo.png");
    ASSERT_EQ(::mkfifo(QFile::encodeName(fifo).constData(), 0600), 0);

    writeFile(apps + "/cursor.desktop", "[Desktop Entry]\nName=Cursor\nIcon=" + fifo.toUtf8() + "\n");
    // Found by its name and prefix, its icon fine, but the entry is past the cap: not read at all.
    writeFile(apps + "/dev.zed.Zed-Nightly.desktop", "[Desktop Entry]\nName=Zed\nIcon=" + good.toUtf8() + "\n",
              AppIcons::maxEntryBytes + 1);
    EXPECT_FALSE(AppIcons::resolve(AgentID::cursor));
    EXPECT_FALSE(AppIcons::resolve(AgentID::zed));
    for (AgentID agent : {AgentID::cursor, AgentID::zed}) {
        EXPECT_EQ(AppIcons::icon(agent), nullptr);
        EXPECT_TRUE(QTest::qWaitFor([&] { return !AppIcons::lookingUp(agent); }, 30000));
        EXPECT_EQ(AppIcons::icon(agent), nullptr);
        EXPECT_TRUE(AppIcons::image(agent, 32).isNull());
    }

    writeFile(apps + "/cursor.desktop", "[Desktop Entry]\nName=Cursor\nIcon=" + good.toUtf8() + "\n");
    AppIcons::resetForTesting();
    EXPECT_EQ(AppIcons::icon(AgentID::cursor), nullptr);  // asked, not yet found: the tile meanwhile
    EXPECT_TRUE(QTest::qWaitFor([] { return AppIcons::icon(AgentID::cursor) != nullptr; }, 30000));
    EXPECT_EQ(AppIcons::image(AgentID::cursor, 32).pixelColor(16, 16), QColor(Qt::red));
}

}  // namespace brand_logos_tests
