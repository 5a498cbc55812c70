#pragma once
// The widget matrix: every desktop widget the widget host can draw, in each size it is offered in, for
// a fixed list of data states, written as PNG pages side by side so their layouts can be compared.
// One matrix page per state shows the limits and working widgets; one page per state and insight kind
// shows that kind. Kinds are drawn through the host's own table of views, so a kind that gains a view
// there gains its pages here.
//
// The sample states are made from fixed data against the time given, so every run shows the same
// situations with the same relative times. Nothing here reads the application's state; `run` reads the
// widgets' snapshot file (its "real" state) and writes only its pages.

#include <QImage>
#include <QString>
#include <optional>
#include <string>
#include <vector>

#include "CorvWidgetsUI/Kit/WidgetFamily.h"
#include "CorvWidgetsUI/WidgetSnapshot/WidgetSnapshot.h"

namespace ludrel {
struct Calendar;
}

namespace corvane::WidgetMatrix {

using corvwidgets::WidgetSnapshot;

struct Size {
    QString name;  // "small", "medium", "large", "xl"
    corvwidgets::WidgetFamily family;
    double width, height;
};
// The two size sets, each small, medium, large, extra large in that order.
const std::vector<Size>& standardSizes();
const std::vector<Size>& tightSizes();

struct Kind {
    std::string id;  // the name on the pages and in the file names
    std::vector<corvwidgets::WidgetFamily> families;
    // The host's view that draws it, when not the one named `id`, and the cards it shows: "favorites"
    // is the sessions widget showing the favourite cards.
    std::string view = {};
    corvwidgets::WidgetSnapshot::CardsShown shown = corvwidgets::WidgetSnapshot::CardsShown::recent;
    const std::string& viewName() const { return view.empty() ? id : view; }
};
const std::vector<Kind>& kinds();

struct State {
    QString name;
    std::optional<WidgetSnapshot> snapshot;  // none for "none"
};

// The five agents' sample palettes (no accents), OpenCode's for any other agent.
const WidgetSnapshot::Palette& pal(const std::string& agent);
// One choice per sample agent, by identifier: "agent:<id>", OpenCode's without limits.
const std::vector<WidgetSnapshot::Choice>& choices();

// Six limit cards (two with a note only), nine working sessions in all three states, large today
// figures and the sample insights.
WidgetSnapshot busy(double now);
// Three cards that carry only a note; zero today figures; no insights.
WidgetSnapshot notesOnly(double now);
// Texts far longer than any widget and figures far larger than usual.
WidgetSnapshot longTexts(double now);
// A fresh installation: one tile, two projects, two active days, four busy hours, one recent card.
WidgetSnapshot fresh(double now);
// The busy data with the figures of every card that has windows dated 09:14 of `now`'s day.
WidgetSnapshot stale(double now, const ludrel::Calendar& calendar);

// The states of one run, "real" first when `real` is given.
std::vector<State> states(double now, const std::optional<WidgetSnapshot>& real, const ludrel::Calendar& calendar);

// The pages of one state: the matrix page, then one page per kind the host can draw. None when the
// page would hold nothing.
QImage matrixPage(const State& state, const std::vector<Size>& sizes, bool dark, bool tight, double now);
std::optional<QImage> kindPage(const State& state, const Kind& kind, const std::vector<Size>& sizes, bool dark,
                               bool tight, double now);
// "matrix-busy-tight-dark.png", "w-agents-busy-dark.png".
QString matrixFileName(const QString& state, bool tight, bool dark);
QString kindFileName(const std::string& kind, const QString& state, bool tight, bool dark);

// Writes every page into `dir` (an existing folder); failures are skipped silently.
void run(const QString& dir, bool dark, bool tight);

}  // namespace corvane::WidgetMatrix
