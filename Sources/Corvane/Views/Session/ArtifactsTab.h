#pragma once
// The Artifacts tab: the files the session wrote, edited or deleted (work files by default, memory and
// configuration files on request) and the pages it published, narrowed by kind, file type and a text
// query, with a note on what the report left out. A file row unfolds to the last content written and
// the kept diff hunks; a page row to its versions, address and source. Each row's right-click menu
// opens, shows or copies; a page opens only when it is a page of the publishing service, a file only
// when it is a plain file (programs and launchers are shown in the file manager instead).

#include <QWidget>

#include "Corvane/Store/ArtifactList.h"
#include "Corvane/Store/SessionScreenModel.h"
#include "Corvane/Views/Overlay/PopupItem.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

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

    // What is shown, for tests: the rows' titles in order, the toggles' titles, the note, the state.
    QStringList rowTitles() const;
    QStringList toggleTitles() const;
    std::optional<QString> leftOut() const { return leftOut_; }
    QString stateTitle() const { return stateTitle_; }
    std::vector<PopupItem> typeMenuItems();
    // The right-click menu of the row at `position` (files and pages in their shown order).
    std::vector<PopupItem> rowMenu(int position) const;
    QWidget* row(int position) const;
    // Unfolds (or folds) the row at `position`.
    void openRow(int position);

private:
    void rebuildBar(const ArtifactList::Lists& lists);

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
    QStringList toggles_;
    std::optional<QString> leftOut_;
    QString stateTitle_;
};

}  // namespace corvane
