// The words of the tray: the panel measured and drawn offscreen, its tab switch sampled and captured,
// the tray's glyph on light and dark grounds and the settings it reads; offscreen samples of tooltips
// and bars; accounts, made-up limits and markers for outside samplers; the sidebar, the published
// pages, the add-link form and the folder-path editor. Each does nothing when what it needs is missing.
#include <QAbstractButton>
#include <QApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QPainter>
#include <QPointer>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>
#include <memory>

#include "Corvane/Dev/Diagnostics/DebugSnapshots.h"
#include "Corvane/Dev/Diagnostics/ScriptWords.h"
#include "Corvane/App/StatusItemController.h"
#include "Corvane/Store/AppModel.h"
#include "Corvane/Store/MenuBarPanelState.h"
#include "Corvane/Store/Preferences.h"
#include "Corvane/Store/RetentionService.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/DesktopScheme.h"
#include "CorvaneTheme/HexColor.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/IndeterminateBar.h"
#include "Corvane/Views/MenuBar/GaugeIcon.h"
#include "Corvane/Views/MenuBar/MenuBarPanelView.h"
#include "Corvane/Views/Overlay/TooltipPreview.h"
#include "Corvane/Views/Overview/AccountsLimitCard.h"
#include "Corvane/Views/Settings/AgentsSettingsView.h"
#include "Corvane/Views/Shell/RootView.h"

namespace corvane {

namespace {

// Two device pixels per point: a canvas of 380 by 400 points holds 760 by 800 pixels.
constexpr double sampleScale = 2;

// While the tray panel is shown it follows the agent named, as when the user picks its tab; a text
// naming no agent clears the choice.
void followInPanel(ScriptContext& c, const QString& tab) {
    // The context may have no status item, and the item may have no panel yet; in both cases, as
    // with a hidden panel, the preference stays as it was.
    QWidget* panel = c.statusItem ? c.statusItem->debugPanel() : nullptr;
    if (!panel || !panel->isVisible()) return;
    c.model.prefs().setMenuBarAgent(ludrel::agentIDFromRaw(tab.toStdString()));
}

bool appDark() { return AppearanceState::shared().current() == Appearance::dark; }

QImage canvas(QSize points) {
    // The pixel size is multiplied first and the ratio set afterwards, so painters on the image
    // work in points. The fill is needed because a new QImage starts with undefined pixels.
    QImage image(points * sampleScale, QImage::Format_ARGB32_Premultiplied);
    image.setDevicePixelRatio(sampleScale);
    image.fill(Qt::transparent);
    return image;
}

// A strip drawn by a function, for the samples of painted-only parts.
class PaintStrip final : public QWidget {
public:
    PaintStrip(int height, std::function<void(QPainter&, const QRectF&)> paint) : paint_(std::move(paint)) {
        setFixedHeight(height);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        paint_(p, QRectF(rect()));
    }

private:
    std::function<void(QPainter&, const QRectF&)> paint_;
};

// The widget paints itself into the image, so windows lying over it do not show. The image carries
// the widget's device pixel ratio, which callers that measure in it must divide out.
QImage grabWindow(QWidget* window) { return window->grab().toImage(); }

void writePng(const QImage& image, const QString& path) {
    if (!image.isNull()) image.save(path, "PNG");
}

}  // namespace

// Registers the words with their handlers. Work that has to wait runs from single-shot timers with
// the model as context object, so it is dropped if the model is destroyed first. Those timers copy
// what they need and do not refer to the step or the context, which need not last until they fire.
void addPanelWords(ScriptWords& words) {
    // The panel's content built apart from its window, fitted three times to its own size hint.
    for (const char* word : {"panelsize", "menubar"})
        words.add(word, [](const ScriptStep&, ScriptContext& c) {
            AppModel& m = c.model;
            MenuBarPanelState::Parts parts{m.feed(), m.liveTracker(), m.navigation(), m.menuBar(), m.appContext(), &m.analytics()};
            MenuBarPanelState state(parts, MenuBarPanelState::Actions{});
            // The state is active from before the view is built until after the picture is saved.
            // Being declared first, it also outlives the view that was built on it.
            state.setActive(true);
            MenuBarPanelView view(state, [](const AccountsLimitCardInfo& info, QWidget* parent) -> QWidget* {
                return new AccountsLimitCard(info, LimitCard::Actions{}, parent);
            });
            // Keeps the widget off the screen while it is laid out and rendered like a shown one.
            view.setAttribute(Qt::WA_DontShowOnScreen);
            view.setGeometry(0, 0, 380, 400);
            view.refresh();
            QElapsedTimer clock;
            clock.start();
            QStringList sizes;
            // A size hint can change once the content has been laid out at another size, so each
            // round measures at the result of the one before. The three sizes in the log show
            // whether it settles: equal second and third sizes mean one fit was enough.
            for (int i = 0; i < 3; ++i) {
                const QSize fit = view.sizeHint();
                sizes << QStringLiteral("%1x%2").arg(fit.width()).arg(fit.height());
                view.resize(fit);
                // A resize alone may leave layout work for a later event, and control does not
                // return to the event loop between rounds. Activating applies it now, so the next
                // hint reflects the new size.
                if (view.layout()) view.layout()->activate();
            }
            // The time covers the three fits only: the clock starts after refresh and is read
            // before the panel is rendered.
            DebugSnapshots::appendLog("panelsize: " + sizes.join(" → ") + QStringLiteral(" in %1 ms").arg(clock.elapsed()));
            QImage image = canvas(view.size());
            view.render(&image);
            writePng(image, c.shotsDir + "/panel.png");
            state.setActive(false);
        });
    // The tab switch as the panel animates it: where the card ends, 17 times 30 ms apart.
    words.add("panelframes", [](const ScriptStep& step, ScriptContext& c) {
        const auto tab = step.arg(0);
        if (!tab) return;
        followInPanel(c, *tab);
        // One list shared by the 17 timers; it lives until the last of them has run.
        auto bottoms = std::make_shared<QStringList>();
        // The status item may be destroyed between two samples; the guarded pointer then reads
        // null and the remaining samples are skipped.
        QPointer<StatusItemController> item(c.statusItem);
        for (int i = 0; i <= 16; ++i)
            QTimer::singleShot(i * 30, &c.model, [item, bottoms, i, tab = *tab] {
                QWidget* panel = item ? item->debugPanel() : nullptr;
                // A sample taken while the panel is hidden adds nothing, not even a gap, so the
                // logged list can be shorter than 17 and its positions then no longer give the
                // times. The last timer, at 16 × 30 = 480 ms, writes the line even when the list
                // is empty.
                if (panel && panel->isVisible()) {
                    // The card's bottom is found in image pixels and divided by the ratio: row 900
                    // at ratio 2 is logged as 450.
                    const QImage image = grabWindow(panel);
                    if (!image.isNull())
                        *bottoms << QString::number(DebugSnapshots::cardBottom(image) / image.devicePixelRatio(), 'f', 0);
                }
                if (i == 16) DebugSnapshots::appendLog("panelframes " + tab + " card bottom: " + bottoms->join(" "));
            });
    });
    words.add("paneltab", [](const ScriptStep& step, ScriptContext& c) {
        const auto tab = step.arg(0);
        if (!tab) return;
        followInPanel(c, *tab);
        QPointer<StatusItemController> item(c.statusItem);
        // Waits 800 ms, well past the 480 ms that panelframes samples, so that the picture shows
        // the panel after its switch.
        QTimer::singleShot(800, &c.model, [item, tab = *tab, dir = c.shotsDir] {
            // The state is logged whether or not the panel is visible, with "-" when the status
            // item is gone; the picture needs a visible panel.
            DebugSnapshots::appendLog("paneltab " + tab + ": " + (item ? item->debugState() : QStringLiteral("-")));
            QWidget* panel = item ? item->debugPanel() : nullptr;
            if (!panel || !panel->isVisible()) return;
            writePng(grabWindow(panel), dir + "/panel-" + tab + "-" + (appDark() ? "dark" : "light") + ".png");
        });
    });
    // The tray's glyph as it is drawn now, and on a light and a dark ground with 8 points each side.
    words.add("barshot", [](const ScriptStep&, ScriptContext& c) {
        if (!c.statusItem || !c.statusItem->shown()) return;
        const auto& shown = *c.statusItem->shown();
        const QString figure = MenuBarLabel::shortFigure(shown, c.model.prefs().menuBarMetric());
        const QSize size(22, 22);
        // This first picture follows the desktop's preference for dark, not the application's
        // appearance, which can differ from it.
        const QPixmap current = GaugeIcon::trayIcon(shown.gauge, figure, systemPrefersDark()).pixmap(size, sampleScale);
        if (current.isNull()) return;
        writePng(current.toImage(), c.shotsDir + "/menubar-item.png");
        for (const bool dark : {false, true}) {
            const QPixmap glyph = GaugeIcon::trayIcon(shown.gauge, figure, dark).pixmap(size, sampleScale);
            // The canvas is sized from the glyph received, as an icon may return a pixmap of
            // another size than the one asked for. A glyph 22 points wide gives 22 + 16 = 38, and
            // drawing it at x = 8 centres it.
            const QSizeF glyphPoints = glyph.deviceIndependentSize();
            QImage image = canvas(QSize(int(glyphPoints.width()) + 16, int(glyphPoints.height())));
            QPainter p(&image);
            // The greys come out as 0.16 × 255 = 40.8, rounded to 41, for dark and 0.93 × 255 =
            // 237.15, rounded to 237, for light.
            const int grey = int(std::lround((dark ? 0.16 : 0.93) * 255));
            p.fillRect(QRectF(QPointF(), image.deviceIndependentSize()), QColor(grey, grey, grey));
            p.drawPixmap(QPointF(8, 0), glyph);
            p.end();
            writePng(image, c.shotsDir + "/menubar-item-" + (dark ? "dark" : "light") + ".png");
        }
    });
    words.add("baraccount", [](const ScriptStep& step, ScriptContext& c) {
        const auto index = step.count(0);
        if (!index) return;
        const auto accounts = c.model.accounts().accounts(ludrel::AgentID::claude);
        // The index counts from zero in the current list of accounts; one outside the list leaves
        // the preference alone.
        if (*index < 0 || *index >= (long long)accounts.size()) return;
        // The whole map is read, changed in one entry and set again, so the choices made for other
        // agents are kept.
        auto chosen = c.model.prefs().menuBarAccounts();
        chosen["claude"] = accounts[size_t(*index)].id();
        c.model.prefs().setMenuBarAccounts(chosen);
    });
    words.add("barmetric", [](const ScriptStep& step, ScriptContext& c) {
        // Any text other than "every" or "two", and a missing one too, selects the tightest limit.
        const QString mode = step.arg(0).value_or(QString());
        c.model.prefs().setMenuBarMetric(mode == "every" ? MenuBarMetric::everyAccount
                                         : mode == "two" ? MenuBarMetric::twoLimits
                                                         : MenuBarMetric::tightestLimit);
    });
    words.add("barpair", [](const ScriptStep& step, ScriptContext& c) {
        const auto pair = step.arg(0);
        if (!pair) return;
        Preferences::Texts ids;
        // "a+b" gives two ids and "a" gives one. The number is not checked here, so "+" sets an
        // empty list.
        for (const QString& id : pair->split('+', Qt::SkipEmptyParts)) ids.push_back(id.toStdString());
        c.model.prefs().setMenuBarPair(ids);
    });
    // Three tips in each darkness, dark first, as the tip window draws them.
    words.add("tipsample", [](const ScriptStep&, ScriptContext& c) {
        const QStringList texts{"Refresh", "Light theme · click for Dark",
                                "Estimated from token counts at API list prices (recorded cost when the agent stores it). "
                                "Subscription plans are not billed per token."};
        struct Block {
            bool dark;
            std::vector<std::unique_ptr<QWidget>> pills;
            // The 28 points are the margins, 14 above the first pill and 14 below the last.
            int height = 28;
        };
        std::vector<Block> blocks;
        for (const bool dark : {true, false}) {
            Block b{dark, {}, 28};
            for (const QString& t : texts) {
                b.pills.emplace_back(Tooltips::preview(t, dark));
                b.height += b.pills.back()->height();
            }
            // Three pills have two gaps of 10 between them. With pills 30 points high, a block
            // measures 28 + 90 + 20 = 138.
            b.height += 10 * (int(texts.size()) - 1);
            // The block owns its pills through unique pointers, so it can only be moved into the
            // list.
            blocks.push_back(std::move(b));
        }
        QImage image = canvas(QSize(380, blocks[0].height + 14 + blocks[1].height));
        QPainter p(&image);
        int y = 0;
        for (Block& b : blocks) {
            p.fillRect(QRect(0, y, 380, b.height), hexColor(b.dark ? "#1B1C20" : "#F1EEEA"));
            int top = y + 14;
            for (auto& pill : b.pills) {
                // Without the window-background flag a pill does not fill its own rectangle first,
                // so the block's ground shows around its shape.
                pill->render(&p, QPoint(14, top), QRegion(), QWidget::DrawChildren);
                top += pill->height() + 10;
            }
            y += b.height + 14;
        }
        p.end();
        writePng(image, c.shotsDir + "/tips.png");
    });
    // The bars of the limit cards and the progress tracks, in Claude Code's theme and the appearance
    // of the application.
    words.add("barsample", [](const ScriptStep&, ScriptContext& c) {
        const bool dark = appDark();
        const Appearance appearance = dark ? Appearance::dark : Appearance::light;
        QWidget sample;
        sample.setAttribute(Qt::WA_DontShowOnScreen);
        // Theme and appearance are overridden on this one widget, which leaves the application's
        // own settings untouched.
        setThemeOverride(&sample, &Themes::of(ludrel::AgentID::claude));
        setAppearanceOverride(&sample, appearance);
        sample.setAutoFillBackground(true);
        QPalette palette = sample.palette();
        // The canvas starts transparent; this colour, painted through autoFillBackground, gives
        // the bars an opaque ground to be judged on.
        palette.setColor(QPalette::Window, dark ? Qt::black : Qt::white);
        sample.setPalette(palette);
        auto* column = new QVBoxLayout(&sample);
        column->setContentsMargins(12, 12, 12, 12);
        column->setSpacing(10);
        // The values take in both ends, empty and full, and a fill as small as 3 percent, where
        // rounded ends are hardest to draw.
        for (double percent : {0.0, 3.0, 30.0, 100.0}) column->addWidget(new UsageBar(percent, 6, 45.0, 2));
        column->addWidget(new UsageBar(12, 5, std::nullopt, 2));
        column->addWidget(new PaintStrip(4 + 4, [appearance](QPainter& p, const QRectF& r) {
            ProgressTrack::paint(p, r, 4, 2, appearance, [](QPainter& q, const QRectF& inner) {
                ProgressFill::paint(q, inner, 0.02, QColor(0x0A, 0x84, 0xFF));
            });
        }));
        column->addWidget(new PaintStrip(10 + 4, [appearance](QPainter& p, const QRectF& r) {
            ProgressTrack::paint(p, r, 10, 2, appearance, [](QPainter& q, const QRectF& inner) {
                // Two segments with a gap of 2 points: at an inner width of 200 the first runs
                // from 0 to 100 and the second from 102 to 162, leaving the last 38 points of the
                // track bare.
                const double w = inner.width();
                q.setPen(Qt::NoPen);
                q.setBrush(QColor(0xFF, 0x9F, 0x0A));
                q.drawRoundedRect(QRectF(inner.left(), inner.top(), w * 0.5, inner.height()), inner.height() / 2, inner.height() / 2);
                q.setBrush(QColor(0xBF, 0x5A, 0xF2));
                q.drawRoundedRect(QRectF(inner.left() + w * 0.5 + 2, inner.top(), w * 0.3, inner.height()), inner.height() / 2,
                                  inner.height() / 2);
            });
        }));
        column->addWidget(new IndeterminateBar(4));
        // The width is fixed before the size is adjusted, so the height is worked out for 300
        // points. Activating the layout then places the bars before they are rendered, as the
        // widget is never shown.
        sample.setFixedWidth(300);
        sample.adjustSize();
        if (sample.layout()) sample.layout()->activate();
        QImage image = canvas(sample.size());
        sample.render(&image);
        writePng(image, c.shotsDir + "/bars-" + (dark ? "dark" : "light") + ".png");
    });
    words.add("addfolder", [](const ScriptStep& step, ScriptContext& c) {
        const auto agent = step.agent(0);
        const auto path = step.arg(1);
        if (!agent || !path) return;
        // The new path is appended to the agent's list and the preference stored before the
        // accounts are refreshed, so that the refresh can see the added folder.
        auto folders = c.model.prefs().accountFolders();
        folders[std::string(ludrel::rawValue(*agent))].push_back(path->toStdString());
        c.model.prefs().setAccountFolders(folders);
        c.model.feed().refreshAccounts();
    });
    words.add("fakelimits", [](const ScriptStep&, ScriptContext& c) { c.model.limits().debugFill(c.model.feed().installedAgents()); });
    // An empty marker an outside sampler waits for.
    words.add("mark", [](const ScriptStep& step, ScriptContext& c) {
        const auto name = step.arg(0);
        // A slash is refused so that the marker lands directly in the captures' folder. With an
        // empty folder name the path would begin at the file system's root. The argument "scroll"
        // gives "scroll.started".
        if (!name || name->contains('/') || c.shotsDir.isEmpty()) return;
        DiagnosticsFiles::writeWhole(c.shotsDir + "/" + *name + ".started", {});
    });
    words.add("togglesidebar", [](const ScriptStep&, ScriptContext&) { SidebarToggle::toggle(DebugSnapshots::mainWindow()); });
    words.add("published", [](const ScriptStep&, ScriptContext& c) {
        c.model.navigation().setSelection(SidebarItem::agent(ludrel::AgentID::claude));
        c.model.dashboards().of(ludrel::AgentID::claude).setPath({"published-pages"});
    });
    // The add-link form, opened by the published pages' own button once that screen shows.
    words.add("addlink", [](const ScriptStep&, ScriptContext& c) {
        // The callback is optional and is tested before the call. The window is asked for first
        // because the button is later looked up inside it and must be visible to be clicked.
        if (c.model.appContext().showMainWindow) c.model.appContext().showMainWindow();
        c.model.navigation().setSelection(SidebarItem::agent(ludrel::AgentID::claude));
        c.model.dashboards().of(ludrel::AgentID::claude).setPath({"published-pages"});
        // The screen needs a turn of the event loop to appear, so the button is looked up 400 ms
        // later by its object name. If it is absent or hidden by then, the word ends without a
        // click.
        QTimer::singleShot(400, &c.model, [] {
            QWidget* window = DebugSnapshots::mainWindow();
            auto* add = window ? window->findChild<QAbstractButton*>(QStringLiteral("addLink")) : nullptr;
            if (add && add->isVisible()) add->click();
        });
    });
    // Every Claude Code root reads as never set from now on, and is read again.
    words.add("retentionunset", [](const ScriptStep&, ScriptContext& c) {
        RetentionService& retention = RetentionService::of(c.model);
        // The flag must be set before the refresh for that reading to follow it, and it is not
        // taken back here.
        retention.setDebugUnset(true);
        retention.refresh();
    });
    // Settings on the Agents tab, then the folder-path editor of the agent named (Claude Code without one).
    words.add("patheditor", [](const ScriptStep& step, ScriptContext& c) {
        // Only a missing argument falls back to Claude Code; a text that names no agent gives an
        // empty value, and the word stops.
        const auto agent = step.arg(0) ? step.agent(0) : ludrel::AgentID::claude;
        if (!agent) return;
        c.model.navigation().openSettings(SettingsTab::agents);
        QTimer::singleShot(400, &c.model, [agent = *agent] {
            // The view may sit in any top-level window. The search ends at the first visible one,
            // so a single editor is opened.
            for (QWidget* w : QApplication::topLevelWidgets())
                if (auto* view = w->findChild<AgentsSettingsView*>(); view && view->isVisible()) {
                    view->editPath(agent);
                    return;
                }
        });
    });
}

}  // namespace corvane
