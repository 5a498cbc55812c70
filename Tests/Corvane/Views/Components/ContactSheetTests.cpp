// The contact sheet: every element of the UI foundation and the light controls, in every theme, light and
// dark, with their states, rendered offscreen into PNG files under <build>/artifacts/contact-sheet for a
// reviewer to look at. An element that paints nothing (its cell keeps the background colour) fails, and
// each sheet is compared with its baseline (Support/ShotBaseline.h): the app's own theme at full detail,
// the agents' themes, which repeat its layout in their colours, coarse.
// The core's headers come first: they use words that Qt's headers define as macros.
#include "Corvane/Views/Components/CommandPalette.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "Corvane/Views/Components/ClaudeMascot.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ActionStrip.h"
#include "Corvane/Views/Components/Backdrop.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/IndeterminateBar.h"
#include "Corvane/Views/Components/Buttons.h"
#include "Corvane/Views/Components/QuietButton.h"
#include "Corvane/Views/Components/ChartHover.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/StatPill.h"
#include "Corvane/Views/Components/ChipControl.h"
#include "Corvane/Views/Components/ChipButton.h"
#include "Corvane/Views/Components/CheckToggle.h"
#include "Corvane/Views/Components/DropdownButton.h"
#include "Corvane/Views/Components/ChipStrip.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/CommandPalette.h"
#include "Corvane/Views/Components/FlowLayout.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/EmptyState.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Surface.h"
#include "Corvane/Views/Components/GlassField.h"
#include "Corvane/Views/Components/InlineText.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Components/LucideIcon.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/Segments.h"
#include "Corvane/Views/Components/IconSegments.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Overlay/Toaster.h"
#include "Support/ShotBaseline.h"
#include "Corvane/Views/Components/ToastOverlay.h"

#include <QApplication>
#include <QDir>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>
#include <functional>
#include <gtest/gtest.h>
#include <map>

namespace contact_sheet_tests {

using namespace corvane;
using ludrel::AgentID;
using ludrel::LiveState;

namespace {

// Feeds the command palette a fixed set of sessions and a fixed clock, so its picture is the same
// on each run and can be compared with a baseline. The actions do nothing.
class SheetModel final : public PaletteModel {
public:
    explicit SheetModel(AgentID agent) {
        // Three different agents with the sheet's own first: codex gives codex, claude, gemini,
        // and gemini gives gemini, codex, claude. A repeated agent would put two thirds of the
        // sessions in one store.
        agents = {agent, agent == AgentID::codex ? AgentID::claude : AgentID::codex,
                  agent == AgentID::gemini ? AgentID::claude : AgentID::gemini};
        const char* titles[] = {"Fix login redirect", "Refactor the session index", "Write release notes",
                                "Investigate flaky test", "Add dark mode to settings"};
        for (int i = 0; i < 5; ++i) {
            // Sessions 0 and 3 go to the sheet's agent, 1 and 4 to the second and 2 to the third,
            // so each agent has at least one.
            AgentID a = agents[size_t(i % 3)];
            ludrel::SessionSummary s(a, "n" + std::to_string(i), {});
            s.title = titles[i];
            s.titleSource = i == 1 ? ludrel::TitleSource::custom : ludrel::TitleSource::prompt;
            s.promptCount = 3;
            s.cwd = "/home/dev/projects/tovarin";
            if (i % 2 == 0) s.gitBranch = "feature/login";
            // Each session is 4,000 s older than the one before, from the value now() returns down
            // to 16,000 s earlier. Each store is therefore filled newest first.
            s.updatedAt = 1'700'000'000 - i * 4000;
            stores[a].push_back(s);
        }
        // The element exists because session 0 went to agents[0], which is this agent. The key is
        // the summary's id(), the form that live() is asked with, not the bare "n0".
        liveMap[stores[agent][0].id()] = LiveState::running;
    }
    std::vector<AgentID> agents;
    std::map<AgentID, ludrel::SessionList> stores;
    std::map<std::string, LiveState> liveMap;
    std::vector<AgentID> installedAgents() const override { return agents; }
    const ludrel::SessionList& sessions(AgentID a) const override {
        // The result is a reference, so the empty list for an agent without sessions must outlive
        // the call. A static does, where a temporary would dangle.
        static const ludrel::SessionList none;
        auto it = stores.find(a);
        return it == stores.end() ? none : it->second;
    }
    ludrel::LiveState live(AgentID, const std::string& id) const override {
        auto it = liveMap.find(id);
        // Only one session is in the map, so the other four read as idle.
        return it == liveMap.end() ? LiveState::idle : it->second;
    }
    std::int64_t interactiveCount(AgentID a) const override { return std::int64_t(sessions(a).size()); }
    // Equal to the newest session's updatedAt. With the real clock the ages shown would differ
    // from run to run.
    double now() const override { return 1'700'000'000; }
    QString takeSeed() override { return {}; }
    void openSession(const std::string&) override {}
    void openNewMainWindow() override {}
    void closePalette() override {}
};

// One element on the sheet. The size is that of the drawing area alone, without caption and
// margins. The draw function paints into that area in sheet coordinates and takes theme and
// appearance from the host.
struct Cell {
    QString title;
    QSize size;
    std::function<void(QWidget* host, QPainter& p, const QRect& area)> draw;
};

// Hands the widget a mouse move directly, with no window shown and no real cursor. sendEvent
// delivers before it returns, so the hover state is set when the caller renders, and the event may
// live on the stack.
void sendMove(QWidget* w, QPointF pos) {
    QMouseEvent e(QEvent::MouseMove, pos, w->mapToGlobal(pos), Qt::NoButton, Qt::NoButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}
// A press with no release after it, so the widget is still in its pressed state when it is
// rendered.
void sendPress(QWidget* w, QPointF pos) {
    QMouseEvent e(QEvent::MouseButtonPress, pos, w->mapToGlobal(pos), Qt::LeftButton, Qt::LeftButton, Qt::NoModifier);
    QCoreApplication::sendEvent(w, &e);
}

// Renders a widget made by `make` into the area, sized to the area or to its own hint.
Cell widgetCell(QString title, QSize size, std::function<QWidget*(QWidget* host)> make, bool ownSize = true) {
    // The captures are copies because the cell is drawn long after this function has returned.
    return {title, size, [make, ownSize](QWidget* host, QPainter& p, const QRect& area) {
                QWidget* w = make(host);
                // With ownSize the widget gets its size hint, cut to the area; otherwise it fills
                // the area.
                QSize s = ownSize ? w->sizeHint().boundedTo(area.size()) : area.size();
                // The height is asked for at the area's full width, while the width stays that of
                // the hint.
                if (w->hasHeightForWidth() && ownSize) s.setHeight(std::min(area.height(), w->heightForWidth(area.width())));
                // A widget without a size hint reports a width of -1, which boundedTo keeps. It
                // then gets the whole area.
                if (!ownSize || s.width() <= 0) s = area.size();
                w->resize(s);
                // The widget is never shown, so its layout is run by hand to place the children in
                // the new size.
                if (w->layout()) w->layout()->activate();
                // DrawChildren without DrawWindowBackground leaves the sheet's colour wherever the
                // widget paints nothing. With a filled background even an empty widget would pass
                // the painted check.
                w->render(&p, area.topLeft(), QRegion(), QWidget::DrawChildren);
                // The host serves all cells of a sheet, so each widget goes as soon as it is drawn
                // instead of piling up as a child.
                delete w;
            }};
}

// Lists the elements in sheet order; nothing is built or painted until a cell's draw is called.
// The palette cell keeps a reference to the model, so the model must outlive the returned cells.
std::vector<Cell> cells(AgentID agent, SheetModel& model) {
    std::vector<Cell> out;
    auto card = [](QString t, GlassCardStyle s) {
        return Cell{t, {200, 90}, [s](QWidget* host, QPainter& p, const QRect& area) {
                        // Leaves a card of 176 by 66 in the 200 by 90 area, so what is painted
                        // just around it still falls inside the clip.
                        GlassCard::paint(p, QRectF(area).adjusted(12, 10, -12, -14), themeOf(host), appearanceOf(host), s);
                    }};
    };
    out.push_back(card("card", {16, false, false, true}));
    // The second and third values are hover and selected, as the captions tell: each alone here,
    // then both together with a smaller radius.
    out.push_back(card("card hover", {16, true, false, true}));
    out.push_back(card("card selected", {16, false, true, true}));
    out.push_back(card("card hover+selected, radius 10", {10, true, true, false}));
    out.push_back(widgetCell("surface", {200, 90}, [](QWidget* h) {
        auto* label = new QLabel("Surface content");
        return new Surface(label, 14, 14, h);
    }, false));
    out.push_back(widgetCell("section header", {260, 30}, [](QWidget* h) {
        return new SectionHeader("Recent sessions", std::string("clock"), QString("12 this week"), h);
    }, false));
    out.push_back(widgetCell("empty state", {300, 220}, [](QWidget* h) {
        return new EmptyState("magnifyingglass", "Nothing found", "No session matches the filter you typed. Try fewer words.", std::nullopt, h);
    }, false));
    // The same element as above but given an agent, where the first passes none; both forms are on
    // the sheet.
    out.push_back(widgetCell("empty state (agent)", {300, 220}, [agent](QWidget* h) {
        return new EmptyState("tray", "No sessions yet", "Sessions appear here as soon as the agent writes them.", agent, h);
    }, false));
    out.push_back({"backdrop", {300, 160}, [](QWidget* host, QPainter& p, const QRect& area) {
                       ThemedBackdrop::paint(p, QRectF(area), themeOf(host), appearanceOf(host));
                   }});
    out.push_back(widgetCell("spark, mascot", {120, 64}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        // These widgets are made without a parent. The layout reparents them to w, so deleting w
        // in widgetCell frees them too.
        l->addWidget(new ClaudeSpark(24));
        l->addWidget(new ClaudeMascot(48));
        return w;
    }, false));
    out.push_back(widgetCell("chips", {330, 60}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* row = new FlowLayout(6, w);
        row->addWidget(new Chip({std::nullopt, "plain", std::nullopt, false, false}));
        row->addWidget(new Chip({std::string("clock"), "with icon", std::nullopt, false, false}));
        row->addWidget(new Chip({std::nullopt, "filled", std::nullopt, true, false}));
        row->addWidget(new Chip({std::string("dollarsign.circle"), "$1.20", QColor("#E5484D"), true, true}));
        // A name that is not a symbol on purpose, to show what a chip draws in its place.
        row->addWidget(new Chip({std::string("unknown.symbol"), "fallback", std::nullopt, false, false}));
        return w;
    }, false));
    out.push_back(widgetCell("stat pills", {420, 44}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new StatPill({std::string("bubble.left"), "1,284", "sessions", {{"312", "this week"}}, std::nullopt, false}));
        l->addWidget(new StatPill({std::nullopt, "3", "working", {}, QColor("#34C759"), true}));
        return w;
    }, false));
    out.push_back(widgetCell("live dots", {140, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        for (LiveState s : {LiveState::running, LiveState::waiting, LiveState::open, LiveState::idle}) l->addWidget(new LiveDot(s, 8));
        return w;
    }, false));
    out.push_back({"usage bars 40/80/95 + marker, sweep", {260, 80}, [](QWidget* host, QPainter& p, const QRect& area) {
                       const AgentTheme& t = themeOf(host);
                       Appearance a = appearanceOf(host);
                       double y = area.top() + 6;
                       for (double pct : {40.0, 80.0, 95.0}) {
                           // The bars start 6, 24 and 42 below the top of the area, which leaves y
                           // at 60 for the sweep. That one is 8 high and ends at 68 of 80.
                           UsageBarLook::paint(p, QRectF(area.left() + 8, y, area.width() - 16, 8), t, a, pct, 6, 55.0, 1);
                           y += 18;
                       }
                       // Parented to the host, from which it can take the theme, and deleted right
                       // after the render because the host lives on.
                       auto* bar = new IndeterminateBar(4, host);
                       bar->resize(area.width() - 16, 8);
                       bar->render(&p, QPoint(area.left() + 8, int(y)), QRegion(), QWidget::DrawChildren);
                       delete bar;
                   }});
    out.push_back(widgetCell("accent / neutral / pressed", {300, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->addWidget(new AccentButton("Resume"));
        l->addWidget(new AccentButton("Open folder", false));
        auto* pressed = new AccentButton("Pressed");
        // No mouse acts on these cells, so pressed and hovered looks are set through the widgets'
        // test setters.
        pressed->setPressedLookForTesting(true);
        l->addWidget(pressed);
        return w;
    }, false));
    out.push_back(widgetCell("quiet / hover / destructive", {300, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->addWidget(new QuietButton("Copy ID"));
        auto* hover = new QuietButton("Hovered");
        hover->setHoveredForTesting(true);
        l->addWidget(hover);
        auto* danger = new QuietButton("Delete", true);
        danger->setHoveredForTesting(true);
        l->addWidget(danger);
        return w;
    }, false));
    for (auto [kind, text] : {std::pair{Toaster::Kind::success, "Session ID copied"},
                              std::pair{Toaster::Kind::warning, "File no longer exists"},
                              std::pair{Toaster::Kind::error, "Could not move the session to the Trash because the folder is read-only"}}) {
        // The init-captures copy the loop's structured bindings into the cell, which is drawn
        // after the loop has ended. The text is a pointer to a string literal, so copying the
        // pointer is enough.
        out.push_back({QString("toast"), {420, 90}, [kind = kind, text = text](QWidget* host, QPainter& p, const QRect& area) {
                           // A host of the area's size, so the overlay places itself within the
                           // cell and not within the 1200 by 1600 sheet host.
                           auto* toastHost = new QWidget(host);
                           toastHost->resize(area.size());
                           Toaster t;
                           auto* overlay = new ToastOverlay(t, toastHost);
                           // Only the error toast gets a button; its long text beside the button
                           // also tests the wrapping.
                           t.show(text, kind, kind == Toaster::Kind::error ? std::optional<Toaster::Action>(Toaster::Action{"Retry", [] {}}) : std::nullopt);
                           // render puts the widget's corner at the given point, so the overlay's
                           // position in its host is added to keep the toast where it would
                           // appear.
                           overlay->render(&p, area.topLeft() + overlay->pos(), QRegion(), QWidget::DrawChildren);
                           // Takes the child widgets along while the Toaster on the stack still
                           // exists; the Toaster is destroyed only when the lambda ends.
                           delete toastHost;
                       }});
    }
    out.push_back({"glyphs 16/26/48", {140, 60}, [agent](QWidget* host, QPainter& p, const QRect& area) {
                       double x = area.left() + 6;
                       for (double s : {16.0, 26.0, 48.0}) {
                           // The glyphs start 6, 32 and 68 from the left, each centred on the same
                           // line, and the last ends at 116 of 140.
                           AgentGlyph::paint(p, QRectF(x, area.center().y() - s / 2, s, s), agent, appearanceOf(host));
                           x += s + 10;
                       }
                   }});
    out.push_back({"line icons", {120, 40}, [](QWidget* host, QPainter& p, const QRect& area) {
                       QColor c = themeOf(host).accent.in(appearanceOf(host));
                       LucideIcon::paint(p, area.topLeft() + QPointF(8, 8), LucideIcon::star, 22, false, c);
                       LucideIcon::paint(p, area.topLeft() + QPointF(40, 8), LucideIcon::star, 22, true, c);
                       LucideIcon::paint(p, area.topLeft() + QPointF(72, 8), LucideIcon::pin, 22, false, c);
                   }});
    out.push_back(widgetCell("themed scroller (hover right)", {160, 120}, [](QWidget* h) {
        auto* area = new QScrollArea(h);
        // Thirty lines are far taller than the 120 of the area, so there is something to scroll.
        auto* content = new QLabel(QString("line\n").repeated(30));
        area->setWidget(content);
        area->setFrameShape(QFrame::NoFrame);
        area->viewport()->setAutoFillBackground(false);
        area->setAutoFillBackground(false);
        // Must follow setWidget, which turns the content's background filling on. Together with
        // the two calls above it lets the sheet's colour through.
        content->setAutoFillBackground(false);
        installThemedScroller(area, themeOf(h).accent.in(appearanceOf(h)));
        return area;
    }, false));
    out.push_back(widgetCell("dropdown, hover", {320, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new DropdownButton(std::string("arrow.up.arrow.down"), "Newest first", nullptr));
        auto* hover = new DropdownButton(std::nullopt, "All projects", nullptr);
        hover->setHoveredForTesting(true);
        l->addWidget(hover);
        return w;
    }, false));
    out.push_back(widgetCell("check toggles", {320, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new CheckToggle("Show empty", false));
        l->addWidget(new CheckToggle("Only live", true));
        return w;
    }, false));
    out.push_back(widgetCell("chip buttons: plain hover active tint disabled", {560, 40}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QHBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new ChipButton("Plain"));
        auto* hover = new ChipButton("Hover", std::string("star"));
        hover->setHoveredForTesting(true);
        l->addWidget(hover);
        l->addWidget(new ChipButton("Active", std::string("star.fill"), true));
        l->addWidget(new ChipButton("Tinted", std::nullopt, false, QColor("#E5484D")));
        auto* off = new ChipButton("Disabled", std::string("trash"));
        // Goes through QWidget's own enabled state, while the active and tinted looks are
        // constructor arguments.
        off->setEnabled(false);
        l->addWidget(off);
        return w;
    }, false));
    // ownSize keeps its default here, so the segments are drawn at their natural size and not
    // stretched over the area.
    out.push_back(widgetCell("text segments", {300, 36}, [](QWidget* h) {
        return new TextSegments({{1, "Day", std::nullopt}, {2, "Week", std::string("calendar")}, {3, "Month", std::nullopt}}, 2, h);
    }));
    out.push_back(widgetCell("icon segments", {140, 36}, [](QWidget* h) {
        return new IconSegments({{1, "square.grid.2x2", "Grid"}, {2, "list.bullet", "List"}, {3, "chart.bar.xaxis", "Chart"}}, 1, h);
    }));
    out.push_back(widgetCell("glass fields", {300, 135}, [](QWidget* h) {
        auto* w = new QWidget(h);
        auto* l = new QVBoxLayout(w);
        l->setContentsMargins(0, 0, 0, 0);
        l->addWidget(new GlassField("Filter prompts", std::string("magnifyingglass")));
        auto* filled = new GlassField("Name", std::nullopt, true);
        filled->setText("release-notes");
        l->addWidget(filled);
        // The 3 is the most lines the field shows before it stops growing; two lines of text leave
        // it below that limit.
        auto* multi = new GlassField("Notes", std::nullopt, false, 3);
        multi->setText("first line\nsecond line");
        l->addWidget(multi);
        return w;
    }, false));
    out.push_back({"chip strip (second hovered)", {330, 64}, [](QWidget* host, QPainter& p, const QRect& area) {
                       std::vector<ChipStrip::Item> items = {
                           {std::string("clock"), "2h ago", std::nullopt, false, false, QString("Started")},
                           {std::string("timer"), "42m", std::nullopt, false, false, QString("Duration")},
                           {std::string("number"), "1.2M tok", std::nullopt, false, true, std::nullopt},
                           {std::string("dollarsign.circle"), "$3.40", QColor("#30A46C"), true, false, std::nullopt},
                           {std::nullopt, "work account", std::nullopt, true, false, std::nullopt}};
                       ChipStrip strip(items, 6, 6, host);
                       // The chips wrap, so the height follows from the width. The layout below is
                       // asked for the same width, or the centre of item 1 could miss the second
                       // chip.
                       strip.resize(area.width(), strip.heightForWidth(area.width()));
                       sendMove(&strip, strip.layout(area.width())[1].center());
                       strip.render(&p, area.topLeft(), QRegion(), QWidget::DrawChildren);
                   }});
    out.push_back({"action strip (hover, pressed, disabled, badge)", {420, 70}, [](QWidget* host, QPainter& p, const QRect& area) {
                       // Fills in the fields that vary between actions. The badge colour is set on
                       // all of them, whatever their kind.
                       auto a = [](std::string id, std::optional<std::string> icon, QString title, ActionStrip::Kind k,
                                   bool enabled = true, bool trailing = false) {
                           ActionStrip::Action x;
                           x.id = id;
                           x.icon = icon;
                           x.title = title;
                           x.style.kind = k;
                           x.style.badge = QColor("#F5A524");
                           x.enabled = enabled;
                           x.trailing = trailing;
                           return x;
                       };
                       std::vector<ActionStrip::Action> actions = {
                           a("conv", std::string("bubble.left.and.bubble.right"), "Conversation", ActionStrip::Kind::soft),
                           a("resume", std::string("play.fill"), "Resume", ActionStrip::Kind::accent),
                           a("live", std::nullopt, "live", ActionStrip::Kind::badge),
                           a("copy", std::string("doc.on.doc"), "", ActionStrip::Kind::quiet),
                           a("busy", std::string("trash"), "Delete", ActionStrip::Kind::danger, false, true),
                           a("more", std::string("ellipsis"), "", ActionStrip::Kind::quiet, true, true)};
                       ActionStrip strip(actions, 4, {}, host);
                       strip.resize(area.width(), strip.heightForWidth(area.width()));
                       // Works out the frames with the width and spacing of 4 that the strip
                       // itself has, one size per action in the same order. Different values would
                       // send the events below beside their targets.
                       auto f = ActionStrip::frames({ActionStrip::size(actions[0]), ActionStrip::size(actions[1]), ActionStrip::size(actions[2]),
                                                     ActionStrip::size(actions[3]), ActionStrip::size(actions[4]), ActionStrip::size(actions[5])},
                                                    actions, area.width(), 4);
                       // The move goes to action 3, "copy", and the press to action 1, "resume",
                       // so one picture holds both states.
                       sendMove(&strip, f[3].center());
                       sendPress(&strip, f[1].center());
                       strip.render(&p, area.topLeft(), QRegion(), QWidget::DrawChildren);
                   }});
    out.push_back(widgetCell("chart read-out", {230, 150}, [](QWidget* h) {
        std::vector<ChartHoverRow> rows = {{"Claude Code", QColor("#D97757"), 1240}, {"Codex", QColor("#34D399"), 310}};
        return new ChartHoverCard("Tue 14 Nov", rows, [](double v) { return QString::number(v, 'f', 0) + " tok"; }, h);
    }));
    out.push_back(widgetCell("inline text", {330, 60}, [](QWidget* h) {
        auto* t = new InlineText("Use **bold**, *italic*, `code` and a [link](https://example.com).\n# stays literal", h);
        // Stops the text widget from filling its own background. The colour comes through the
        // palette, as the theme's text colour differs between sheets.
        t->setStyleSheet("background: transparent;");
        QPalette pal = t->palette();
        pal.setColor(QPalette::WindowText, themeOf(h).text.in(appearanceOf(h)));
        t->setPalette(pal);
        return t;
    }, false));
    out.push_back({"command palette", {680, 475}, [&model](QWidget* host, QPainter& p, const QRect& area) {
                       // Shown as a window of its own, as the host shows it, so its list is laid out.
                       CommandPalette palette(model);
                       // The palette is a window of its own and not a child of the host, so it
                       // inherits no theme and gets both overrides directly. They are set before
                       // show, so the first layout already uses them.
                       setThemeOverride(&palette, &themeOf(host));
                       setAppearanceOverride(&palette, appearanceOf(host));
                       palette.show();
                       // Showing a window leaves events in the queue; they are handled here so
                       // that the render finds the list in place.
                       QCoreApplication::processEvents();
                       palette.render(&p, area.topLeft(), QRegion(), QWidget::DrawChildren);
                   }});
    return out;
}

// True when some pixel of `area` differs from the background it was filled with.
bool paintedSomething(const QImage& img, const QRect& area, QRgb background) {
    // QRect's bottom and right are the last row and column inside the rectangle, so both loops
    // include them. The search ends at the first pixel that differs.
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            if (img.pixel(x, y) != background) return true;
    return false;
}

}  // namespace

// Draws one sheet for each theme and appearance. The layout is measured first, since the image's
// height depends on it; then each cell is drawn, checked and framed, and the whole is compared
// with its baseline.
TEST(ContactSheet, EveryElementInEveryThemeLightAndDark) {
    // The app's own theme belongs to no agent, so its sheet borrows claude for the elements that
    // need one.
    std::vector<std::pair<const AgentTheme*, AgentID>> themes = {{&Themes::corv(), AgentID::claude}};
    for (AgentID a : ludrel::allAgentIDs()) themes.push_back({&Themes::of(a), a});
    int files = 0;
    for (const auto& [theme, agent] : themes) {
        for (Appearance appearance : {Appearance::light, Appearance::dark}) {
            QWidget host;
            host.resize(1200, 1600);
            setThemeOverride(&host, theme);
            setAppearanceOverride(&host, appearance);
            // Declared before the list so that it is destroyed after it: the palette cell refers
            // to it.
            SheetModel model(agent);
            std::vector<Cell> list = cells(agent, model);
            std::vector<QSizeF> sizes;
            // Adds 8 on either side, 24 above for the caption and 6 below. A 200 by 90 element
            // takes a cell of 216 by 120.
            for (const Cell& c : list) sizes.emplace_back(c.size.width() + 16, c.size.height() + 30);
            double width = 1180;
            QSizeF total = FlowLayout::measure(sizes, width, 10);
            // Uses the same sizes, width and gap as the measuring above, so the rows wrap alike
            // and fit the measured height. The origin at 10 and the extra 20 in the image make an
            // even margin.
            std::vector<QRectF> rects = FlowLayout::place(sizes, QRectF(10, 10, width, total.height()), 10);
            QImage img(QSize(int(width + 20), int(total.height() + 20)), QImage::Format_ARGB32);
            QColor bg = theme->bg.in(appearance);
            img.fill(bg);
            QPainter p(&img);
            p.setRenderHint(QPainter::Antialiasing);
            for (size_t i = 0; i < list.size(); ++i) {
                QRect cell = rects[i].toRect();
                Paint::text(p, QRectF(cell.left() + 8, cell.top() + 4, cell.width() - 16, 18), list[i].title,
                            Fonts::font(10.5, Weight::medium), theme->muted.in(appearance));
                QRect area(cell.left() + 8, cell.top() + 24, list[i].size.width(), list[i].size.height());
                p.save();
                // Keeps an element inside its own area. Paint spilling over could cover a
                // neighbour or make a cell that draws nothing look painted.
                p.setClipRect(area);
                list[i].draw(&host, p, area);
                p.restore();
                // The painter is closed while the pixels are read and opened again for the frame.
                // begin resets its settings, so antialiasing has to be switched on anew.
                p.end();
                EXPECT_TRUE(paintedSomething(img, area, bg.rgb())) << theme->id << " " << list[i].title.toStdString()
                                                                   << " paints nothing";
                p.begin(&img);
                p.setRenderHint(QPainter::Antialiasing);
                p.setPen(QPen(theme->border.in(appearance), 0.5, Qt::DashLine));
                // Drawn only after the check and half a pixel outside the area, so the frame is
                // never taken for the element's own paint.
                p.drawRect(QRectF(area).adjusted(-0.5, -0.5, 0.5, 0.5));
            }
            p.end();
            const QString name = QString("%1-%2").arg(QString::fromStdString(theme->id),
                                                      appearance == Appearance::dark ? "dark" : "light");
            EXPECT_TRUE(corvane::testing::matchesBaseline(img, "contact-sheet", name,
                                                          theme == &Themes::corv() ? corvane::testing::ShotDetail::full
                                                                                   : corvane::testing::ShotDetail::coarse));
            ++files;
        }
    }
    // 54 sheets are 27 themes in two appearances: the app's own and those of 26 agents. The number
    // has to change whenever an agent is added or removed.
    EXPECT_EQ(files, 54);
}

// Follows one field of at most three lines and a base height of 32 as its text grows past the
// limit and is then emptied.
TEST(ContactSheet, MultiLineFieldGrowsWithItsLines) {
    QWidget host;
    auto* field = new GlassField("Notes", std::nullopt, false, 3, false, 32, &host);
    field->resize(300, 32);
    field->setText("first line");
    int one = field->height();
    field->setText("first line\nsecond line");
    EXPECT_EQ(field->visibleLines(), 2);
    EXPECT_GT(field->height(), one);
    // Five lines of text against a limit of three: the field stops growing there.
    field->setText("1\n2\n3\n4\n5");
    EXPECT_EQ(field->visibleLines(), 3);
    EXPECT_TRUE(field->clearButtonShown());
    field->setText("");
    EXPECT_FALSE(field->clearButtonShown());
    // Emptying brings the field back to its base height, so growth is not kept from the longer
    // text.
    EXPECT_EQ(field->height(), 32);
}

TEST(ContactSheet, AllSymbolsAndAgentGlyphs) {
    for (Appearance appearance : {Appearance::light, Appearance::dark}) {
        const AgentTheme& t = Themes::corv();
        auto names = Symbols::names();
        int cols = 10, cellW = 118, cellH = 46;
        // Rounds up to whole rows, with one more place for the fallback mark: 41 names make 42
        // cells, and (42 + 9) / 10 gives 5 rows. The glyph rows are counted the same way, without
        // the extra place.
        int symRows = int((names.size() + 1 + size_t(cols) - 1) / size_t(cols));
        int glyphRows = int((ludrel::agentCount + size_t(cols) - 1) / size_t(cols));
        QImage img(cols * cellW, (symRows + glyphRows) * cellH + 20, QImage::Format_ARGB32);
        QColor bg = t.bg.in(appearance);
        img.fill(bg);
        QPainter p(&img);
        p.setRenderHint(QPainter::Antialiasing);
        std::vector<std::string> all = names;
        all.push_back("no.such.symbol");  // the fallback mark
        for (size_t i = 0; i < all.size(); ++i) {
            // Fills row by row: index 23 is column 3 of row 2, at x 354 and y 92. The symbol takes
            // the upper part of the cell and its name the strip from 28 to 42.
            QRect cell(int(i % size_t(cols)) * cellW, int(i / size_t(cols)) * cellH, cellW, cellH);
            Symbols::draw(p, QRectF(cell.left(), cell.top() + 2, cellW, 24), all[i], 18, Weight::regular, t.text.in(appearance));
            Paint::text(p, QRectF(cell.left() + 2, cell.top() + 28, cellW - 4, 14), QString::fromStdString(all[i]),
                        Fonts::font(8), t.muted.in(appearance), Qt::AlignCenter);
        }
        // The glyphs begin below the last symbol row with a gap of 20, the same 20 that was added
        // to the image's height.
        int top = symRows * cellH + 20;
        for (size_t i = 0; i < ludrel::agentCount; ++i) {
            AgentID a = ludrel::allAgentIDs()[i];
            QRect cell(int(i % size_t(cols)) * cellW, top + int(i / size_t(cols)) * cellH, cellW, cellH);
            AgentGlyph::paint(p, QRectF(cell.center().x() - 14, cell.top() + 1, 28, 28), a, appearance);
            Paint::text(p, QRectF(cell.left(), cell.top() + 31, cellW, 14), AgentGlyph::accessibleName(a), Fonts::font(8),
                        t.muted.in(appearance), Qt::AlignCenter);
            p.end();
            // Looks only at the 28 by 28 square the glyph was drawn in. The name starts 31 below
            // the cell's top and so cannot make an empty glyph pass.
            EXPECT_TRUE(paintedSomething(img, QRect(int(cell.center().x() - 14), cell.top() + 1, 28, 28), bg.rgb()))
                << "glyph of " << ludrel::rawValue(a);
            p.begin(&img);
        }
        p.end();
        const bool dark = appearance == Appearance::dark;
        // The light sheet is compared at full detail and the dark one, with the same layout, only
        // as a thumbnail.
        EXPECT_TRUE(corvane::testing::matchesBaseline(
            img, "contact-sheet", QString("symbols-and-glyphs-%1").arg(dark ? "dark" : "light"),
            dark ? corvane::testing::ShotDetail::thumbnail : corvane::testing::ShotDetail::full));
    }
}

}  // namespace contact_sheet_tests
