#include "Corvane/Theme/Fonts.h"

#include <QFontDatabase>
#include <QStringList>
#include <mutex>

// Outside any namespace: the resource initialiser is a global function of the library.
static void initCorvaneResources() { Q_INIT_RESOURCE(corvane); }

namespace corvane::Fonts {
namespace {

bool& loadedFlag() {
    static bool loaded = false;
    return loaded;
}

}  // namespace

void loadBundled() {
    static std::once_flag once;
    std::call_once(once, [] {
        initCorvaneResources();
        // Plain TrueType kept uncompressed in the resources: a WOFF2 font is Brotli-decoded again each
        // time FreeType opens a face of it, which made building the first window tens of ms slower.
        const char* files[] = {"inter-latin-300-normal", "inter-latin-400-normal", "inter-latin-500-normal",
                               "inter-latin-600-normal", "inter-latin-700-normal", "jetbrains-mono-latin-400-normal",
                               "jetbrains-mono-latin-500-normal", "jetbrains-mono-latin-600-normal",
                               "jetbrains-mono-latin-700-normal"};
        int ok = 0;
        for (const char* f : files)
            if (QFontDatabase::addApplicationFont(QStringLiteral(":/fonts/%1.ttf").arg(QLatin1String(f))) >= 0) ++ok;
        loadedFlag() = ok == int(std::size(files));
    });
}

bool bundledLoaded() {
    loadBundled();
    return loadedFlag();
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
