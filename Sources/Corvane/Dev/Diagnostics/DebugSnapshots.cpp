/*
 * Keeps the run's shared state in one static object and builds the captures, focus lines and log
 * on it. `trackWindows` fills the list of windows and installs an application-wide event filter
 * that adds later ones. `windows`, `capture` and the fallback in `mainWindow` read that list, so
 * before tracking starts there is nothing to capture. Log lines pass through `appendLog`, which
 * drops them while the shots folder is empty.
 */
#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"

#include <QAbstractButton>
#include <QApplication>
#include <QFile>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPixmap>
#include <QPlainTextEdit>
#include <QPointer>
#include <QSaveFile>
#include <QScreen>
#include <QTextEdit>
#include <QWidget>

#include "Corvane/Store/AppModel.h"
#include "Corvane/Views/Shell/RootView.h"

namespace corvane {

namespace {

struct State {
    QString shotsDir;
    bool capturing = false;
    // A QPointer becomes null when its window is destroyed. The empty entry stays in the list and
    // `windows` leaves it out.
    std::vector<QPointer<QWidget>> windows;
    bool tracking = false;
};

State& state() {
    static State s;
    return s;
}

// Adds a top-level widget once. A window that is hidden and shown again keeps its first place, and
// null or child widgets are ignored.
void keep(QWidget* w) {
    if (!w || !w->isWindow()) return;
    for (const auto& p : state().windows)
        if (p == w) return;
    state().windows.emplace_back(w);
}

// Notes every window as it is first shown.
class WindowOrder final : public QObject {
public:
    using QObject::QObject;
    // Sees the events of all objects in the application's main thread; `keep` drops the child
    // widgets among them. Returning false lets each event go on to its receiver.
    bool eventFilter(QObject* watched, QEvent* event) override {
        if (event->type() == QEvent::Show && watched->isWidgetType()) keep(static_cast<QWidget*>(watched));
        return false;
    }
};

}  // namespace

const QString& DebugSnapshots::shotsDir() { return state().shotsDir; }
void DebugSnapshots::setShotsDir(QString dir) { state().shotsDir = std::move(dir); }
bool DebugSnapshots::capturing() { return state().capturing; }
void DebugSnapshots::setCapturing(bool on) { state().capturing = on; }

void DebugSnapshots::trackWindows() {
    if (state().tracking) return;
    state().tracking = true;
    // Kept first so that it takes place 0, whose picture has no "-w" suffix.
    keep(mainWindow());
    for (QWidget* w : QApplication::topLevelWidgets())
        if (w->isVisible()) keep(w);
    qApp->installEventFilter(new WindowOrder(qApp));
}

std::vector<QWidget*> DebugSnapshots::windows() {
    std::vector<QWidget*> out;
    for (const auto& p : state().windows)
        if (p) out.push_back(p);
    return out;
}

void DebugSnapshots::capture(const QString& name, const QString& dir) {
    const auto kept = windows();
    for (size_t i = 0; i < kept.size(); ++i) {
        QWidget* w = kept[i];
        if (!w->isVisible() || w->width() <= 120) continue;
        const QPixmap image = w->grab();
        if (image.isNull()) continue;
        // The number is the place among the living kept windows, counted before the size and
        // visibility test. With three windows and the second hidden, the files are "<name>.png"
        // and "<name>-w2.png".
        const QString file = dir + "/" + name + (i == 0 ? QString() : QStringLiteral("-w%1").arg(i)) + ".png";
        image.save(file, "PNG");
    }
}

QImage DebugSnapshots::screenImage(QScreen* screen) {
    // Window 0 stands for the whole screen, which is read here only under X11.
    if (!screen || QGuiApplication::platformName() != QLatin1String("xcb")) return {};
    return screen->grabWindow(0).toImage();
}

QWidget* DebugSnapshots::mainWindow() {
    for (QWidget* w : QApplication::topLevelWidgets())
        if (qobject_cast<RootView*>(w)) return w;
    // Without the sidebar window (a tool's own window), the first visible ordinary window kept.
    for (QWidget* w : windows())
        if (w->isVisible() && (w->windowType() == Qt::Window || w->windowType() == Qt::Widget)) return w;
    return nullptr;
}

void DebugSnapshots::appendLog(const QString& line) {
    if (shotsDir().isEmpty()) return;
    DiagnosticsFiles::appendLine(shotsDir() + "/log.txt", line);
}

QString DebugSnapshots::responderLine(const QString& label, AppModel& model) {
    QWidget* key = QApplication::activeWindow();
    QWidget* focus = QApplication::focusWidget();
    // With no active window the application reports no focus. The main window still remembers
    // which child last had it, so the line can name that one.
    if (!focus && !key)
        if (QWidget* main = mainWindow()) focus = main->focusWidget();
    QString line = label + ": key=" + (key ? QString::fromLatin1(key->metaObject()->className()) : QStringLiteral("nil"));
    line += " responder=" + (focus ? QString::fromLatin1(focus->metaObject()->className()) : QStringLiteral("nil"));
    // `qobject_cast` gives null for a null pointer, so the chain is also valid when nothing has
    // the focus.
    if (auto* field = qobject_cast<QLineEdit*>(focus)) {
        line += " text=\"" + field->text() + "\"";
        line += " field=\"" + (field->placeholderText().isEmpty() ? QStringLiteral("?") : field->placeholderText()) + "\"";
    } else if (auto* edit = qobject_cast<QPlainTextEdit*>(focus)) {
        line += " text=\"" + edit->toPlainText() + "\"";
    } else if (auto* rich = qobject_cast<QTextEdit*>(focus)) {
        line += " text=\"" + rich->toPlainText() + "\"";
    }
    const NavigationState& nav = model.navigation();
    line += QStringLiteral(" palette=") + (nav.paletteOpen() ? "true" : "false") + " seed=\"" + nav.paletteSeed() + "\"";
    if (auto agent = nav.selection().agentValue())
        line += " dashboardSearch=\"" + QString::fromStdString(model.dashboards().of(*agent).search()) + "\"";
    return line;
}

void DebugSnapshots::logResponder(const QString& label, AppModel& model) { appendLog(responderLine(label, model)); }

double DebugSnapshots::cardBottom(const QImage& image) {
    if (image.isNull()) return 0;
    const QImage rgba = image.convertToFormat(QImage::Format_RGBA8888_Premultiplied);
    const int x = rgba.width() / 2;
    // Walks up the middle column from the bottom, so a faint shadow under the card is passed over.
    // If the lowest pixel with alpha above 200 is in row 279, the result is 280; alpha 200 itself
    // does not count.
    for (int y = rgba.height() - 1; y >= 0; --y)
        if (qAlpha(rgba.pixel(x, y)) > 200) return y + 1;
    return 0;
}

void DiagnosticsFiles::appendLine(const QString& path, const QString& line) {
    QFile file(path);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Append)) return;
    file.write((line + "\n").toUtf8());
}

void DiagnosticsFiles::writeWhole(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) return;
    // Leaving without `commit` discards the temporary file, so after a short write the earlier
    // file stays as it was.
    if (file.write(bytes) != bytes.size()) return;
    file.commit();
}

}  // namespace corvane
