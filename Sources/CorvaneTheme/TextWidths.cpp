/*
 * Measures text, symbols and font lines, and remembers the widths of the first two in separate
 * tables guarded by one mutex. A lookup builds a TextKey, searches under the lock, measures with
 * the lock released on a miss, then locks again to store. Line heights are computed afresh on each
 * call.
 */
#include "CorvaneTheme/TextWidths.h"

#include <QFontMetricsF>
#include <cmath>
#include <mutex>
#include <unordered_map>

#include "CorvaneTheme/Symbols.h"

namespace corvane {

// Equal keys must hash alike, so this mixes just the fields that equality compares. The width
// tables leave rgba at 0.
size_t TextKeyHash::operator()(const TextKey& k) const {
    return qHash(k.text) ^ (size_t(k.size) * 2654435761u) ^ (size_t(k.weight) << 24) ^ (k.mono ? 0x9e3779b9u : 0) ^
           (size_t(k.rgba) * 40503u);
}

QFont textFont(double size, Weight weight, bool mono) {
    return Fonts::font(size, weight, mono ? FontDesign::monospaced : FontDesign::standard);
}

namespace {
// One lock for both tables: the cards of a frame may be laid out on several threads at once.
std::mutex& widthLock() {
    static std::mutex m;
    return m;
}
std::unordered_map<TextKey, double, TextKeyHash>& widths() {
    static std::unordered_map<TextKey, double, TextKeyHash> m;
    return m;
}
std::unordered_map<TextKey, double, TextKeyHash>& symbolWidths() {
    static std::unordered_map<TextKey, double, TextKeyHash> m;
    return m;
}
}  // namespace

double Metrics::width(const QString& text, double size, Weight weight, bool mono) {
    // Sizes are keyed in hundredths, so 13 and 13.004 both become 1300 and share the width
    // measured first.
    TextKey k{text, int(std::lround(size * 100)), int(weight), mono};
    auto& m = widths();
    {
        std::lock_guard<std::mutex> lock(widthLock());
        if (auto it = m.find(k); it != m.end()) return it->second;
    }
    // Taking off 1e-9 before rounding up keeps floating-point noise from adding a point:
    // 42.0000000001 gives 42, while 42.1 gives 43.
    double w = std::ceil(QFontMetricsF(textFont(size, weight, mono)).horizontalAdvance(text) - 1e-9);
    std::lock_guard<std::mutex> lock(widthLock());
    if (m.size() > 20000) m.clear();
    // Another thread may have stored the same key meanwhile; emplace then leaves that entry alone.
    m.emplace(k, w);
    return w;
}

double Metrics::symbolWidth(const std::string& name, double size, Weight weight) {
    TextKey k{QString::fromStdString(name), int(std::lround(size * 100)), int(weight), false};
    auto& m = symbolWidths();
    {
        std::lock_guard<std::mutex> lock(widthLock());
        if (auto it = m.find(k); it != m.end()) return it->second;
    }
    double w = Symbols::width(name, size);
    std::lock_guard<std::mutex> lock(widthLock());
    m.emplace(k, w);
    return w;
}

double Metrics::lineHeight(double size, Weight weight, bool mono) {
    QFontMetricsF m(textFont(size, weight, mono));
    return std::ceil(m.ascent() + m.descent() + m.leading() - 1e-9);
}

size_t Metrics::widthCount() {
    std::lock_guard<std::mutex> lock(widthLock());
    return widths().size();
}
size_t Metrics::symbolWidthCount() {
    std::lock_guard<std::mutex> lock(widthLock());
    return symbolWidths().size();
}

}  // namespace corvane
