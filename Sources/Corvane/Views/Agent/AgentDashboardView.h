#pragma once
// An agent's dashboard: the hero, the filter bar and the sessions as a grid of cards or a compact
// list in one scrolling column, or an empty state; over it, the screen its path points at (a session
// or the published pages). Cards are built only for the sessions near the viewport and recycled.
// The keyboard: arrow keys move between cards or lines, Enter opens, Tab walks a card's buttons, and
// Escape or Alt+Left goes back from the screen on top.
// Whoever builds it calls `refresh` when the model reports a change.

#include <QFont>
#include <QMargins>
#include <QWidget>
#include <functional>
#include <memory>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Views/Agent/SessionCardContent.h"
#include "Corvane/Views/Agent/SessionRow.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QPainter;

namespace corvane {

class DashboardFilterBar;
class DashboardHero;
class EmptyState;
class LazyList;
class ScanProblemLine;
class SessionCard;

// The dashboard's column: its margins, the gaps between the hero, the problem line and the filter bar,
// the grid's column width and gaps, the list's gap, and where an empty state sits.
struct AgentDashboardStyle {
    int side = 26;    // beside the column
    int top = 18;     // above the hero
    int bottom = 40;  // below the last card or row
    int stack = 18;   // between the hero, the problem line, the filter bar and the sessions
    int headerMinWidth = 200;
    double minColumnWidth = 318;  // a grid column's least width
    double columnGap = 16;
    double cardGap = 16;  // between the grid's rows
    double cardEstimate = 250;      // a card's height before it is measured
    double liteCardEstimate = 130;  // the same for the lighter cards
    double rowGap = 6;    // between the list's lines
    int emptyInset = 60;  // of the empty state, from the column's sides and below the header
    int emptyMinWidth = 100;
};

// What hides every session of an agent that has some (the search, the filters, or that all of them are
// scripted runs hidden by default), said in a sentence, and the button that shows them again.
struct DashboardEmptyReason {
    QString title, message;
    QString button;             // empty: nothing to undo
    std::function<void()> show;  // what the button does
    static DashboardEmptyReason of(DashboardModel& model);
};

// The margins and gaps of a stand-in screen.
struct StandInLayerStyle {
    QMargins margins{16, 10, 16, 16};
    int spacing = 10;
};

class AgentDashboardView final : public QWidget {
    Q_OBJECT
public:
    // Makes the screen shown over the dashboard for the last path element; none: a titled stand-in.
    using LayerBuilder = std::function<QWidget*(const std::string& top, DashboardModel& model)>;

    explicit AgentDashboardView(DashboardModel& model, LayerBuilder layers = {}, QWidget* parent = nullptr,
                                DashboardRowStyle rowStyle = {}, AgentDashboardStyle style = {});
    ~AgentDashboardView() override;

    void refresh();
    // The stack of screens changed: shows, replaces or removes the screen on top.
    void pathChanged();

    LazyList* list() const { return list_; }
    DashboardFilterBar* filterBar() const { return bar_; }
    DashboardHero* hero() const { return hero_; }
    ScanProblemLine* problemLine() const { return problems_; }
    QWidget* layer() const { return layer_; }
    // The card bound to a visible session, if built.
    SessionCard* cardFor(int index) const;
    // The tip of the list line under a point of the list's viewport (empty in the grid or off a tip).
    QString rowTipAt(const QPoint& at) const;
    // Asks before deleting one session (from its card or row).
    void askDelete(const ludrel::SessionRef& session);
    // The empty state's title, empty while sessions are shown.
    QString emptyTitle() const { return emptyTitle_; }
    // A note shown under the hero (Claude Code's retention note), made by `make` as a child of the
    // dashboard's header; its showing and hiding move what follows.
    void setBanner(const std::function<QWidget*(QWidget* parent)>& make);
    QWidget* banner() const { return banner_; }

protected:
    void resizeEvent(QResizeEvent*) override;
    void keyPressEvent(QKeyEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    class Grid;
    class Rows;
    void placeHeader();
    // Before the cards in `region` paint: renders their missing pictures (the first frame, or after a
    // change of theme, appearance or size) at once on the workers, then, where the viewport paints a raster
    // image, draws the cards' pictures there in bands on the workers, which the cards then leave out.
    void paintCardLayers(const QRegion& region);
    void applyLayout();
    void showEmpty();

    DashboardModel& model_;
    LayerBuilder layers_;
    QWidget* banner_ = nullptr;
    AgentDashboardStyle style_;
    std::unique_ptr<Grid> grid_;
    std::unique_ptr<Rows> rows_;
    LazyList* list_;
    QWidget* header_;
    DashboardHero* hero_;
    ScanProblemLine* problems_;
    DashboardFilterBar* bar_;
    QWidget* empty_ = nullptr;
    QString emptyTitle_;
    QWidget* layer_ = nullptr;
    std::string layerTop_;
    std::vector<SessionRef> shown_;
    std::string query_;
    DashboardLayout layout_ = DashboardLayout::grid;
    bool lite_ = false;
    QMargins lastMargins_;
};

// A titled screen with a back button over `body` (none: the title alone), shown over the dashboard
// for the path's last element until the session screen exists.
QWidget* makeStandInLayer(const QString& title, const QString& back, std::function<void()> goBack,
                          QWidget* body = nullptr, const StandInLayerStyle& style = {});

}  // namespace corvane
