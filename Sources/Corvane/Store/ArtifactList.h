#pragma once
// The Artifacts tab's lists and the texts of its rows, as plain functions of the session's artifact
// report and the tab's filters: the files it wrote, edited or deleted by kind (work, memory, config),
// the pages it published, a file type per path, a text query, the note on what the report left out,
// and, for one file or page, its icon, chips, counts, headings, diff rows and version rows.

#include <QString>
#include <QStringList>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Artifact.h"

namespace corvane::ArtifactList {

// The type label of a path: by its lower-cased extension ("Markdown", ".xyz" for one the table lacks),
// "No extension", or "Page" for the empty path (a published page without a source). A name whose only
// period is its first character (".env") has that extension.
QString fileType(const std::string& path);

struct Filters {
    bool work = true, memory = false, config = false, hosted = true;
    std::optional<QString> type;  // the label chosen; it applies only while some listed row has it
    QString query;                // lower-cased and tested as a substring, untrimmed
};

struct Lists {
    int64_t work = 0, memory = 0, config = 0;  // of the whole report
    std::vector<const ludrel::Artifact*> files;
    std::vector<const ludrel::HostedArtifact*> pages;
    std::map<QString, int64_t> types;  // over the files of the switched-on kinds and the shown pages
    std::optional<QString> activeType;
    // The first published page made from each local path, whatever the filters.
    std::map<std::string, const ludrel::HostedArtifact*> pageBySource;
};
// `report` outlives the lists.
Lists lists(const ludrel::ArtifactReport& report, const Filters& filters);

// The type menu's entries: most rows first, then by label.
std::vector<std::pair<QString, int64_t>> typeMenu(const std::map<QString, int64_t>& types);
// "Left out: 3 scratch, 1 vcs"; none when nothing was left out.
std::optional<QString> leftOutNote(const std::map<std::string, int64_t>& skipped);
// "Nothing to show" when the report holds anything, else "No files produced"; and the message.
std::pair<QString, QString> emptyState(const ludrel::ArtifactReport& report);
// "1 page", "2 files".
QString countText(size_t n, const char* noun);

// ---- a file row ----
enum class Tint { text, muted, accent, accent2, success, warning, danger };
struct ChipText {
    QString text;
    std::optional<std::string> icon;
    Tint tint = Tint::accent;
    QString tip;
    bool operator==(const ChipText&) const = default;
};
std::string fileIcon(const ludrel::Artifact& a);
Tint fileIconTint(const ludrel::Artifact& a);
QString operationsText(const ludrel::Artifact& a);
// "+40" and "−5" (U+2212); empty for a count of 0.
QString addedText(const ludrel::Artifact& a);
QString removedText(const ludrel::Artifact& a);
std::vector<ChipText> fileChips(const ludrel::Artifact& a, const ludrel::HostedArtifact* published, const QString& host);
std::optional<QString> previewHeading(const ludrel::Artifact& a);
std::optional<QString> hunksHeading(const ludrel::Artifact& a);

// One row of a diff box: a marker ("−", "+" or " " for a cut side), its text and its ink.
struct HunkRow {
    QString marker;
    QString text;
    Tint ink = Tint::text;
    bool operator==(const HunkRow&) const = default;
};
std::vector<HunkRow> hunkRows(const ludrel::DiffHunk& hunk);

// ---- a published page row ----
QString pageSubtitle(const ludrel::HostedArtifact& page);
QString versionCountText(const ludrel::HostedArtifact& page);
struct VersionRow {
    QString label;  // "v3"
    QString note;   // the version's own label
    std::optional<double> at;
    bool latest = false;
    bool operator==(const VersionRow&) const = default;
};
// Newest first.
std::vector<VersionRow> versionRows(const ludrel::HostedArtifact& page);

}  // namespace corvane::ArtifactList
