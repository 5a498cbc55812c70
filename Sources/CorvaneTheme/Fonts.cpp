#include "CorvaneTheme/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <atomic>
#include <iterator>
#include <mutex>

#include "Ludrel/Util/SharedSteps.h"

// Outside any namespace: the resource initialiser is a global function of the library.
static void initCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane::Fonts {
namespace {

// Plain TrueType kept uncompressed in the resources: a WOFF2 font is Brotli-decoded again each time
// FreeType opens a face of it, which made building the first window tens of ms slower.
constexpr const char* files[] = {"inter-latin-300-normal", "inter-latin-400-normal", "inter-latin-500-normal",
                                 "inter-latin-600-normal", "inter-latin-700-normal", "jetbrains-mono-latin-400-normal",
                                 "jetbrains-mono-latin-500-normal", "jetbrains-mono-latin-600-normal",
                                 "jetbrains-mono-latin-700-normal", "martian-mono-latin-500-normal"};
constexpr int fileCount = int(std::size(files));

// Each face is registered by whoever claims it first, so a caller that needs the faces registers
// those a busier thread has not reached and waits only for the ones under way.
struct Registration {
    ludrel::SharedSteps steps{fileCount};
    std::atomic<int> registered{0};
    std::atomic<bool> done{false};

    void add(int64_t index) {
        if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(files[index]))) >= 0)
            registered.fetch_add(1);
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
    r.steps.finish([&r](int64_t i) { r.add(i); });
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
