#pragma once
// The agents' marks: the icon of an agent's installed desktop application, else its brand logo, else a
// tile painted from its theme. All rasters are made at the exact device pixel size and cached.
//
// Main thread only, but for `AgentGlyph::paint`: the caches are plain maps (an application icon is looked
// up on a worker, which hands its answer back to the main thread). A glyph may be painted on several
// threads at once (the cards of one frame, while the main thread waits for them); those paints take a
// lock.

#include "Ludrel/Model/AgentID.h"
#include "CorvaneTheme/Appearance.h"

#include <QImage>
#include <QRectF>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>

class QPainter;
class QSvgRenderer;

namespace corvane {

namespace BrandLogoData {
enum class Style { glass, tinted, fill, plate, bare };
struct Entry {
    Style style;
    double scale;      // side of the logo relative to the tile
    QString resource;  // the SVG in the app's resources
};
// The agents that have a logo, by raw id. Agents missing here get the theme's fallback tile.
const Entry* entry(ludrel::AgentID agent);
}  // namespace BrandLogoData

namespace BrandLogos {
struct Logo {
    BrandLogoData::Style style;
    double scale;
    std::shared_ptr<QSvgRenderer> image;
};
// The decoded logo, decoded at most once per process (a failed decode is remembered as none).
const Logo* logo(ludrel::AgentID agent);
// The logo fitted into a px x px square (aspect kept, centred, transparent around it); a null image
// when px <= 0 or there is no logo. The raster cache is emptied whole above 600 entries.
QImage image(ludrel::AgentID agent, int px);
size_t rasterCount();
}  // namespace BrandLogos

namespace AppIcons {
// Where an agent's desktop application may be found on Linux: desktop-entry ids tried first, then
// entries whose Name= is one of `names`, accepted only when their id starts with a vendor prefix.
struct App {
    QStringList desktopIDs;
    QStringList names;
    QStringList vendorPrefixes;
};
const App* app(ludrel::AgentID agent);
struct Icon {
    QImage image;
    QRectF bounds;  // unit square around the opaque content, origin bottom-left
};
// The installed application's icon, looked up once per agent per process and never on the calling
// thread: the first ask starts the lookup on a worker and answers null (the glyph draws the logo tile
// meanwhile); when an icon is found, every window paints again. Entries and icons are read as regular
// files only, opened without blocking and up to the caps below, so a FIFO named as an icon or a huge
// entry among the desktop's costs nothing.
const Icon* icon(ludrel::AgentID agent);
inline constexpr int64_t maxEntryBytes = 64 << 10;
inline constexpr int64_t maxIconBytes = 8 << 20;
// The lookup itself on the calling thread, as the worker runs it.
std::optional<Icon> resolve(ludrel::AgentID agent);
// Whether the agent's lookup is still running.
bool lookingUp(ludrel::AgentID agent);
// The icon cropped to its opaque square at px x px; null when px <= 0 or not installed. The raster
// cache is emptied whole above 200 entries.
QImage image(ludrel::AgentID agent, int px);
// The desktop entry file found for the agent, or empty (for tests and diagnostics).
QString locate(const App& app);
// Opaque bounds of an image scanned at 256 x 256 (alpha > 128); the unit square when nothing is opaque.
QRectF opaqueBounds(const QImage& image);
// Forgets every lookup (tests that change XDG_DATA_DIRS).
void resetForTesting();
}  // namespace AppIcons

namespace AgentGlyph {
// The agent's mark in the square `rect`: the installed app's icon, else its logo tile, else the theme's
// fallback tile.
void paint(QPainter& p, const QRectF& rect, ludrel::AgentID agent, Appearance appearance);
// The logo tile alone (what paint draws when no application icon is installed).
void paintTile(QPainter& p, const QRectF& rect, ludrel::AgentID agent, Appearance appearance);
// The accessibility label: the agent's display name.
QString accessibleName(ludrel::AgentID agent);
}  // namespace AgentGlyph

}  // namespace corvane
