// The words that act at once: screens and sessions, scrolling a list, window states, dumps of the
// widget tree, appearance, settings, onboarding and the notices that steer the Usage screen and the tray
// panel. Each does nothing when what it needs is missing.
#include <QAbstractAnimation>
#include <QAbstractScrollArea>
#include <QApplication>
#include <QGraphicsOpacityEffect>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QPointer>
#include <QScreen>
#include <QScrollBar>
#include <QTextEdit>
#include <QTimer>
#include <QWidget>
#include <map>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Dev/Diagnostics/ScrollBench.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/SessionDetailState.h"
#include "Corvane/Store/Updater.h"
#include "Corvane/Store/UsageState.h"
#include "Corvane/App/StatusItemController.h"
#include "Corvane/Views/Shell/UpdateView.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"

namespace corvane {

namespace {

using Fmt::rect;

// Writes one line per widget, then its children one level deeper; depth 3 indents by six spaces.
// The dumps start at depth 1, and anything below depth 39 is cut off.
void dumpWidget(const QWidget* w, int depth, QString& out) {
    if (depth > 39) return;
    out += QString(depth * 2, QLatin1Char(' ')) + QString::fromLatin1(w->metaObject()->className()) + " " + rect(w->geometry());
    // isHidden is true for a widget hidden itself, not for one that is out of sight because its
    // parent is, so HIDDEN marks where the hiding was done.
    if (w->isHidden()) out += " HIDDEN";
    // Window opacity applies to windows; a widget inside one fades through an opacity effect, read
    // next. Both print as alpha, and full opacity prints nothing.
    if (w->isWindow() && w->windowOpacity() < 1) out += QStringLiteral(" alpha=%1").arg(w->windowOpacity());
    if (auto* fx = qobject_cast<QGraphicsOpacityEffect*>(w->graphicsEffect()); fx && fx->opacity() < 1)
        out += QStringLiteral(" alpha=%1").arg(fx->opacity());
    // The palette colour is printed just for widgets that fill their own background; it is written
    // as #AARRGGBB.
    if (w->autoFillBackground()) out += " BG=" + w->palette().color(w->backgroundRole()).name(QColor::HexArgb);
    out += "\n";
    // Child windows are left out, since Qt lists them among the top-level widgets in their own
    // right.
    for (QObject* child : w->children())
        if (child->isWidgetType() && !static_cast<QWidget*>(child)->isWindow()) dumpWidget(static_cast<QWidget*>(child), depth + 1, out);
}

// The frame here includes the window's title bar and borders, while dumpWidget prints the geometry
// without them, so the two rectangles of one window may differ.
QString windowLine(const QWidget* w) {
    const Qt::WindowFlags f = w->windowFlags();
    auto yes = [](bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); };
    return "WINDOW " + QString::fromLatin1(w->metaObject()->className()) + " frame=" + rect(w->frameGeometry()) +
           " onTop=" + yes(f & Qt::WindowStaysOnTopHint) + " opaque=" + yes(!w->testAttribute(Qt::WA_TranslucentBackground)) +
           " fullScreen=" + yes(w->isFullScreen()) + " transparentForInput=" + yes(f & Qt::WindowTransparentForInput) + "\n";
}

// The visible scroll areas under a widget, a containing area taken whole.
void scrollAreas(QWidget* w, std::vector<QAbstractScrollArea*>& out) {
    // The search stops at the first area on each branch, so an area nested in another is not
    // reported. Visibility is not tested here; tallAreas does that.
    if (auto* a = qobject_cast<QAbstractScrollArea*>(w)) {
        out.push_back(a);
        return;
    }
    for (QObject* child : w->children())
        if (child->isWidgetType()) scrollAreas(static_cast<QWidget*>(child), out);
}

// Keeps the areas that are visible, over 300 high and wider than minWidth; exactly 300 is too
// short. A null root gives an empty list.
std::vector<QAbstractScrollArea*> tallAreas(QWidget* root, int minWidth) {
    std::vector<QAbstractScrollArea*> all, out;
    if (root) scrollAreas(root, all);
    for (auto* a : all)
        if (a->isVisible() && a->height() > 300 && a->width() > minWidth) out.push_back(a);
    return out;
}

// Serves "detail", "detailbig" and "detailq". Programmatic sessions and those under 5 messages are
// passed over. With counts 3, 8, 20, 20 in that order, "detail" takes the 8 and "detailbig" the
// first 20, as a tie does not replace the pick.
void openSession(const ScriptStep& step, ScriptContext& c) {
    const auto agent = step.agent(0);
    if (!agent) return;
    std::optional<QString> query;
    // Lower-cased here, as the titles are below, so the match ignores case. With fewer than three
    // arguments "detailq" picks as "detail" does.
    if (step.word == "detailq" && step.args.size() >= 3) query = step.args[2].toLower();
    const ludrel::SessionList& sessions = c.model.feed().store(*agent).sessions();
    const ludrel::SessionSummary* pick = nullptr;
    for (const ludrel::SessionSummary& s : sessions) {
        if (s.isProgrammatic || s.messageCount < 5) continue;
        if (query && !QString::fromStdString(s.title).toLower().contains(*query)) continue;
        if (!pick) pick = &s;
        // Just "detailbig" has to see the whole list; the other two stop at the first session that
        // fits.
        if (step.word != "detailbig") break;
        if (s.messageCount > pick->messageCount) pick = &s;
    }
    if (!pick) return;
    c.model.navigation().setSelection(SidebarItem::agent(*agent));
    // The tab is requested before the path is set, so the request is in place when the session
    // opens. The title is lower-cased and the argument is not, so a capital in the argument
    // matches no tab.
    if (const auto tab = step.arg(1))
        for (DetailTab t : allDetailTabs)
            if (detailTabTitle(t).toLower() == *tab) SessionDetailState::requestInitialTab(pick->id(), t);
    DashboardState& dashboard = c.model.dashboards().of(*agent);
    dashboard.setPath({});
    // Copied because pick points into the session list, which this function does not hold on to
    // until the timer fires.
    const std::string id = pick->id();
    // The path is cleared first and set 400 ms later, so the event loop runs in between and the
    // session is opened from the dashboard's root. The dashboard is also the timer's context, so
    // the call is dropped if it is destroyed.
    QTimer::singleShot(400, &dashboard, [&dashboard, id] { dashboard.setPath({id}); });
}

void setAppearance(std::optional<Appearance> a) { AppearanceState::shared().setForced(a); }

// Every Usage screen's state there is (each is its view's child).
void eachUsageState(const std::function<void(UsageState&)>& fn) {
    // A window with a parent is both a top-level widget and a descendant of that parent, so a
    // state inside it can be visited twice. Whatever fn does must bear repeating.
    for (QWidget* w : QApplication::topLevelWidgets())
        for (UsageState* state : w->findChildren<UsageState*>()) fn(*state);
}

}  // namespace

void addScreenWords(ScriptWords& words) {
    words.add("overview", [](const ScriptStep&, ScriptContext& c) { c.model.navigation().setSelection(SidebarItem::overview()); });
    words.add("usage", [](const ScriptStep&, ScriptContext& c) { c.model.navigation().setSelection(SidebarItem::usage()); });
    words.add("agent", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        if (!agent) return;
        c.model.navigation().setSelection(SidebarItem::agent(*agent));
        DashboardState& dashboard = c.model.dashboards().of(*agent);
        dashboard.setPath({});
        // "list" gives the list and any other text the grid; without a second argument the layout
        // stays as it is.
        if (const auto layout = step.arg(1)) dashboard.setLayout(*layout == "list" ? DashboardLayout::list : DashboardLayout::grid);
    });
    words.add("clearsearch", [](const ScriptStep& step, ScriptContext& c) {
        if (const auto agent = step.agent(0)) c.model.dashboards().of(*agent).setSearch("");
    });
    words.add("sort", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto name = step.arg(1);
        if (!agent || !name) return;
        // The sort's case name, exactly; the stored raw values are the menu's labels, not these.
        static const std::map<QString, SessionSort> byName{
            {"lastActivity", SessionSort::lastActivity}, {"oldest", SessionSort::oldest},
            {"duration", SessionSort::duration},         {"prompts", SessionSort::prompts},
            {"tokens", SessionSort::tokens},             {"cost", SessionSort::cost},
            {"named", SessionSort::named},               {"project", SessionSort::project}};
        // The lookup is case-sensitive, and an unknown name leaves the sort unchanged.
        if (auto it = byName.find(*name); it != byName.end()) c.model.dashboards().of(*agent).setSort(it->second);
    });
    // One handler under three words; it tells them apart by step.word.
    for (const char* word : {"detail", "detailbig", "detailq"}) words.add(word, openSession);
    words.add("scrollby", [](const ScriptStep& step, ScriptContext&) {
        const auto distance = step.number(0);
        QWidget* window = DebugSnapshots::mainWindow();
        if (!distance || !window) return;
        // The area with the tallest content is taken as the one to scroll; on a tie the first
        // found stays.
        QAbstractScrollArea* best = nullptr;
        for (auto* a : tallAreas(window, 0))
            if (!best || ScrollBench::contentHeight(*a) > ScrollBench::contentHeight(*best)) best = a;
        if (!best) return;
        QScrollBar* bar = best->verticalScrollBar();
        // The bar holds the value within its range: from 100, a distance of -250 asks for -150 and
        // stops at the minimum. The log below reads the value back, so it shows where the list
        // really came to rest.
        bar->setValue(int(std::lround(bar->value() + *distance)));
        best->horizontalScrollBar()->setValue(0);
        qInfo("scrollby: doc h=%.0f clip y=%d visible h=%d", ScrollBench::contentHeight(*best), bar->value(),
              best->viewport()->height());
    });
    words.add("logscroll", [](const ScriptStep& step, ScriptContext& c) {
        QWidget* window = DebugSnapshots::mainWindow();
        if (!window) return;
        QStringList parts;
        // Areas 500 wide or narrower are left out. Each remaining one adds a part such as "y=120
        // of 4800"; with none, the line still gets its label.
        for (auto* a : tallAreas(window, 500))
            parts << QString::asprintf("y=%d of %.0f", a->verticalScrollBar()->value(), ScrollBench::contentHeight(*a));
        DiagnosticsFiles::appendLine(c.shotsDir + "/scroll-pos.txt", step.arg(0).value_or(step.text) + "  " + parts.join(" | "));
    });
    words.add("zoom", [](const ScriptStep&, ScriptContext&) {
        if (QWidget* w = DebugSnapshots::mainWindow()) w->isMaximized() ? w->showNormal() : w->showMaximized();
    });
    words.add("fullscreen", [](const ScriptStep&, ScriptContext&) {
        QWidget* w = DebugSnapshots::mainWindow();
        if (!w) return;
        // Changing a window's flags hides it in Qt, so this has to come before the show call on
        // the next line, which brings the window back.
        w->setWindowFlag(Qt::WindowStaysOnTopHint, false);
        w->isFullScreen() ? w->showNormal() : w->showFullScreen();
        w->activateWindow();
    });
    words.add("exitfullscreen", [](const ScriptStep&, ScriptContext&) {
        if (QWidget* w = DebugSnapshots::mainWindow(); w && w->isFullScreen()) w->showNormal();
    });
    words.add("minimize", [](const ScriptStep&, ScriptContext&) {
        if (QWidget* w = DebugSnapshots::mainWindow()) w->showMinimized();
    });
    words.add("restore", [](const ScriptStep&, ScriptContext&) {
        if (QWidget* w = DebugSnapshots::mainWindow()) w->showNormal();
    });
    words.add("resize", [](const ScriptStep& step, ScriptContext&) {
        const auto width = step.number(0), height = step.number(1);
        QWidget* w = DebugSnapshots::mainWindow();
        if (!width || !height || !w) return;
        // The position and size are those of the area inside the window frame. Fractions are cut,
        // so 1200.9 becomes 1200.
        w->setGeometry(40, 40, int(*width), int(*height));
    });
    words.add("winalpha", [](const ScriptStep& step, ScriptContext&) {
        const auto fragment = step.arg(0);
        // A number outside 0 to 1 is brought into that range by Qt. The fragment is matched with
        // case, and every top-level widget whose class name holds it is changed, shown or not.
        const auto alpha = step.number(1);
        if (!fragment || !alpha) return;
        for (QWidget* w : QApplication::topLevelWidgets())
            if (QString::fromLatin1(w->metaObject()->className()).contains(*fragment)) w->setWindowOpacity(*alpha);
    });
    words.add("hideview", [](const ScriptStep& step, ScriptContext&) {
        const auto windowPart = step.arg(0), viewPart = step.arg(1);
        if (!windowPart || !viewPart) return;
        for (QWidget* w : QApplication::topLevelWidgets()) {
            // The meta-object names the nearest class that has one, so a widget class without
            // Q_OBJECT goes by its base's name here.
            if (!QString::fromLatin1(w->metaObject()->className()).contains(*windowPart)) continue;
            for (QWidget* v : w->findChildren<QWidget*>())
                if (QString::fromLatin1(v->metaObject()->className()).contains(*viewPart)) v->hide();
        }
    });
    words.add("dumpviews", [](const ScriptStep&, ScriptContext& c) {
        QString out;
        for (QWidget* w : DebugSnapshots::windows()) {
            if (!w->isVisible()) continue;
            out += windowLine(w);
            dumpWidget(w, 1, out);
        }
        DiagnosticsFiles::writeWhole(c.shotsDir + "/views.txt", out.toUtf8());
    });
    // The widget tree stands where a layer tree would: of every window, shown or not, whose class
    // name holds the fragment.
    words.add("dumplayers", [](const ScriptStep& step, ScriptContext& c) {
        // Without a fragment, or with no window matching it, the text stays empty and is still
        // written.
        QString out;
        if (const auto fragment = step.arg(0))
            for (QWidget* w : QApplication::topLevelWidgets()) {
                const QString name = QString::fromLatin1(w->metaObject()->className());
                if (!name.contains(*fragment)) continue;
                out += "WINDOW " + name + "\n";
                dumpWidget(w, 1, out);
            }
        DiagnosticsFiles::writeWhole(c.shotsDir + "/layers.txt", out.toUtf8());
    });
    words.add("screen", [](const ScriptStep& step, ScriptContext& c) {
        QWidget* w = DebugSnapshots::mainWindow();
        // The screen the main window is on, or the primary one when there is no window or it has
        // no screen.
        QScreen* screen = w && w->screen() ? w->screen() : QGuiApplication::primaryScreen();
        const QImage image = DebugSnapshots::screenImage(screen);
        // A null image means there was nothing to capture, and no file is saved.
        if (!image.isNull()) image.save(c.shotsDir + "/" + step.arg(0).value_or("screen") + ".png", "PNG");
    });
    words.add("switchshot", [](const ScriptStep& step, ScriptContext& c) {
        const auto delay = step.number(1);
        if (step.args.size() < 2 || !delay) return;
        const auto agent = step.agent(0);
        // An argument that names no agent selects the overview here instead of ending the word.
        c.model.navigation().setSelection(agent ? SidebarItem::agent(*agent) : SidebarItem::overview());
        // The path is built now because the callback fires later and takes nothing from the step
        // or the context.
        const QString file = c.shotsDir + "/" + step.captureName() + ".png";
        // The wait is held between zero and ten minutes. The screen is chosen when the timer
        // fires, so a window moved in the meantime is captured where it then stands.
        QTimer::singleShot(int(std::clamp(*delay, 0.0, 600000.0)), &c.model, [file] {
            QWidget* w = DebugSnapshots::mainWindow();
            const QImage image = DebugSnapshots::screenImage(w && w->screen() ? w->screen() : QGuiApplication::primaryScreen());
            if (!image.isNull()) image.save(file, "PNG");
        });
    });
    words.add("dropdown", [](const ScriptStep& step, ScriptContext&) {
        if (QWidget* w = DebugSnapshots::mainWindow()) {
            w->raise();
            w->activateWindow();
        }
        const auto title = step.arg(0);
        if (!title) return;
        // The visible dropdown of that title opens its menu as a click would.
        for (QWidget* top : QApplication::topLevelWidgets()) {
            if (!top->isVisible()) continue;
            // The dropdown declares no meta-object of its own: found by its C++ type.
            for (QWidget* child : top->findChildren<QWidget*>())
                if (auto* button = dynamic_cast<DropdownButton*>(child); button && button->isVisible() && button->title() == *title)
                    return button->click();
        }
    });
    // The first editable field over 200 points wide takes the focus (the toolbar's search field).
    words.add("focussearch", [](const ScriptStep&, ScriptContext& c) {
        if (QWidget* w = DebugSnapshots::mainWindow())
            for (QLineEdit* field : w->findChildren<QLineEdit*>())
                if (!field->isReadOnly() && field->isVisible() && field->width() > 200) {
                    // Focus goes to the first match alone. The log line after the loop is written
                    // whether or not a field was found.
                    field->setFocus(Qt::OtherFocusReason);
                    break;
                }
        DebugSnapshots::logResponder("after focussearch", c.model);
    });
    // Typed one character at a time where the focused text view's selection is.
    words.add("type", [](const ScriptStep& step, ScriptContext& c) {
        QWidget* focus = QApplication::focusWidget();
        // qobject_cast gives null for a null pointer, so with no focused widget this is false and
        // nothing is typed.
        const bool textView = qobject_cast<QLineEdit*>(focus) || qobject_cast<QPlainTextEdit*>(focus) || qobject_cast<QTextEdit*>(focus);
        if (const auto text = step.arg(0); text && textView)
            for (char32_t ch : text->toUcs4()) {
                // The key code is 0 and the character travels as the event's text, which is what
                // these fields insert. Going through UCS-4 keeps a character made of two UTF-16
                // units, such as an emoji, in one event.
                QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString::fromUcs4(&ch, 1));
                // Delivered before the call returns, so an event on the stack will do and the
                // characters arrive in order.
                QApplication::sendEvent(focus, &press);
            }
        DebugSnapshots::logResponder("after type", c.model);
    });
    words.add("cmdf", [](const ScriptStep&, ScriptContext& c) {
        QWidget* w = DebugSnapshots::mainWindow();
        if (!w) return;
        w->raise();
        w->activateWindow();
        QWidget* target = QApplication::focusWidget() ? QApplication::focusWidget() : w;
        // A posted event belongs to Qt, which deletes it after delivery, so it must come from new.
        // Press and release are queued in that order for the same target.
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyPress, Qt::Key_F, Qt::ControlModifier, "f"));
        QApplication::postEvent(target, new QKeyEvent(QEvent::KeyRelease, Qt::Key_F, Qt::ControlModifier, "f"));
        // The posted keys are handled once control is back in the event loop; the log waits 600 ms
        // so that it shows the focus after them.
        QTimer::singleShot(600, &c.model, [&model = c.model] { DebugSnapshots::logResponder("after cmdf", model); });
    });
    words.add("burst", [](const ScriptStep& step, ScriptContext& c) {
        const auto name = step.arg(0);
        const auto count = step.count(1);
        const auto interval = step.number(2);
        if (!name || !count || !interval || !DebugSnapshots::mainWindow()) return;
        // All the shots are scheduled at once, counted from now: 5 shots at 100 ms fall due at 0,
        // 100, 200, 300 and 400. At most 1000 are taken, a count of zero or less takes none, and
        // no delay passes ten minutes.
        for (long long i = 0; i < std::min(*count, 1000LL); ++i) {
            const QString file = c.shotsDir + "/" + *name + "-" + QString::number(i) + ".png";
            QTimer::singleShot(int(std::clamp(*interval * double(i), 0.0, 600000.0)), &c.model, [file] {
                // This renders the window's own widgets, not the screen, so whatever covers the
                // window does not appear in the picture.
                if (QWidget* w = DebugSnapshots::mainWindow()) w->grab().save(file, "PNG");
            });
        }
    });
    words.add("dark", [](const ScriptStep&, ScriptContext&) { setAppearance(Appearance::dark); });
    words.add("light", [](const ScriptStep&, ScriptContext&) { setAppearance(Appearance::light); });
    words.add("palette", [](const ScriptStep&, ScriptContext& c) { c.model.navigation().setPaletteOpen(true); });
    words.add("nopalette", [](const ScriptStep&, ScriptContext& c) { c.model.navigation().setPaletteOpen(false); });
    words.add("settings", [](const ScriptStep& step, ScriptContext& c) {
        const long long n = step.count(0).value_or(0);
        std::optional<SettingsTab> tab;
        // A missing number means tab 0, and one out of range opens settings with no tab named.
        // `about` is taken as the highest value: a tab placed after it could not be reached from
        // here.
        if (n >= 0 && n <= int(SettingsTab::about)) tab = SettingsTab(n);
        c.model.navigation().openSettings(tab);
    });
    words.add("onboarding", [](const ScriptStep& step, ScriptContext& c) {
        const long long n = step.count(0).value_or(1);
        // The script counts steps from 1 and the model from 0, so 3 becomes 2, while 0 and 1 both
        // become 0. The step is set before onboarding is turned on, so it is already in place when
        // that happens.
        c.model.navigation().setDebugOnboardingStep(int(std::clamp(n - 1, 0LL, 100LL)));
        c.model.navigation().setDebugOnboarding(true);
    });
    words.add("close", [](const ScriptStep&, ScriptContext& c) {
        c.model.navigation().setDebugOnboarding(false);
        OverlayCenter::main().dismissAll();
        Tooltips::dismiss();
        QWidget* main = DebugSnapshots::mainWindow();
        for (QWidget* w : QApplication::topLevelWidgets())
            if (w != main && w->isVisible() && !(w->windowFlags() & Qt::Sheet) && w->windowType() != Qt::Dialog) w->close();
    });
    // The Usage screen's period ("7 days"), split ("model", "project", ...) and hovered day (counted back
    // from the latest).
    words.add("usagerange", [](const ScriptStep& step, ScriptContext&) {
        const auto title = step.arg(0);
        if (!title) return;
        // The title has to match exactly; text that fits no range changes nothing.
        for (UsageModel::RangeOption r : UsageModel::ranges)
            if (UsageModel::title(r) == *title) eachUsageState([r](UsageState& s) { s.setRange(r); });
    });
    // "model" splits by model; any other text by agent.
    words.add("usagegroup", [](const ScriptStep& step, ScriptContext&) {
        const auto group = step.arg(0);
        if (!group) return;
        const auto by = *group == QStringLiteral("model") ? UsageModel::GroupBy::model : UsageModel::GroupBy::agent;
        eachUsageState([by](UsageState& s) { s.setGroupBy(by); });
    });
    // The day counted back from the latest day with use in the shown figures; past the first, none.
    words.add("usagehover", [](const ScriptStep& step, ScriptContext&) {
        const auto back = step.count(0);
        if (!back) return;
        eachUsageState([n = *back](UsageState& s) {
            const UsageModel::Snapshot& shown = s.snapshot();
            if (shown.loading || !shown.shown) return;  // the period's own figures are not there yet
            std::vector<double> days;
            for (const auto& point : shown.shown->daily) days.push_back(point.day);
            // A day may occur in several points, and unique removes just neighbouring repeats,
            // hence the sort first. Days 3, 1, 3, 2 become 1, 2, 3: n = 0 hovers day 3, n = 2 day
            // 1 and n = 3 none.
            std::sort(days.begin(), days.end());
            days.erase(std::unique(days.begin(), days.end()), days.end());
            // The size is made signed for the comparison, and the test comes before the
            // subtraction below, which would wrap round for an n past the first day. An empty list
            // ends here too.
            if (n < 0 || n >= (long long)days.size()) s.setHoveredBar(std::nullopt);
            else s.setHoveredBar(days[days.size() - 1 - size_t(n)]);
        });
    });
    // Self-update: the sheet, the sample states of its rows and cards, and What's New put away.
    words.add("update", [](const ScriptStep&, ScriptContext& c) {
        Updater* updater = c.model.appContext().updater;
        if (!updater) return;
        QWidget* main = DebugSnapshots::mainWindow();
        if (main) main->show();
        UpdateWindow::show(*updater);
    });
    // The lambda keeps a bare pointer to the state's name, which stays valid because string
    // literals live as long as the program. The words become "updateready", "updatedownloading"
    // and "updatemanual".
    for (const char* state : {"ready", "downloading", "manual"})
        words.add(QStringLiteral("update") + state, [state](const ScriptStep&, ScriptContext& c) {
            if (Updater* updater = c.model.appContext().updater) updater->debugShow(state);
        });
    words.add("whatsnew", [](const ScriptStep&, ScriptContext& c) {
        if (Updater* updater = c.model.appContext().updater) updater->debugShow("whatsnew");
    });
    words.add("nowhatsnew", [](const ScriptStep&, ScriptContext& c) {
        if (Updater* updater = c.model.appContext().updater) updater->dismissWhatsNew();
    });
    // The tray panel: opened or closed, and half a second later its item's state in the log and its
    // window captured.
    words.add("openmenubar", [](const ScriptStep&, ScriptContext& c) {
        if (!c.statusItem) return;
        // This toggles, so the same word closes a panel that is open. In that case the state is
        // still logged below, but no picture is saved.
        c.statusItem->toggle();
        QPointer<StatusItemController> item(c.statusItem);
        const QString dir = c.shotsDir;
        QTimer::singleShot(500, c.statusItem, [item, dir] {
            if (!item) return;
            DebugSnapshots::appendLog("menubar: " + item->debugState());
            QWidget* panel = item->debugPanel();
            if (panel && panel->isVisible()) panel->grab().save(dir + "/statuspanel.png", "PNG");
        });
    });
    words.add("panelscrollers", [](const ScriptStep&, ScriptContext& c) {
        QWidget* panel = c.statusItem ? c.statusItem->debugPanel() : nullptr;
        if (!panel || !panel->isVisible()) return;
        std::vector<QAbstractScrollArea*> areas;
        // Collected without tallAreas' limits, so small and hidden areas in the panel are listed
        // as well.
        scrollAreas(panel, areas);
        for (QAbstractScrollArea* a : areas)
            DebugSnapshots::appendLog("panel scroll view: scroller=" +
                                      QString::fromLatin1(a->verticalScrollBar()->metaObject()->className()) +
                                      " policy=" + QString::number(int(a->verticalScrollBarPolicy())) + " frame=" + rect(a->geometry()));
    });
    // The running animations: those whose widget shows count as visible, the others as hidden.
    words.add("animcount", [](const ScriptStep& step, ScriptContext&) {
        QStringList visible, hidden;
        // The application object comes first, for animations parented to it and not to a widget.
        // An animation with no parent at all is not found from any of these roots.
        std::vector<QObject*> roots{qApp};
        for (QWidget* w : QApplication::topLevelWidgets()) roots.push_back(w);
        for (QObject* root : roots)
            for (QAbstractAnimation* a : root->findChildren<QAbstractAnimation*>()) {
                if (a->state() != QAbstractAnimation::Running) continue;
                // Climbs from the animation to the nearest widget above it. If there is none,
                // owner ends as null, the entry has no widget name and it counts as hidden.
                QObject* owner = a->parent();
                while (owner && !owner->isWidgetType()) owner = owner->parent();
                const auto* widget = static_cast<QWidget*>(owner);
                QString entry = QString::fromLatin1(a->metaObject()->className());
                if (widget) entry += "/" + QString::fromLatin1(widget->metaObject()->className());
                (widget && widget->isVisible() ? visible : hidden) << entry;
            }
        // Repeats are dropped from the printed names alone. The counts use the full lists, so
        // three equal animations count as 3 and are named once.
        auto distinct = [](QStringList l) {
            l.removeDuplicates();
            l.sort();
            return l.join(" | ");
        };
        // The two lists go in through a single arg call, so a percent sign and digit in the first
        // could not be taken for the second's place.
        DebugSnapshots::appendLog(QStringLiteral("animations %1: %2 visible, %3 hidden\n  visible: %4\n  hidden: %5")
                                      .arg(step.arg(0).value_or(QString()))
                                      .arg(visible.size())
                                      .arg(hidden.size())
                                      .arg(distinct(visible), distinct(hidden)));
    });
}

}  // namespace corvane
