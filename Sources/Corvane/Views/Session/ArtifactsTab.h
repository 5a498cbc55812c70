#pragma once
// The Artifacts tab: the files the session wrote, edited or deleted (work files by default, memory and
// configuration files on request) and the pages it published, narrowed by kind, file type and a text
// query, with a note on what the report left out. A file row unfolds to the last content written and
// the kept diff hunks; a page row to its versions, address and source. Each row's right-click menu
// opens, shows or copies; a page opens only when it is a page of the publishing service, a file only
// when it is a plain file (programs and launchers are shown in the file manager instead).
//
// Rows are made as the scroll nears them. A row lives while its file or page stays listed: a new
// filter or a new report of a live session hands it the newer record and leaves it as the user left
// it, unfolded or not; a row filtered out goes, and starts folded when it comes back.

#include <QWidget>
#include <map>

#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class ArtifactRow;
class FilterBarLayout;
class GlassField;

class ArtifactsTab final : public QWidget {
public:
    explicit ArtifactsTab(SessionScreenModel& model, QWidget* parent = nullptr);

    // Follows the document's artifact report.
    void refresh();
    ArtifactList::Filters& filters() { return filters_; }
    // Applies changed filters.
    void rebuild();

    // What is shown, for tests: the listed rows' titles in order (made or not yet), how many of them
    // are made, the toggles' titles, the note, the state.
    QStringList rowTitles() const;
    int builtRows() const;
    QStringList toggleTitles() const;
    std::optional<QString> leftOut() const { return leftOut_; }
    QString stateTitle() const { return stateTitle_; }
    std::vector<PopupItem> typeMenuItems();
    // The right-click menu of the row at `position` (files and pages in their shown order); asking for
    // a row makes it and those above it.
    std::vector<PopupItem> rowMenu(int position);
    QWidget* row(int position);
    // Unfolds (or folds) the row at `position`.
    void openRow(int position);

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    // One line of the column: a section header, or the row of a page or a file (keyed by its id or
    // path) pointing into `report_`.
    struct Entry {
        enum class Kind { pageHeader, fileHeader, page, file } kind;
        QString key;
        const ludrel::HostedArtifact* page = nullptr;  // the page, or the page made from the file
        const ludrel::Artifact* file = nullptr;
    };
    void rebuildBar(const ArtifactList::Lists& lists);
    QWidget* build(const Entry& entry);
    // Makes the entries the viewport and its overscan reach, and at least those through `through`.
    void buildAhead(int through = -1);
    ArtifactRow* rowAt(int position);

    SessionScreenModel& model_;
    ArtifactList::Filters filters_;
    QWidget* bar_;
    FilterBarLayout* barRow_;
    GlassField* query_;
    QLabel* note_;
    QScrollArea* scroll_;
    QWidget* column_;
    QVBoxLayout* rows_;
    std::optional<ludrel::ArtifactReport> report_;
    std::vector<Entry> entries_;
    size_t built_ = 0;       // entries placed in the column, from the top
    int builtHeight_ = 0;    // their heights when placed
    size_t pageCount_ = 0, fileCount_ = 0;
    std::map<QString, ArtifactRow*> kept_;  // the rows made, by key, placed or not yet
    QStringList toggles_;
    std::optional<QString> leftOut_;
    QString stateTitle_;
};

}  // namespace corvane
