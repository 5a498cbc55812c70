/*
 * Turns an agent id into a painted mark. A paint first asks for the icon of the installed desktop
 * application, which a worker finds through desktop entries and icon folders and hands back
 * through the main event loop; until then, or when there is none, it draws a tile with the agent's
 * logo or, without a logo, its theme's symbol. Results are kept at three levels: decoded sources,
 * rasters per agent and pixel size, and finished tiles. Glyph painting holds one lock over these
 * shared maps, and the worker itself touches none of them.
 */
#include "CorvaneTheme/BrandLogos.h"

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Symbols.h"
#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Model/AgentTraits.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/SystemFolders.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QHash>
#include <QPainter>
#include <QPainterPath>
#include <QSettings>
#include <QStandardPaths>
#include <QThreadPool>
#include <QWidget>
#include <QSvgRenderer>
#include <array>
#include <cmath>
#include <map>
#include <mutex>
#include <set>
#include <optional>

namespace corvane {

using ludrel::AgentID;

namespace {
// Halves round away from zero: 22.5 becomes 23.
int roundPx(double x) { return int(std::lround(x)); }
}  // namespace

// ---- logo data -------------------------------------------------------------------------------------

namespace {
BrandLogoData::Style styleOf(ludrel::AgentLook::LogoStyle style) {
    using S = BrandLogoData::Style;
    switch (style) {
        case ludrel::AgentLook::LogoStyle::tinted: return S::tinted;
        case ludrel::AgentLook::LogoStyle::fill: return S::fill;
        case ludrel::AgentLook::LogoStyle::plate: return S::plate;
        case ludrel::AgentLook::LogoStyle::bare: return S::bare;
        case ludrel::AgentLook::LogoStyle::glass: break;
    }
    // Reached for glass, and for a value outside the listed styles.
    return S::glass;
}
}  // namespace

// The table is built on the first call and indexed by agent id. The pointer goes into static
// storage, so it stays good for the whole process; null means an id past the table or an agent
// whose look names no logo.
const BrandLogoData::Entry* BrandLogoData::entry(AgentID agent) {
    static const auto entries = [] {
        std::array<std::optional<Entry>, ludrel::agentCount> out;
        for (AgentID a : ludrel::allAgentIDs()) {
            const ludrel::AgentLook& look = ludrel::agentTraits(a).look;
            if (!look.logo.empty())
                out[size_t(a)] = Entry{styleOf(look.logoStyle), look.logoScale,
                                       ":/logos/" + QString::fromStdString(look.logo) + ".svg"};
        }
        return out;
    }();
    const auto i = size_t(agent);
    return i < entries.size() && entries[i] ? &*entries[i] : nullptr;
}

// ---- logos -----------------------------------------------------------------------------------------

namespace {
// Held while a glyph is painted, which may happen on several threads at once (the cards of one frame):
// the maps here, and each logo's renderer, are used by one at a time.
std::recursive_mutex& glyphLock() {
    static std::recursive_mutex m;
    return m;
}
// No key means the logo was never asked for; a key with an empty optional means decoding was tried
// and gave nothing.
std::map<int, std::optional<BrandLogos::Logo>>& decodedLogos() {
    static std::map<int, std::optional<BrandLogos::Logo>> m;
    return m;
}
QHash<quint64, QImage>& logoRasters() {
    static QHash<quint64, QImage> m;
    return m;
}
// The agent sits in the upper 32 bits and the pixel size in the lower 32, so agent 3 at 40 px
// cannot share a key with agent 40 at 3 px.
quint64 rasterKey(AgentID a, int px) { return (quint64(a) << 32) | quint32(px); }

// QImage comes back null for a size of 0 or when its memory cannot be had, and callers test for
// that. The fill matters because a fresh image holds uninitialised pixels that would show around
// the mark.
QImage newBitmap(int px) {
    QImage img(px, px, QImage::Format_ARGB32_Premultiplied);
    if (!img.isNull()) img.fill(Qt::transparent);
    return img;
}
}  // namespace

// Map nodes do not move when other agents are added, so a returned pointer outlives later calls. A
// missing or invalid SVG is stored as an empty optional, which keeps the file from being read
// again at every paint.
const BrandLogos::Logo* BrandLogos::logo(AgentID agent) {
    auto& decoded = decodedLogos();
    auto it = decoded.find(int(agent));
    if (it == decoded.end()) {
        std::optional<Logo> result;
        Fonts::loadBundled();  // registers the resources
        if (const auto* e = BrandLogoData::entry(agent)) {
            QFile f(e->resource);
            if (f.open(QIODevice::ReadOnly)) {
                auto renderer = std::make_shared<QSvgRenderer>(f.readAll());
                if (renderer->isValid()) result = Logo{e->style, e->scale, renderer};
            }
        }
        it = decoded.emplace(int(agent), std::move(result)).first;
    }
    return it->second ? &*it->second : nullptr;
}

QImage BrandLogos::image(AgentID agent, int px) {
    auto& rasters = logoRasters();
    // Looking up before the size check is harmless: nothing is ever stored for a size of 0 or
    // less.
    if (auto it = rasters.find(rasterKey(agent, px)); it != rasters.end()) return *it;
    if (px <= 0) return {};
    const Logo* l = logo(agent);
    if (!l) return {};
    QImage img = newBitmap(px);
    if (img.isNull()) return {};
    QSizeF size = l->image->viewBoxF().size();
    // Scales the longer side to px. A 48 x 24 view box at 32 px gets s = 0.667 and is drawn 32 x
    // 16, with 8 empty pixels above and below. The 1.0 in the list keeps an empty view box from
    // dividing by zero.
    double s = px / std::max({size.width(), size.height(), 1.0});
    QSizeF drawn(size.width() * s, size.height() * s);
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        l->image->render(&p, QRectF(QPointF((px - drawn.width()) / 2, (px - drawn.height()) / 2), drawn));
    }
    // Emptied before the insert, so the image just made is always kept.
    if (rasters.size() > 600) rasters.clear();
    rasters.insert(rasterKey(agent, px), img);
    return img;
}

size_t BrandLogos::rasterCount() { return size_t(logoRasters().size()); }

// ---- application icons -------------------------------------------------------------------------------

namespace {
// As with the logos, a missing key means not looked up yet and an empty optional means looked up
// and not found. Only the second stops further lookups.
std::map<int, std::optional<AppIcons::Icon>>& resolvedIcons() {
    static std::map<int, std::optional<AppIcons::Icon>> m;
    return m;
}
// The agents whose lookup runs, and the generation that a reset moves on so a late answer is dropped.
std::set<int>& pendingIcons() {
    static std::set<int> s;
    return s;
}
int& iconGeneration() {
    static int g = 0;
    return g;
}
QHash<quint64, QImage>& iconRasters() {
    static QHash<quint64, QImage> m;
    return m;
}

// Whole-file reads of other programs' entries and icons: regular files only, opened without blocking
// (a FIFO named like an icon must not hold the lookup) and capped.
std::optional<QByteArray> readCapped(const QString& path, int64_t cap) {
    std::string bytes;
    // A true result from readWhole is the failure case.
    if (ludrel::FS::readWhole(QFile::encodeName(path).toStdString(), bytes, cap)) return std::nullopt;
    return QByteArray(bytes.data(), qsizetype(bytes.size()));
}

// The order counts: locate takes the first folder that has an entry, and loadIcon keeps the
// earlier of two icons of equal width.
QStringList dataDirs() {
    QStringList dirs;
    for (const std::string& d : ludrel::AppIdentity::dataDirectories()) dirs << QString::fromStdString(d);
    dirs << QString::fromStdString(ludrel::AppIdentity::supportBase()) + "/flatpak/exports/share";
    for (const std::string& shared : ludrel::SystemFolders::current().desktopData) dirs << QString::fromStdString(shared);
    return dirs;
}

QStringList applicationDirs() {
    QStringList out;
    for (const QString& d : dataDirs()) out << d + "/applications";
    for (const std::string& entries : ludrel::SystemFolders::current().desktopEntries)
        out << QString::fromStdString(entries);
    return out;
}

struct DesktopEntry {
    QString name, icon;
};

// An entry without the two keys comes back with empty strings; nullopt is only for a file that
// could not be read. Where a key is repeated, the last one wins.
std::optional<DesktopEntry> readEntry(const QString& path) {
    const auto bytes = readCapped(path, AppIcons::maxEntryBytes);
    if (!bytes) return std::nullopt;
    DesktopEntry e;
    bool inMain = false;
    for (const QByteArray& raw : bytes->split('\n')) {
        QString line = QString::fromUtf8(raw).trimmed();
        if (line.startsWith('[')) {
            // Later groups, such as those for an entry's extra actions, carry Name= and Icon=
            // lines of their own, which must not replace the application's. Translated keys like
            // Name[de]= do not match the prefixes below either.
            inMain = line == "[Desktop Entry]";
            continue;
        }
        if (!inMain) continue;
        if (line.startsWith("Name=")) e.name = line.mid(5).trimmed();
        else if (line.startsWith("Icon=")) e.icon = line.mid(5).trimmed();
    }
    return e;
}

QImage loadImageFile(const QString& path) {
    const auto bytes = readCapped(path, AppIcons::maxIconBytes);
    if (!bytes) return {};
    if (path.endsWith(".svg", Qt::CaseInsensitive) || path.endsWith(".svgz", Qt::CaseInsensitive)) {
        QSvgRenderer r(*bytes);
        if (!r.isValid()) return {};
        // An SVG has no pixel size of its own here, so it is drawn at 256 x 256 and counts as 256
        // wide when loadIcon compares candidates: it beats a 128 px PNG and loses to a 512 px one.
        QImage img(256, 256, QImage::Format_ARGB32_Premultiplied);
        img.fill(Qt::transparent);
        QPainter p(&img);
        r.render(&p);
        return img;
    }
    return QImage::fromData(*bytes);
}

// The largest icon of that name in the icon themes' hicolor folders or pixmaps.
QImage loadIcon(const QString& icon) {
    if (icon.isEmpty()) return {};
    // An Icon= value may be a full path, which is then the only candidate.
    if (QFileInfo(icon).isAbsolute()) return loadImageFile(icon);
    QImage best;
    for (const QString& d : dataDirs()) {
        QDir hicolor(d + "/icons/hicolor");
        for (const QString& size : hicolor.entryList(QDir::Dirs | QDir::NoDotAndDotDot)) {
            for (const char* ext : {".png", ".svg"}) {
                QString path = hicolor.filePath(size + "/apps/" + icon + ext);
                if (!QFileInfo::exists(path)) continue;
                QImage img = loadImageFile(path);
                // A file that does not decode has width 0 and so never replaces anything. The
                // strict comparison keeps the first of equals.
                if (img.width() > best.width()) best = img;
            }
        }
        for (const char* ext : {".png", ".svg"}) {
            QString path = d + "/pixmaps/" + icon + ext;
            // Pixmaps serve only while no themed icon has been found; a later folder's hicolor
            // icon can still replace one if it is wider.
            if (best.isNull() && QFileInfo::exists(path)) best = loadImageFile(path);
        }
    }
    return best;
}
}  // namespace

// Null for an agent whose look gives neither entry ids nor names. Such an agent never starts a
// lookup.
const AppIcons::App* AppIcons::app(AgentID agent) {
    static const auto apps = [] {
        auto list = [](const std::vector<std::string>& texts) {
            QStringList out;
            for (const auto& t : texts) out << QString::fromStdString(t);
            return out;
        };
        std::array<std::optional<App>, ludrel::agentCount> out;
        for (AgentID a : ludrel::allAgentIDs()) {
            const ludrel::AgentLook& look = ludrel::agentTraits(a).look;
            if (!look.desktopIDs.empty() || !look.appNames.empty())
                out[size_t(a)] = App{list(look.desktopIDs), list(look.appNames), list(look.vendorPrefixes)};
        }
        return out;
    }();
    const auto i = size_t(agent);
    return i < apps.size() && apps[i] ? &*apps[i] : nullptr;
}

// Two passes. The first tries each known id in every folder before going on to the next id, so the
// order of ids outranks the order of folders. Only when no id exists are all entries opened and
// compared by name.
QString AppIcons::locate(const App& app) {
    const QStringList dirs = applicationDirs();
    for (const QString& id : app.desktopIDs)
        for (const QString& d : dirs)
            if (QFileInfo::exists(d + "/" + id)) return d + "/" + id;
    for (const QString& d : dirs) {
        for (const QFileInfo& fi : QDir(d).entryInfoList({"*.desktop"}, QDir::Files, QDir::Name)) {
            auto e = readEntry(fi.filePath());
            // The name has to match exactly, case included.
            if (!e || !app.names.contains(e->name)) continue;
            QString id = fi.fileName();
            // A matching name alone is not enough, since unrelated programs can share one. With an
            // empty prefix list this pass accepts nothing.
            for (const QString& prefix : app.vendorPrefixes)
                if (id.startsWith(prefix)) return fi.filePath();
        }
    }
    return {};
}

// Finds the smallest square, centred on the opaque content, that covers it, in units of the
// image's side. With columns 64 to 191 and rows 32 to 159 opaque, the side is 128 and the centre
// lies at 128 from the left and 160 from the bottom, which gives x 0.25, y 0.375 and a width and
// height of 0.5.
QRectF AppIcons::opaqueBounds(const QImage& image) {
    if (image.isNull()) return {0, 0, 1, 1};
    QImage bmp(256, 256, QImage::Format_ARGB32_Premultiplied);
    bmp.fill(Qt::transparent);
    {
        QPainter p(&bmp);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(0, 0, 256, 256), image);
    }
    int minC = 256, maxC = -1, minR = 256, maxR = -1;
    for (int y = 0; y < 256; ++y) {
        const auto* line = reinterpret_cast<const QRgb*>(bmp.constScanLine(y));
        for (int x = 0; x < 256; ++x) {
            if (qAlpha(line[x]) > 128) {
                minC = std::min(minC, x);
                maxC = std::max(maxC, x);
                minR = std::min(minR, y);
                maxR = std::max(maxR, y);
            }
        }
    }
    if (maxC < 0) return {0, 0, 1, 1};
    // The bounds are inclusive, so the + 1 turns a difference of indices into a count of pixels.
    double side = std::max(maxC - minC, maxR - minR) + 1;
    double cx = (minC + maxC + 1) / 2.0;
    double cy = 256 - (minR + maxR + 1) / 2.0;
    return {(cx - side / 2) / 256, (cy - side / 2) / 256, side / 256, side / 256};
}

// Goes from entry file to icon name to image, and gives up at the first step that yields nothing.
// It uses no cache, which is what lets a worker run it without the lock.
std::optional<AppIcons::Icon> AppIcons::resolve(AgentID agent) {
    const App* a = app(agent);
    if (!a) return std::nullopt;
    const QString path = locate(*a);
    if (path.isEmpty()) return std::nullopt;
    const auto entry = readEntry(path);
    QImage img = entry ? loadIcon(entry->icon) : QImage();
    if (img.isNull()) return std::nullopt;
    return Icon{img, opaqueBounds(img)};
}

const AppIcons::Icon* AppIcons::icon(AgentID agent) {
    auto& resolved = resolvedIcons();
    if (auto it = resolved.find(int(agent)); it != resolved.end()) return it->second ? &*it->second : nullptr;
    // Without an application object there is no main loop to hand the answer back to.
    if (!qApp) return nullptr;
    // The insert both tests and marks: while a lookup runs, the agent is already in the set and
    // later asks return null without starting another.
    if (!app(agent) || !pendingIcons().insert(int(agent)).second) return nullptr;
    // Copied into the job and compared on return. If a reset moves the counter from 0 to 1 while a
    // lookup runs, its answer still carries 0 and is dropped, leaving the cleared maps alone.
    const int generation = iconGeneration();
    QThreadPool::globalInstance()->start([agent, generation] {
        auto found = std::make_shared<std::optional<Icon>>(resolve(agent));
        // The queued call runs on the application object's thread, so the maps are not written
        // from the worker.
        QMetaObject::invokeMethod(qApp, [agent, generation, found] {
            if (generation != iconGeneration()) return;
            {
                std::lock_guard<std::recursive_mutex> lock(glyphLock());
                pendingIcons().erase(int(agent));
                // An empty answer is stored too, so an application that is not installed is not
                // searched for at every paint.
                resolvedIcons()[int(agent)] = std::move(*found);
            }
            if (!resolvedIcons()[int(agent)]) return;
            // The glyphs painted the logo tile meanwhile: every window paints again with the icon.
            for (QWidget* w : QApplication::topLevelWidgets()) w->update();
        }, Qt::QueuedConnection);
    });
    return nullptr;
}

// True from the first ask until the main thread has taken the answer in, not merely until the
// worker is done.
bool AppIcons::lookingUp(AgentID agent) { return pendingIcons().count(int(agent)) > 0; }

QImage AppIcons::image(AgentID agent, int px) {
    auto& rasters = iconRasters();
    if (auto it = rasters.find(rasterKey(agent, px)); it != rasters.end()) return *it;
    if (px <= 0) return {};
    const Icon* ic = icon(agent);
    // The null image is not cached here, so a later paint asks again and picks the icon up once it
    // has arrived.
    if (!ic) return {};
    QImage img = newBitmap(px);
    if (img.isNull()) return {};
    // The side of the whole icon, chosen so that its opaque square comes out px wide. With the
    // bounds x 0.25, y 0.375 and side 0.5, 32 px gives s = 64; the icon is then drawn from -16, -8
    // and the margins fall outside the bitmap.
    double s = px / ic->bounds.width();
    // Bounds are measured from the bottom; the bitmap's rows run from the top.
    double top = -(1 - ic->bounds.y() - ic->bounds.height()) * s;
    {
        QPainter p(&img);
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(QRectF(-ic->bounds.x() * s, top, s, s), ic->image);
    }
    if (rasters.size() > 200) rasters.clear();
    rasters.insert(rasterKey(agent, px), img);
    return img;
}

// Clearing frees the stored icons, so pointers that icon returned earlier must not be used after
// this.
void AppIcons::resetForTesting() {
    ++iconGeneration();
    pendingIcons().clear();
    resolvedIcons().clear();
    iconRasters().clear();
}

// ---- the glyph -----------------------------------------------------------------------------------------

namespace {

// Fetches the mark at device pixels: a square 30 wide at scale 2 asks for 60 px. Without a logo it
// draws nothing.
void drawMark(QPainter& p, AgentID agent, const QRectF& square, double scale, const QColor* tint) {
    int px = roundPx(square.width() * scale);
    QImage img = BrandLogos::image(agent, px);
    if (img.isNull()) return;
    if (tint) {
        QImage t(img.size(), QImage::Format_ARGB32_Premultiplied);
        t.fill(*tint);
        QPainter tp(&t);
        // DestinationIn keeps the solid tint only where the logo is opaque, in proportion to its
        // alpha. The logo thus serves as a stencil and its own colours are lost.
        tp.setCompositionMode(QPainter::CompositionMode_DestinationIn);
        tp.drawImage(0, 0, img);
        tp.end();
        img = t;
    }
    // The image shares its data with the raster cache; setting the ratio detaches this copy, so
    // the cached one is unchanged.
    img.setDevicePixelRatio(scale);
    p.drawImage(square, img);
}

}  // namespace

void AgentGlyph::paintTile(QPainter& p, const QRectF& rect, AgentID agent, Appearance appearance) {
    bool dark = appearance == Appearance::dark;
    double size = rect.width();
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    double radius = 0.26 * size;
    QPainterPath tile;
    tile.addRoundedRect(rect, radius, radius);
    p.save();
    p.setRenderHint(QPainter::Antialiasing);
    p.setRenderHint(QPainter::SmoothPixmapTransform);
    const BrandLogos::Logo* l = BrandLogos::logo(agent);
    auto centred = [&](double side) {
        return QRectF(rect.center().x() - side / 2, rect.center().y() - side / 2, side, side);
    };
    bool border = true;
    if (!l) {
        const AgentTheme& t = Themes::of(agent);
        QLinearGradient g(rect.topLeft(), rect.bottomRight());
        size_t n = t.gradientColors.size();
        for (size_t i = 0; i < n; ++i) {
            QColor c = t.gradientColors[i].in(appearance);
            c.setAlphaF(c.alphaF() * 0.95f);
            // A single colour goes to position 0, as the division would be 0 / 0. Three colours
            // land at 0, 0.5 and 1.
            g.setColorAt(n == 1 ? 0 : double(i) / double(n - 1), c);
        }
        // A theme without gradient colours gets a flat tile in its accent.
        p.fillPath(tile, n ? QBrush(g) : QBrush(t.accent.in(appearance)));
        Symbols::draw(p, rect, t.glyph, 0.5 * size, Weight::bold, Qt::white);
    } else {
        switch (l->style) {
        case BrandLogoData::Style::glass:
        case BrandLogoData::Style::tinted: {
            p.fillPath(tile, dark ? hexColor("#25272D") : QColor(Qt::white));
            QColor tint = dark ? QColor(Qt::white) : hexColor("#15171C");
            // Glass and tinted share the ground and differ only here: glass keeps the logo's own
            // colours.
            drawMark(p, agent, centred(l->scale * size), scale,
                     l->style == BrandLogoData::Style::tinted ? &tint : nullptr);
            break;
        }
        case BrandLogoData::Style::fill:
            // This style's artwork covers the whole tile and ignores the logo's scale, so the clip
            // is what rounds its corners.
            p.setClipPath(tile, Qt::IntersectClip);
            drawMark(p, agent, rect, scale, nullptr);
            p.setClipping(false);
            break;
        case BrandLogoData::Style::plate:
            p.fillPath(tile, hexColor("#121316"));
            drawMark(p, agent, centred(l->scale * size), scale, nullptr);
            break;
        case BrandLogoData::Style::bare:
            drawMark(p, agent, centred(l->scale * size), scale, nullptr);
            // The mark stands without a ground, so there is no tile edge to outline.
            border = false;
            break;
        }
    }
    if (border) {
        QColor c = dark ? QColor(255, 255, 255, 36) : QColor(0, 0, 0, 20);
        double w = 0.6;
        // A stroke is centred on its path. Moving the path in by half the pen's width, 0.3, puts
        // the outer edge on the tile's own edge, and the radius shrinks by the same amount to keep
        // the corners parallel.
        QRectF r = rect.adjusted(w / 2, w / 2, -w / 2, -w / 2);
        p.setPen(QPen(c, w));
        p.setBrush(Qt::NoBrush);
        p.drawRoundedRect(r, std::max(0.0, radius - w / 2), std::max(0.0, radius - w / 2));
    }
    p.restore();
}

void AgentGlyph::paint(QPainter& p, const QRectF& rect, AgentID agent, Appearance appearance) {
    // Taken before the first cache is touched and held to the end, because everything called below
    // reads or fills the shared maps, including the static tile map.
    std::lock_guard<std::recursive_mutex> lock(glyphLock());
    double scale = p.device() ? p.device()->devicePixelRatioF() : 1.0;
    int px = roundPx(rect.width() * scale);
    QImage icon = AppIcons::image(agent, roundPx(rect.width() * scale));
    if (!icon.isNull()) {
        icon.setDevicePixelRatio(scale);
        p.save();
        p.setRenderHint(QPainter::SmoothPixmapTransform);
        p.drawImage(rect, icon);
        p.restore();
        return;
    }
    // Tiles are composed once per (agent, pixel size, appearance) and reused: glyphs fill long lists.
    if (px <= 0 || px > 512) {
        // Sizes over 512 px are painted afresh each time, which keeps large images out of the tile
        // cache.
        paintTile(p, rect, agent, appearance);
        return;
    }
    static QHash<quint64, QImage> tiles;
    // By the scale too: a tile of the same pixels at another scale is a glyph of another size in points,
    // whose border and mark are drawn at other widths.
    quint64 key = (quint64(agent) << 48) | (quint64(std::lround(scale * 100) & 0x7fff) << 33) |
                  (quint64(appearance == Appearance::dark) << 32) | quint32(px);
    auto it = tiles.find(key);
    if (it == tiles.end()) {
        if (tiles.size() > 600) tiles.clear();
        QImage img = newBitmap(px);
        img.setDevicePixelRatio(scale);
        QPainter tp(&img);
        // Painted from the origin, so that one tile serves every position. A rect 20.3 wide at
        // scale 1.5 rounds to 30 px, and the tile is laid out as 20 x 20.
        paintTile(tp, QRectF(0, 0, px / scale, px / scale), agent, appearance);
        tp.end();
        it = tiles.insert(key, img);
    }
    // Drawn at the tile's own size instead of the rect's, so its pixels map one to one and are not
    // resampled.
    p.drawImage(QRectF(rect.topLeft(), QSizeF(px / scale, px / scale)), *it);
}

QString AgentGlyph::accessibleName(AgentID agent) {
    const std::string& name = ludrel::defaultDescriptor(agent).name;
    // An agent without a display name is announced by its raw id.
    return name.empty() ? QString::fromUtf8(ludrel::rawValue(agent).data(), int(ludrel::rawValue(agent).size()))
                        : QString::fromStdString(name);
}

}  // namespace corvane
