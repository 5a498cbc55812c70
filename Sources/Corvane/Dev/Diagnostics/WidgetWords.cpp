// The words that draw outside the windows' own captures: the desktop widgets rendered in every size
// and appearance through the widget host's table of views, and a film of the main window's left strip.
#include <QDir>
#include <QElapsedTimer>
#include <QImage>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QTimer>
#include <QWidget>
#include <ctime>
#include <memory>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Dev/Diagnostics/WidgetMatrix.h"
#include "Corvane/Dev/Diagnostics/WidgetShots.h"
#include "Corvane/Store/AppModel.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"
#include "CorvaneWidgets/WidgetViews.h"

namespace corvane {

namespace WidgetShots {

using corvwidgets::WidgetFamily;

QString sizeName(WidgetFamily family) {
    switch (family) {
    case WidgetFamily::small: return QStringLiteral("small");
    case WidgetFamily::medium: return QStringLiteral("medium");
    case WidgetFamily::large: return QStringLiteral("large");
    case WidgetFamily::extraLarge: return QStringLiteral("xl");
    }
    return QStringLiteral("small");
}

std::vector<Shot> plan() {
    std::vector<Shot> out;
    for (const bool dark : {true, false})
        for (WidgetFamily family : corvwidgets::allFamilies)
            for (std::string_view kind : corvwidgets::WidgetStore::islandKinds) {
                if (kind == "working" && (family == WidgetFamily::small || family == WidgetFamily::extraLarge)) continue;
                if (!corvwidgets::host::hasView(kind)) continue;
                out.push_back({std::string(kind), family, dark});
            }
    return out;
}

QString fileName(const Shot& shot) {
    return QStringLiteral("widget-%1-%2-%3.png")
        .arg(QString::fromStdString(shot.kind), sizeName(shot.family), shot.dark ? "dark" : "light");
}

QImage render(const Shot& shot, const corvwidgets::WidgetSnapshot* snapshot, double now) {
    const QSizeF size = corvwidgets::familySize(shot.family);
    constexpr double ground = 10, scale = 2;
    QImage image((size + QSizeF(2 * ground, 2 * ground)).toSize() * scale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(scale);
    const int level = shot.dark ? 0 : int(std::lround(0.85 * 255));
    image.fill(QColor(level, level, level));
    QPainter p(&image);
    p.setRenderHint(QPainter::Antialiasing);
    const QRectF rect(QPointF(ground, ground), size);
    QPainterPath clip;
    clip.addRoundedRect(rect, 22, 22);
    p.setClipPath(clip);
    corvwidgets::WidgetLink links(false);  // a render holds no links
    corvwidgets::host::paintWidget(p, rect, shot.kind, snapshot, shot.family, corvwidgets::WidgetContext{shot.dark, now}, links);
    p.end();
    return image;
}

}  // namespace WidgetShots

namespace {

// The film's frames are grabbed on the GUI thread (Qt grabs nowhere else), each due `interval` ms after
// the one before counted from the start, so a late frame does not delay the next ones.
struct Film {
    QPointer<QWidget> window;
    QString dir, label;
    long long frames = 0;
    double interval = 0;
    QElapsedTimer clock;
    std::vector<std::pair<QImage, double>> kept;

    static void next(const std::shared_ptr<Film>& film, long long m, QObject* context) {
        if (film->window) {
            const QImage whole = film->window->grab().toImage();
            const int strip = int(std::lround(340 * whole.devicePixelRatio()));
            if (!whole.isNull()) film->kept.emplace_back(whole.copy(0, 0, std::min(whole.width(), strip), whole.height()),
                                                         film->clock.nsecsElapsed() / 1e6);
        }
        if (m >= film->frames || !film->window) {
            for (size_t i = 0; i < film->kept.size(); ++i) {
                const auto& [image, ms] = film->kept[i];
                image.save(film->dir + QString::asprintf("/%s-%02d-%04.0fms.png", qPrintable(film->label), int(i), ms), "PNG");
            }
            return;
        }
        const double due = double(m) * film->interval;
        const double wait = std::max(0.0, due - film->clock.nsecsElapsed() / 1e6);
        QTimer::singleShot(int(std::lround(wait)), context, [film, m, context] { next(film, m + 1, context); });
    }
};

}  // namespace

void addWidgetWords(ScriptWords& words) {
    // The limits and working widgets in every size, dark then light: the live figures of the widgets'
    // file when it reads, else the placeholder.
    words.add("widgetshots", [](const ScriptStep&, ScriptContext& c) {
        const double now = double(std::time(nullptr));
        const auto stored = corvwidgets::WidgetStore::read();
        const corvwidgets::WidgetSnapshot snapshot = stored ? *stored : corvwidgets::WidgetSnapshot::placeholder(now);
        for (const WidgetShots::Shot& shot : WidgetShots::plan()) {
            const QImage image = WidgetShots::render(shot, &snapshot, now);
            if (!image.isNull()) image.save(c.shotsDir + "/" + WidgetShots::fileName(shot), "PNG");
        }
    });
    // Every widget in every size for the sample states: dark unless an argument is "light", the tight
    // sizes when one is "tight".
    words.add("widgetmatrix", [](const ScriptStep& step, ScriptContext& c) {
        WidgetMatrix::run(c.shotsDir, !step.args.contains("light"), step.args.contains("tight"));
    });
    words.add("film", [](const ScriptStep& step, ScriptContext& c) {
        QWidget* window = DebugSnapshots::mainWindow();
        const auto frames = step.count(1);
        const auto interval = step.number(2);
        if (!window || step.args.size() < 3 || !frames || !interval || *frames < 1) return;
        auto film = std::make_shared<Film>();
        film->window = window;
        film->dir = c.shotsDir;
        film->label = step.args[0];
        film->frames = std::min(*frames, 10000LL);
        film->interval = std::clamp(*interval, 0.0, 60000.0);
        film->clock.start();
        QObject* context = &c.model;
        QTimer::singleShot(0, context, [film, context] { Film::next(film, 1, context); });
        if (step.args.size() >= 5) {
            const auto x = step.number(3), y = step.number(4);
            QTimer::singleShot(60, context, [x, y] { clickAt(x, y); });
        }
    });
}

}  // namespace corvane
