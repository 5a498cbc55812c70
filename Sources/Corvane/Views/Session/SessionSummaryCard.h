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
#include "Corvane/Views/Components/FoldHeight.h"

class QHBoxLayout;
class QLabel;
class QVariantAnimation;
class QVBoxLayout;

namespace corvane {

class AISummaries;
class Preferences;
struct PopupItem;

class SessionSummaryCard final : public QWidget {
public:
    // How far a digest row's hover wash reaches beyond the texts on each side.
    static constexpr int rowOverhang = 8;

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

    SessionSummaryCard(SessionScreenModel& model, Services services, QWidget* parent = nullptr);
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
