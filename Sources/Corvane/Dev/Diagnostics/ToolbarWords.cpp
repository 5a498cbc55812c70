// The words that steer the toolbar, the dashboards and the overlay layer: the card style and the
// appearance setting, a dashboard's selection, favourites and filters, sessions shown as removed, a
// live session opened, posted mouse clicks, the right-click targets, sample dialogs, popovers,
// tooltips, toasts and menus, the menu bar's shortcuts and the live sparks. Each does nothing when
// what it needs is missing.
#include <QAbstractScrollArea>
#include <QApplication>
#include <QContextMenuEvent>
#include <QMainWindow>
#include <QMenu>
#include <QMenuBar>
#include <QMouseEvent>
#include <QPointer>
#include <QScrollBar>
#include <QTimer>
#include <QWidget>
#include <algorithm>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/DeleteOutcome.h"
#include "Corvane/Store/Preferences.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Components/AnimationGate.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/RenamePopover.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/MenuPanel.h"
#include "Corvane/Views/Overlay/OverlayCenter.h"
#include "Corvane/Views/Overlay/PopupMenu.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Corvane/Views/Shell/RootToolbar.h"
#include "Ludrel/Model/AgentTraits.h"

namespace corvane {

namespace {

QString yes(bool b) { return b ? QStringLiteral("true") : QStringLiteral("false"); }

// The first `count` sessions the dashboard shows (fewer when fewer show).
ludrel::SessionList firstVisible(const DashboardState& d, long long count) {
    // The clamp runs on the signed count before the cast, so a negative count yields an empty list
    // instead of wrapping to a huge size. With three sessions showing, 5 gives all three and -2
    // gives none.
    ludrel::SessionList out;
    const auto& visible = d.visible();
    const size_t n = size_t(std::clamp<long long>(count, 0, (long long)visible.size()));
    for (size_t i = 0; i < n; ++i) out.push_back(visible[i]);
    return out;
}

// Where steps measure from: the main window's content (below a menu bar), else the window itself.
QWidget* contentOf(QWidget* window) {
    // A main window without a central widget falls through to the window itself, so callers can
    // measure and post against the result either way. The pointer is null only when `window` is.
    if (auto* main = qobject_cast<QMainWindow*>(window); main && main->centralWidget()) return main->centralWidget();
    return window;
}

// Posts a press (and for the left button a release) to the widget under the point, in the content's
// coordinates from its top left. A right press also asks for the context menu, as the platform does.
void postClick(QWidget* content, QPointF at, Qt::MouseButton button) {
    // childAt finds the deepest visible child and returns null where no child lies under the
    // point; the content then takes the click itself.
    QWidget* target = content->childAt(at.toPoint());
    if (!target) target = content;
    // The target is the content or one of its descendants, which mapFrom requires. The widget
    // point and the screen point both derive from the same content point, so they agree.
    const QPointF local = target->mapFrom(content, at);
    const QPointF global = content->mapToGlobal(at);
    // postEvent takes ownership, so the events must come from the heap. They are delivered when
    // the event loop next runs: the caller returns before the widget has reacted. A press counts
    // its own button among those held down.
    QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonPress, local, global, button, button, Qt::NoModifier));
    if (button == Qt::LeftButton) {
        // The release goes to the widget that got the press, and its held buttons are empty
        // because Qt leaves out the button that caused a release.
        QApplication::postEvent(target, new QMouseEvent(QEvent::MouseButtonRelease, local, global, button, Qt::NoButton,
                                                        Qt::NoModifier));
    } else {
        // No release follows a right press; the context menu event stands in its place, queued
        // behind the press so that the widget sees the press first.
        QApplication::postEvent(target, new QContextMenuEvent(QContextMenuEvent::Mouse, local.toPoint(), global.toPoint()));
    }
}

// A heading and its lines, each line on its own indented by two spaces.
QString indented(const QString& heading, const QStringList& lines) {
    // With no lines the heading stands alone, without a trailing line break. Heading "a:" with
    // lines "x" and "y" gives "a:", then "  x", then "  y".
    return lines.isEmpty() ? heading : heading + "\n  " + lines.join("\n  ");
}

// A null window is accepted, so a caller can pass the main window lookup straight in.
void bringFront(QWidget* window) {
    if (!window) return;
    window->raise();
    window->activateWindow();
}

// Shows a toast by one of two routes: directly through the context's toaster when there is one,
// otherwise through the context's own showToast, which needs the kind translated. A title adds a
// button with an empty handler, so pressing it runs no work of its own.
void showToast(ScriptContext& c, const QString& text, Toaster::Kind kind, std::optional<QString> actionTitle) {
    if (Toaster* toaster = c.model.appContext().toaster) {
        std::optional<Toaster::Action> action;
        if (actionTitle) action = Toaster::Action{*actionTitle, [] {}};
        toaster->show(text, kind, action);
        return;
    }
    // A kind that is neither success nor warning becomes an error, so a kind added later would
    // show as an error until it gets its own case here.
    const ToastKind k = kind == Toaster::Kind::success ? ToastKind::success
                        : kind == Toaster::Kind::warning ? ToastKind::warning
                                                         : ToastKind::error;
    if (actionTitle) c.model.appContext().showToast(text, k, *actionTitle, [] {});
    else c.model.appContext().showToast(text, k);
}

// Turns Qt menu text into what the user reads. A doubled ampersand is a literal one and a single
// one marks the mnemonic, so the doubled ones are parked as a control character while the single
// ones are removed: "&Find && Replace" becomes "Find & Replace". Removing first would lose the
// literal ampersand too.
QString plainTitle(QString title) {
    title.replace(QLatin1String("&&"), QStringLiteral("\x01"));
    title.remove(QLatin1Char('&'));
    title.replace(QStringLiteral("\x01"), QStringLiteral("&"));
    return title;
}

// Walks the menus depth first and appends to `out`, a parent's line before those of its submenu.
// `prefix` carries the titles above, so an entry reads like "File › Save  Ctrl+S  action=-
// enabled=true", with "-" for a missing object name or shortcut.
void walkMenu(const QList<QAction*>& actions, const QString& prefix, QStringList& out) {
    for (QAction* a : actions) {
        if (a->isSeparator()) continue;
        const QString title = plainTitle(a->text());
        const QKeySequence keys = a->shortcut();
        // Only the first chord of a shortcut is judged, though the whole sequence is printed. An
        // action without one gets an empty combination, whose key equals none of those watched
        // below.
        const QKeyCombination first = keys.isEmpty() ? QKeyCombination() : keys[0];
        const Qt::Key key = first.key();
        const bool ctrl = first.keyboardModifiers().testFlag(Qt::ControlModifier);
        const bool watched = key == Qt::Key_F || key == Qt::Key_K || key == Qt::Key_Comma || key == Qt::Key_B || key == Qt::Key_S;
        // Ctrl has to be held, but other modifiers may be as well, so Ctrl+Shift+F is listed like
        // Ctrl+F. Entries that mention the sidebar are listed even with no shortcut.
        if ((ctrl && watched) || title.contains(QLatin1String("Sidebar"))) {
            const QString name = a->objectName().isEmpty() ? QStringLiteral("-") : a->objectName();
            out << prefix + title + "  " + (keys.isEmpty() ? QStringLiteral("-") : keys.toString(QKeySequence::PortableText)) +
                       "  action=" + name + "  enabled=" + yes(a->isEnabled());
        }
        // Submenus are entered whether or not their own entry was listed; otherwise the shortcuts
        // inside an unlisted menu would be missed.
        if (QMenu* sub = a->menu()) walkMenu(sub->actions(), prefix + title + " › ", out);
    }
}

}  // namespace

// Gives an empty list for a null bar, and for one whose menus hold no watched entry.
QStringList menuKeyLines(const QMenuBar* bar) {
    QStringList out;
    if (bar) walkMenu(bar->actions(), QString(), out);
    return out;
}

// Takes optionals so that a step's numbers can be passed on unchecked; if either is missing, no
// click is posted. The point is measured from the content's top left, not from the window frame.
void clickAt(const std::optional<double>& x, const std::optional<double>& y) {
    QWidget* window = DebugSnapshots::mainWindow();
    if (!window || !x || !y) return;
    postClick(contentOf(window), {*x, *y}, Qt::LeftButton);
}

// Registers the handlers under their words; nothing here runs until a script step names one. The
// handlers capture nothing and reach the model through the context passed in, so they hold no
// state between steps.
void addToolbarWords(ScriptWords& words) {
    // The toolbar's parts in their order across it, with those centred in it.
    words.add("toolbaritems", [](const ScriptStep&, ScriptContext&) {
        QWidget* window = DebugSnapshots::mainWindow();
        auto* toolbar = window ? window->findChild<RootToolbar*>() : nullptr;
        if (!toolbar) return;
        std::vector<QWidget*> items;
        // Only direct children count, and non-widget children such as layouts are passed over,
        // which is what makes the static cast valid.
        for (QObject* child : toolbar->children())
            if (child->isWidgetType()) items.push_back(static_cast<QWidget*>(child));
        // Sorting is by left edge, and stable, so parts that share an x, such as ones not laid out
        // yet, keep their child order.
        std::stable_sort(items.begin(), items.end(), [](QWidget* a, QWidget* b) { return a->x() < b->x(); });
        QStringList lines, centred;
        for (QWidget* w : items) {
            const QString type = QString::fromLatin1(w->metaObject()->className());
            const QString id = w->objectName().isEmpty() ? type : w->objectName();
            lines << id + "  " + type + "  view=" + Fmt::rect(w->geometry()) + "  visible=" + yes(w->isVisible());
            // Child geometry is in the toolbar's coordinates, so its centre compares directly with
            // half the width. Two pixels of slack absorb integer rounding: in a toolbar 1001 wide
            // the middle is 500, and a part at x 452 that is 100 wide centres on 501 and counts.
            if (std::abs(w->geometry().center().x() - toolbar->width() / 2) <= 2) centred << id;
        }
        DebugSnapshots::appendLog(
            indented(QStringLiteral("toolbar items (%1), centered=[%2]:").arg(items.size()).arg(centred.join(", ")), lines));
    });
    // The right-click targets on view in the main window.
    words.add("targets", [](const ScriptStep& step, ScriptContext&) {
        DebugSnapshots::appendLog(indented("targets (" + step.text + "):", ContextMenus::debugTargets(DebugSnapshots::mainWindow())));
    });
    // Any argument other than "on" switches lite cards off; with no argument the setting is left
    // alone.
    words.add("lite", [](const ScriptStep& step, ScriptContext& c) {
        if (const auto flag = step.arg(0)) c.model.prefs().setLiteCards(*flag == "on");
    });
    words.add("theme", [](const ScriptStep& step, ScriptContext& c) {
        const auto raw = step.arg(0);
        if (!raw) return;
        // A name that does not convert to a mode leaves the current appearance in place.
        if (const auto mode = appearanceModeFromRaw(raw->toStdString())) c.model.prefs().setAppearance(*mode);
    });
    // Replaces the selection rather than adding to it. "on" with a third argument of 3 selects the
    // first three visible sessions; without a third argument, or with one that gives no count, the
    // selection ends up empty. It is set after the mode, so the set built here has the last word.
    words.add("selecting", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto flag = step.arg(1);
        if (!agent || !flag) return;
        DashboardState& d = c.model.dashboards().of(*agent);
        d.setSelecting(*flag == "on");
        std::set<std::string> selected;
        if (step.arg(2))
            for (const auto& s : firstVisible(d, step.count(2).value_or(0))) selected.insert(s.id());
        d.setSelected(selected);
    });
    // A count of zero means the reverse of the others: it takes the favourite mark off the visible
    // sessions instead of giving it. A negative count marks none, since firstVisible clamps it to
    // an empty list.
    words.add("favorite", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto count = step.count(1);
        if (!agent || !count) return;
        DashboardState& d = c.model.dashboards().of(*agent);
        if (*count != 0) {
            c.model.operations().setFavorite(firstVisible(d, *count), true);
            return;
        }
        // Works on a copy and stores it in one go. Favourites hidden by the dashboard's current
        // filters are not in `visible()`, so they keep their mark.
        auto favorites = c.model.prefs().favorites();
        for (const auto& s : d.visible()) favorites.erase(s->id());
        c.model.prefs().setFavorites(favorites);
    });
    // The value is read by kind: the three switches treat anything but "on" as off, while "source"
    // takes a source name, or "all" to lift the restriction. An unknown kind changes nothing.
    words.add("dashfilter", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto kind = step.arg(1), value = step.arg(2);
        if (!agent || !kind || !value) return;
        DashboardState& d = c.model.dashboards().of(*agent);
        const AgentStore& store = c.model.feed().store(*agent);
        const bool on = *value == "on";
        if (*kind == "favorites") d.setFavoritesOnly(on);
        else if (*kind == "programmatic") d.setIncludeProgrammatic(on, store);
        else if (*kind == "named") d.setNamedOnly(on);
        else if (*kind == "source")
            d.pickSource(*value == "all" ? std::nullopt : std::optional<std::string>(value->toStdString()), store);
    });
    words.add("sparkcheck", [](const ScriptStep&, ScriptContext& c) {
        QWidget* judged = nullptr;
        // Picks the first visible window wider than 600 pixels as the one to judge, so small
        // panels and popups are passed over. It stays null when there is none, and the log then
        // says windowVisible=false.
        for (QWidget* w : DebugSnapshots::windows())
            if (w->isVisible() && w->width() > 600) {
                judged = w;
                break;
            }
        for (const ClaudeSpark* spark : ClaudeSpark::all()) qInfo("SPARKVIEW %s", qPrintable(spark->describeForDebug()));
        int working = 0;
        // Counts only sessions whose agent has a running spark in its look, so that the figure can
        // be compared with the number of sparks running. The word logs both and leaves the
        // comparison to the reader.
        for (const auto& s : c.model.liveTracker().workingSessions())
            if (ludrel::agentTraits(s.agent()).look.runningSpark) ++working;
        const bool reduceMotion = ReduceMotion::enabled();
        // Qt still reports a minimised window as visible, hence the separate test.
        qInfo("SPARKCHECK running=%d working=%d reduceMotion=%s windowVisible=%s", ClaudeSpark::running(), working,
              qPrintable(yes(reduceMotion)), qPrintable(yes(judged && judged->isVisible() && !judged->isMinimized())));
    });
    // A live session opened as the tray panel's rows open it: those working first, then the open ones.
    words.add("menuopen", [](const ScriptStep& step, ScriptContext& c) {
        // One index runs through both lists end to end. With two working and three open sessions,
        // index 3 is the second open one. A step without an index opens the first.
        const LiveTracker& live = c.model.liveTracker();
        const size_t working = live.workingSessions().size(), total = working + live.openSessions().size();
        const long long index = step.count(0).value_or(0);
        // Checked while still signed, so a negative index is reported instead of turning into a
        // huge unsigned one.
        if (index < 0 || index >= (long long)total) {
            qInfo("MENUOPEN no session %lld of %zu", index, total);
            return;
        }
        const size_t i = size_t(index);
        const ludrel::SessionSummary& s = i < working ? live.workingSessions()[i] : live.openSessions()[i - working];
        qInfo("MENUOPEN %s %s", s.id().c_str(), s.title.c_str());
        c.model.openSession(s.id());  // and brings the main window forward
    });
    // The first sessions of an agent worth opening (5 messages or more, not run by a program) shown as
    // removed three days ago from now on.
    words.add("removedsample", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        if (!agent) return;
        const long long count = step.count(1).value_or(1);
        AgentStore& store = c.model.feed().store(*agent);
        std::set<std::string> ids;
        for (const ludrel::SessionSummary& s : store.sessions()) {
            // The set's size is the count so far, so an id that turns up twice uses one place.
            // Tested before the insert, it lets a count of zero or less select nothing.
            if ((long long)ids.size() >= count) break;
            if (!s.isProgrammatic && s.messageCount >= 5) ids.insert(s.id());
        }
        store.addRemovedSample(ids);
        // The session list is published only once the ids are registered; the other way round it
        // would go out before the sample applied.
        c.model.feed().publish(*agent, store.sessions());
    });
    // The scroll area under a point a little right of the middle of the window, scrolled to its end.
    words.add("scrollbottom", [](const ScriptStep&, ScriptContext&) {
        QWidget* window = DebugSnapshots::mainWindow();
        if (!window) return;
        QWidget* content = contentOf(window);
        // For content 1000 by 600 this looks at (620, 300).
        QWidget* hit = content->childAt(QPoint(int(content->width() * 0.62), content->height() / 2));
        QAbstractScrollArea* area = nullptr;
        // Climbs from the widget hit through its parents and stops at the first scroll area, so
        // the innermost of nested ones scrolls. When nothing was hit the loop never starts.
        for (QWidget* w = hit; w && !area; w = w->parentWidget()) area = qobject_cast<QAbstractScrollArea*>(w);
        if (area) area->verticalScrollBar()->setValue(area->verticalScrollBar()->maximum());
    });
    words.add("rightclick", [](const ScriptStep& step, ScriptContext&) {
        QWidget* window = DebugSnapshots::mainWindow();
        if (!window) return;
        bringFront(window);
        double x = 820, y = 460;
        // A single argument is ignored and both defaults apply. With two, each coordinate falls
        // back by itself, so an x that gives no number still leaves the y as asked.
        if (step.args.size() >= 2) {
            x = step.number(0).value_or(820);
            y = step.number(1).value_or(460);
        }
        postClick(contentOf(window), {x, y}, Qt::RightButton);
    });
    words.add("click", [](const ScriptStep& step, ScriptContext&) { clickAt(step.number(0), step.number(1)); });
    // The callbacks passed here do no work, so accepting the dialog moves nothing to the Trash.
    words.add("dialogtest", [](const ScriptStep&, ScriptContext&) {
        OverlayCenter::main().confirm(QStringLiteral("Delete “fix-login-redirect-loop”?"),
                                      QStringLiteral("Session files go to the Trash, so you can restore them. Sessions an "
                                                     "agent is still working in are skipped."),
                                      QStringLiteral("trash"), QStringLiteral("Move to Trash"), true, QStringLiteral("Cancel"),
                                      nullptr, [] {});
    });
    words.add("popovertest", [](const ScriptStep&, ScriptContext& c) {
        const ludrel::SessionList& sessions = c.model.feed().store(ludrel::AgentID::claude).sessions();
        if (sessions.empty()) return;
        const ludrel::SessionRef session = sessions.ref(0);
        // The popover's builder and rename callback can run after this step has returned, so they
        // hold the model's address and the session reference rather than the step's context.
        AppModel* model = &c.model;
        OverlayCenter::main().showPopover(QRectF(760, 420, 80, 24), nullptr, [model, session]() -> QWidget* {
            // This sample is live: the name entered goes to the real rename operation for the
            // first Claude session. An empty result means success; an exception's message is
            // handed to the popover as the error text.
            auto rename = [model, session](const QString& name) -> std::optional<QString> {
                try {
                    model->operations().rename(*session, name.toStdString());
                    return std::nullopt;
                } catch (const std::exception& e) {
                    return QString::fromUtf8(e.what());
                }
            };
            return new RenamePopover(session->customTitle, rename, [] { OverlayCenter::main().dismissPopover(); });
        });
    });
    words.add("tiptest", [](const ScriptStep& step, ScriptContext&) {
        QWidget* window = DebugSnapshots::mainWindow();
        if (!window) return;
        const QString text = step.arg(0).value_or(QStringLiteral("in 696 · out 353k · cache read 123M · cache write 1.33M"));
        // 700 right of the window's left edge and 300 below its top.
        const QRect frame = window->frameGeometry();
        // frameGeometry is in screen coordinates and includes the title bar, so the offset does
        // too: a window at (100, 50) puts the tip at (800, 350).
        Tooltips::show(text);
        Tooltips::present(text, QPointF(frame.left() + 700, frame.top() + 300));
    });
    words.add("toasttest", [](const ScriptStep& step, ScriptContext& c) {
        const auto variant = step.arg(0);
        // A missing argument equals neither variant. It falls to the plain toast at the end, as
        // "cantdelete" does when the agent is missing, has no sessions, or the outcome yields no
        // toast.
        if (variant == QStringLiteral("cantdelete")) {
            if (const auto agent = step.agent(1)) {
                const ludrel::SessionList& sessions = c.model.feed().store(*agent).sessions();
                if (!sessions.empty()) {
                    // The outcome is filled in by hand with one unsupported session, so the
                    // wording comes from the real toast code while nothing is deleted.
                    DeleteOutcome outcome;
                    outcome.unsupported.push_back(sessions.ref(0));
                    if (const auto toast = outcome.toast()) {
                        const Toaster::Kind kind = toast->kind == ToastKind::success ? Toaster::Kind::success
                                                   : toast->kind == ToastKind::warning ? Toaster::Kind::warning
                                                                                       : Toaster::Kind::error;
                        showToast(c, QString::fromStdString(toast->message), kind, std::nullopt);
                        return;
                    }
                }
            }
        } else if (variant == QStringLiteral("long")) {
            showToast(c, QStringLiteral("Renamed — Claude Code shows it when the session reopens"), Toaster::Kind::success,
                      QStringLiteral("Copy /rename"));
            return;
        }
        showToast(c, QStringLiteral("Saved corvane.md to Downloads"), Toaster::Kind::success, QStringLiteral("Show in Files"));
    });
    // Acts on the menu open at that moment, so an earlier step has to have opened one.
    words.add("menukey", [](const ScriptStep& step, ScriptContext&) {
        const auto key = step.arg(0);
        MenuPanel* menu = PopupMenu::current();
        if (key && menu) menu->press(*key);
    });
    words.add("menutest", [](const ScriptStep&, ScriptContext&) {
        // The entries cover an icon, a separator, a tick, a submenu, a disabled item and a
        // destructive one. Their actions are empty, and the submenu's parent has none because it
        // serves to open its children.
        std::vector<PopupItem> items;
        items.push_back(PopupItem::make("Open Conversation", [] {}, QStringLiteral("bubble.left.and.bubble.right")));
        items.push_back(PopupItem::make("Open in New Window", [] {}, QStringLiteral("macwindow.badge.plus")));
        items.push_back(PopupItem::separator());
        PopupItem oldest = PopupItem::make("Oldest first", [] {});
        oldest.checked = true;
        items.push_back(oldest);
        PopupItem project = PopupItem::make("Open Project In", nullptr);
        project.children = {PopupItem::make("Cursor", [] {}), PopupItem::make("Visual Studio Code", [] {})};
        items.push_back(project);
        PopupItem disabled = PopupItem::make("Disabled item", [] {});
        disabled.isEnabled = false;
        items.push_back(disabled);
        PopupItem del = PopupItem::make("Delete", [] {}, QStringLiteral("trash"));
        del.destructive = true;
        items.push_back(del);
        // The window comes forward first, so that its activation is not requested once the menu is
        // already up.
        bringFront(DebugSnapshots::mainWindow());
        PopupMenu::show(items, QRectF(700, 340, 180, 26), nullptr, 0, std::nullopt, nullptr);
    });
    words.add("menukeys", [](const ScriptStep&, ScriptContext&) {
        auto* main = qobject_cast<QMainWindow*>(DebugSnapshots::mainWindow());
        // QMainWindow creates an empty menu bar when it has none, so the bar is null only when
        // there is no main window of that class. Either way the logged text is empty.
        DebugSnapshots::appendLog(menuKeyLines(main ? main->menuBar() : nullptr).join("\n"));
    });
}

}  // namespace corvane
