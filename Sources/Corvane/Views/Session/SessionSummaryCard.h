#pragma once
// The card under a session's header that tells what the session was about and where it stands: a
// header ("Summary", where the lead comes from, the AI summary controls and the fold button), then,
// from the session document's digest, the lead (a stored AI summary or brief, or the agent's own
// recap), the last AI failure, the digest rows that open the screen's tabs (the git row folds the
// session's commits instead) and a line of figures that opens Insights. Folded, it shows the lead on
// one line; the fold state is the one setting "summaryCollapsed" every card follows, and a change of
// it moves the card's height from the old to the new in a short ease-out (at once with less motion).
//
// The AI controls need the summaries service and show only while an engine can be used: the
// summarise button (with the engine's tooltip) and the engine menu, or the progress of a run. Engines
// that run on the user's account ask once per engine and agent before the first run. Once the digest
// is there, the card asks the service for an automatic summary 2 s after the digest's state, the
// live state or the settings last changed (the service decides; on Linux it makes none).
//
// Everything the card shows is its `plan()`, rebuilt from the model, the document, the service and
// the settings; the widgets are remade only when the plan changes. Main thread only.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Corvane/Store/Scheduler.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Store/SummaryCardText.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/FoldHeight.h"

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace corvane {

class AISummaries;
class Preferences;
struct PopupItem;

// The sizes of the summary card, part by part; the inks, weights and faces come from the theme and
// the code.
struct SessionSummaryCardStyle {
    // The card: its padding at the sides (the rows' overhang included) and above and below, the gap
    // between its header and body and between the body's parts, and its corner.
    int padSide = int(Metrics::Space::xl);
    int padTop = 13;
    int gap = int(Metrics::Space::l);
    double radius = Metrics::Radius::surface;
    // How far a digest row's hover wash reaches beyond the texts on each side.
    int rowOverhang = int(Metrics::Space::m);
    // The texts of the rows, the brief and the folded lead; the small grey texts (the lead's source,
    // a row's trailing text, the commits' dates); the monospaced figures and hashes.
    double textSize = Metrics::Type::label;
    double smallSize = Metrics::Type::footnote;
    double monoSize = Metrics::Type::subheadline;
    // The small upper-case labels of the rows and the brief.
    double columnLabelSize = Metrics::Type::caption2;
    double columnLabelSpacing = 0.6;
    // A status dot, and the corner of a row's hover wash.
    int dot = 7;
    double washRadius = 7;

    // The header: its gap between items, the mark and the title, the run's progress, the summarise
    // button's symbol, the engine menu's chevron (and the menu's width) and the fold button.
    struct Header {
        int gap = int(Metrics::Space::m);
        double symbol = Metrics::Icon::compact;
        double titleSize = Metrics::Type::body;
        int progressPad = 7;
        int progressGap = int(Metrics::Space::s);
        double progressSize = Metrics::Type::subheadline;
        double buttonSymbol = Metrics::Icon::small;
        int menuWidth = 14;
        int menuHeight = 16;
        double menuRadius = Metrics::Radius::tag;
        double menuSymbol = 9;
        int menuSymbolTop = 1;
        double menuPopupWidth = 330;
        int fold = 22;
        double foldRadius = Metrics::Radius::wash;
        double foldSymbol = Metrics::Icon::mini;
    } header;

    // The lead: its text and the most lines it shows, the last failure's line, and the line shown
    // while the digest is read.
    struct Lead {
        double textSize = Metrics::Type::body;
        double lineSlack = 2.5;  // added to each line's height
        int lines = 5;
        double errorSymbol = Metrics::Icon::small;
        int errorGap = int(Metrics::Space::s);
        double errorSize = Metrics::Type::subheadline;
        int readingGap = int(Metrics::Space::m);
        double readingSize = Metrics::Type::callout;
    } lead;

    // The AI brief: its panel's padding, corner and wash, the gaps between its parts and their labels,
    // and the list of what was done.
    struct Brief {
        int padSide = int(Metrics::Space::l);
        int padTop = 11;
        int gap = 10;
        int labelWidth = 50;
        int labelGap = int(Metrics::Space::l);
        int itemGap = 5;
        int bulletGap = int(Metrics::Space::m);
        int bullet = 5;
        double radius = Metrics::Radius::row;
        double wash = 0.7;  // the inset colour's opacity
    } brief;

    // A digest row: its padding above and below, its label's column and the gap after it, the gaps
    // inside its content, its chevron, and the gap between rows.
    struct Rows {
        int padTop = 5;
        int labelWidth = 62;
        int labelGap = int(Metrics::Space::l);
        int lineGap = 3;                          // between a row's two lines
        int markGap = int(Metrics::Space::s);    // beside a dot or a hash
        int filesGap = int(Metrics::Space::m);   // between the count of files and their names
        double chevron = 9;
        int latestLines = 2;
        int latestSlack = 2;
        int spacing = 2;
    } rows;

    // The unfolded commits: the gaps below and between them, their columns and the date's width.
    struct Commits {
        int bottom = 4;
        int gap = 5;
        int columnGap = int(Metrics::Space::m);
        double subjectSize = Metrics::Type::callout;
        int dateWidth = 64;
    } commits;

    // The line of figures under the divider.
    struct Figures {
        double washRadius = Metrics::Radius::wash;
        int gap = 14;     // between figures on a line
        int lineGap = int(Metrics::Space::s);  // between the lines when they wrap
        int itemGap = 4;
        double symbol = Metrics::Icon::small;
        int minHeight = 18;
        int divider = 1;
        double dividerAlpha = 0.5;
    } figures;
};

class SessionSummaryCard final : public QWidget {
public:
    struct Services {
        Preferences& prefs;
        Scheduler& scheduler;
        AISummaries* summaries = nullptr;             // none: no AI controls, only the digest
        const ludrel::PricingTable* pricing = nullptr;  // none: no cost figure
    };

    // One digest row as shown: its row and the texts of its content.
    struct ShownRow {
        SummaryCardText::Row row;
        QString text;                    // the row's main text
        std::optional<QString> second;   // Asked: "Latest: …"; Files: the top files; Git: the newest commit
        std::optional<QString> mark;     // Git: the newest commit's short hash
        std::optional<bool> passed;      // Tests: the last run's outcome; Status: true for a warning
        bool chevron = false;            // Git: the commits can be unfolded
        bool operator==(const ShownRow&) const = default;
    };
    struct AIControls {
        std::optional<QString> progress;   // a run is under way
        std::optional<SummaryCardText::Button> button;
        QString tip;
        std::optional<SummaryCardText::Engine> engine;
        std::optional<QString> unavailable;  // no engine can run: what would give one
        bool operator==(const AIControls&) const = default;
    };
    struct Plan {
        bool shown = false;  // a session is known
        bool collapsed = false;
        bool hasDigest = false;
        std::optional<SummaryCardText::Lead> lead;
        std::optional<QString> error;
        std::vector<ShownRow> rows;
        std::vector<SummaryCardText::Figure> figures;
        bool commitsOpen = false;
        std::vector<ludrel::GitCommit> commits;  // the commits listed while open
        std::optional<QString> earlier;
        AIControls ai;
        bool operator==(const Plan&) const = default;
    };

    SessionSummaryCard(SessionScreenModel& model, Services services, QWidget* parent = nullptr,
                       SessionSummaryCardStyle style = {});
    ~SessionSummaryCard() override;

    // Follows the model, the document, the summaries and the settings.
    void refresh();
    const Plan& plan() const { return plan_; }

    // What the controls do, callable without clicks.
    void toggleFolded();
    void toggleCommits();
    void activateRow(SummaryCardText::Row::Kind kind);
    void openFigures();
    // Starts a summary with the engine, asking first where the engine needs consent.
    void askAI(SummaryCardText::Engine engine);
    std::vector<SummaryCardText::MenuEntry> engineMenuEntries() const;
    void choose(SummaryCardText::MenuEntry::Action action);
    void openEngineMenu();
    // The key the automatic summary follows (see autoKey).
    std::string autoKey() const;
    // The height change of the last fold or unfold while it runs; none at rest.
    QVariantAnimation* foldAnimation() const;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    Plan makePlan() const;
    void rebuild();
    void scheduleAuto();
    QWidget* makeHeader();
    QWidget* makeRow(const ShownRow& shown);
    QWidget* makeCommits();
    QWidget* makeFigures();

    SessionScreenModel& model_;
    Services services_;
    SessionSummaryCardStyle style_;
    Plan plan_;
    bool commitsOpen_ = false;
    bool built_ = false;
    std::string autoKey_;
    TimerHandle autoTask_;
    QVBoxLayout* box_;
    QWidget* header_ = nullptr;
    QWidget* body_ = nullptr;
    QWidget* engineAnchor_ = nullptr;
    FoldHeight* fold_{new FoldHeight(this)};
};

}  // namespace corvane
