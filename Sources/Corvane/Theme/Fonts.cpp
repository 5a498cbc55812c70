#include "Corvane/Theme/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <condition_variable>
#include <iterator>
#include <mutex>

// Outside any namespace: the resource initialiser is a global function of the library.
static void initCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane::Fonts {
namespace {

// Plain TrueType kept uncompressed in the resources: a WOFF2 font is Brotli-decoded again each time
// FreeType opens a face of it, which made building the first window tens of ms slower.
constexpr const char* files[] = {"inter-latin-300-normal", "inter-latin-400-normal", "inter-latin-500-normal",
                                 "inter-latin-600-normal", "inter-latin-700-normal", "jetbrains-mono-latin-400-normal",
                                 "jetbrains-mono-latin-500-normal", "jetbrains-mono-latin-600-normal",
                                 "jetbrains-mono-latin-700-normal"};
constexpr int fileCount = int(std::size(files));

// Each face is registered by whoever claims it first, so a caller that needs the faces registers
// those a busier thread has not reached and waits only for the ones under way.
struct Registration {
    std::atomic<int> next{0};
    // Faces being registered; counted before one is claimed.
    std::atomic<int> busy{0};
    std::atomic<int> registered{0};
    std::atomic<bool> done{false};
    std::mutex mutex;
    std::condition_variable idle;

    bool step() {
        if (next.load() >= fileCount) return false;
        busy.fetch_add(1);
        const int at = next.fetch_add(1);
        const bool left = at < fileCount;
        if (left && QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(files[at]))) >= 0)
            registered.fetch_add(1);
        if (busy.fetch_sub(1) == 1) {
            std::lock_guard lock(mutex);
            idle.notify_all();
        }
        return left;
    }
};

Registration& registration() {
    static Registration r;
    return r;
}

}  // namespace

void loadBundled() {
    Registration& r = registration();
    if (r.done.load()) return;
    static std::once_flag resources;
    std::call_once(resources, [] { initCorvaneResources(); });
    while (r.step()) {
    }
    std::unique_lock lock(r.mutex);
    r.idle.wait(lock, [&r] { return r.busy.load() == 0; });
    r.done.store(true);
}

bool bundledLoaded() {
    loadBundled();
    return registration().registered.load() == fileCount;
}

QFont::Weight qtWeight(Weight weight) {
    switch (weight) {
    case Weight::light: return QFont::Light;
    case Weight::regular: return QFont::Normal;
    case Weight::medium: return QFont::Medium;
    case Weight::semibold: return QFont::DemiBold;
    case Weight::bold: return QFont::Bold;
    case Weight::heavy: return QFont::ExtraBold;
    }
    return QFont::Normal;
}

QFont font(double points, Weight weight, FontDesign design) {
    loadBundled();
    QFont f;
    switch (design) {
    case FontDesign::monospaced:
        f.setFamilies({QStringLiteral("JetBrains Mono"), QStringLiteral("DejaVu Sans Mono")});
        f.setStyleHint(QFont::Monospace);
        break;
    case FontDesign::serif:
        f.setFamilies({QStringLiteral("DejaVu Serif"), QStringLiteral("Noto Serif")});
        f.setStyleHint(QFont::Serif);
        break;
    case FontDesign::standard:
    case FontDesign::rounded:
        f.setFamilies({QStringLiteral("Inter"), QStringLiteral("DejaVu Sans")});
        f.setStyleHint(QFont::SansSerif);
        break;
    }
    // Design points are logical pixels; Qt's point is 1/72 inch at 96 logical DPI.
    f.setPointSizeF(points * 0.75);
    f.setWeight(qtWeight(weight));
    f.setHintingPreference(QFont::PreferNoHinting);
    f.setKerning(true);
    return f;
}

}  // namespace corvane::Fonts
