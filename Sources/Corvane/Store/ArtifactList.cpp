/*
 * Turns a session's artifact report into the texts, icons, chips and rows that a screen shows.
 * lists() does the main work: it applies the kind filters, counts the file types of what is left,
 * then narrows by type and query. The other functions each format one piece, such as the type
 * menu, a heading or the rows of an edit. The only state is a constant table of extensions. Lists
 * holds pointers into the report, so the report must outlive it and stay unchanged meanwhile.
 */
#include "Corvane/Store/ArtifactList.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/QtString.h"

#include <algorithm>
#include <unordered_map>

namespace corvane::ArtifactList {

namespace {

// Maps an extension to its label, built once on first use. The rows are grouped by label for
// reading and turned round here, so "js", "mjs" and "cjs" each lead to "JavaScript". Keys are
// lower case without a dot, and lookups must match that.
const std::unordered_map<std::string, const char*>& names() {
    static const std::unordered_map<std::string, const char*> table = [] {
        const std::vector<std::pair<const char*, std::vector<const char*>>> rows = {
            {"Swift", {"swift"}},
            {"Markdown", {"md", "markdown"}},
            {"MDX", {"mdx"}},
            {"HTML", {"html", "htm"}},
            {"CSS", {"css"}},
            {"SCSS", {"scss"}},
            {"JavaScript", {"js", "mjs", "cjs"}},
            {"JSX", {"jsx"}},
            {"TypeScript", {"ts", "mts"}},
            {"TSX", {"tsx"}},
            {"JSON", {"json"}},
            {"JSON Lines", {"jsonl"}},
            {"Python", {"py"}},
            {"Ruby", {"rb"}},
            {"Go", {"go"}},
            {"Rust", {"rs"}},
            {"Java", {"java"}},
            {"Kotlin", {"kt", "kts"}},
            {"C", {"c"}},
            {"C header", {"h"}},
            {"C++", {"cpp", "cc"}},
            {"C++ header", {"hpp"}},
            {"Objective-C", {"m"}},
            {"Objective-C++", {"mm"}},
            {"C#", {"cs"}},
            {"PHP", {"php"}},
            {"Shell", {"sh", "zsh", "bash"}},
            {"SQL", {"sql"}},
            {"YAML", {"yml", "yaml"}},
            {"TOML", {"toml"}},
            {"XML", {"xml"}},
            {"Property list", {"plist"}},
            {"Text", {"txt"}},
            {"CSV", {"csv"}},
            {"SVG", {"svg"}},
            {"Image", {"png", "jpg", "jpeg", "gif", "webp"}},
            {"Notebook", {"ipynb"}},
            {"Vue", {"vue"}},
            {"Svelte", {"svelte"}},
            {"Dart", {"dart"}},
            {"Lua", {"lua"}},
            {"R", {"r"}},
            {"Scala", {"scala"}},
            {"Gradle", {"gradle"}},
            {"Properties", {"properties"}},
            {"Env", {"env"}},
            {"Lockfile", {"lock"}},
            {"PDF", {"pdf"}},
        };
        std::unordered_map<std::string, const char*> out;
        // The labels are string literals, so the stored pointers stay valid after `rows` is gone.
        for (const auto& [label, extensions] : rows)
            for (const char* e : extensions) out.emplace(e, label);
        return out;
    }();
    return table;
}

// Only the text is lowered here; the query must come in lower case already or it will not match.
bool passesQuery(const QString& query, const std::string& text) {
    return QString::fromStdString(text).toLower().contains(query);
}


}  // namespace

// "notes/A.MD" gives "Markdown", and an extension missing from the table is shown itself, as
// ".xyz". The empty path stands for a hosted page without a source file.
QString fileType(const std::string& path) {
    if (path.empty()) return QStringLiteral("Page");
    const std::string extension = QString::fromStdString(ludrel::PathName::extension(path)).toLower().toStdString();
    if (extension.empty()) return QStringLiteral("No extension");
    auto it = names().find(extension);
    return it != names().end() ? QString::fromLatin1(it->second) : "." + q(extension);
}

Lists lists(const ludrel::ArtifactReport& report, const Filters& f) {
    Lists out;
    std::vector<const ludrel::Artifact*> visible;
    for (const ludrel::Artifact& a : report.artifacts) {
        // The kind totals count each artifact of that kind, also when its filter is off; the
        // filter only decides whether it becomes visible.
        bool on = false;
        switch (a.kind) {
        case ludrel::ArtifactKind::work: ++out.work, on = f.work; break;
        case ludrel::ArtifactKind::memory: ++out.memory, on = f.memory; break;
        case ludrel::ArtifactKind::config: ++out.config, on = f.config; break;
        default: break;
        }
        if (on) visible.push_back(&a);
    }
    std::vector<const ludrel::HostedArtifact*> shown;
    for (const ludrel::HostedArtifact& p : report.hosted) {
        if (f.hosted) shown.push_back(&p);
        // Filled even when hosted pages are filtered out, so a file can still be matched to its
        // page. If two pages share a source, the first one stays.
        if (p.source) out.pageBySource.emplace(*p.source, &p);
    }
    // Run parallel to `visible` and `shown`, so the loops below can read a type by index. The
    // counts are taken before the type and query filters, which keeps the other types in the menu
    // while one is chosen.
    std::vector<QString> fileTypes, pageTypes;
    for (const auto* a : visible) ++out.types[fileTypes.emplace_back(fileType(a->path))];
    for (const auto* p : shown) ++out.types[pageTypes.emplace_back(fileType(p->source.value_or(std::string())))];
    // A chosen type that no longer occurs is ignored. With "Swift" chosen and only Markdown files
    // left visible, all of those are listed instead of none.
    if (f.type && out.types.count(*f.type)) out.activeType = f.type;
    const QString query = f.query.toLower();
    for (size_t i = 0; i < visible.size(); ++i) {
        if (out.activeType && fileTypes[i] != *out.activeType) continue;
        if (!query.isEmpty() && !passesQuery(query, visible[i]->path)) continue;
        out.files.push_back(visible[i]);
    }
    for (size_t i = 0; i < shown.size(); ++i) {
        const ludrel::HostedArtifact& p = *shown[i];
        if (out.activeType && pageTypes[i] != *out.activeType) continue;
        if (!query.isEmpty()) {
            // One match among title, summary, source and address is enough.
            const bool found = (p.title && passesQuery(query, *p.title)) || (p.summary && passesQuery(query, *p.summary)) ||
                               (p.source && passesQuery(query, *p.source)) || passesQuery(query, p.url);
            if (!found) continue;
        }
        out.pages.push_back(&p);
    }
    return out;
}

// Largest count first, ties by name: Go 2, CSS 5 and C 2 come out as CSS, C, Go.
std::vector<std::pair<QString, int64_t>> typeMenu(const std::map<QString, int64_t>& types) {
    std::vector<std::pair<QString, int64_t>> out(types.begin(), types.end());
    std::stable_sort(out.begin(), out.end(), [](const auto& a, const auto& b) {
        if (a.second != b.second) return a.second > b.second;
        // Compares by code point; QString's own order goes by UTF-16 units, which differs for
        // characters outside the basic plane.
        return a.first.toStdU32String() < b.first.toStdU32String();
    });
    return out;
}

// Reasons with a zero count are left out: "binary" 3 and "empty" 0 give "Left out: 3 binary". If
// none remain there is no note.
std::optional<QString> leftOutNote(const std::map<std::string, int64_t>& skipped) {
    QStringList parts;
    for (const auto& [reason, count] : skipped)
        if (count > 0) parts << QString::number(count) + ' ' + q(reason);
    if (parts.isEmpty()) return std::nullopt;
    return QStringLiteral("Left out: ") + parts.join(QStringLiteral(", "));
}

// Tells a list emptied by the filters from a session that has no artifacts at all, since only the
// first can be helped by changing the filters.
std::pair<QString, QString> emptyState(const ludrel::ArtifactReport& report) {
    if (!report.artifacts.empty() || !report.hosted.empty())
        return {QStringLiteral("Nothing to show"), QStringLiteral("Adjust the filters above.")};
    return {QStringLiteral("No files produced"),
            QStringLiteral("This session didn't write or edit files through the agent's file tools. Files changed by shell "
                           "commands can't be tracked reliably, so they're left out rather than guessed.")};
}

QString countText(size_t n, const char* noun) { return Fmt::plural(int64_t(n), noun); }

std::string fileIcon(const ludrel::Artifact& a) {
    // Deletion wins over creation, so a file both created and deleted in the session shows the
    // trash icon.
    if (a.deleted) return "trash";
    return a.created ? "doc.badge.plus" : "doc.badge.ellipsis";
}

Tint fileIconTint(const ludrel::Artifact& a) { return a.created ? Tint::success : Tint::accent; }

// One write and two edits read "1 write · 2 edits"; a count of zero is left out, and with neither
// the text is empty.
QString operationsText(const ludrel::Artifact& a) {
    QStringList parts;
    if (a.writes >= 1) parts << Fmt::plural(a.writes, "write");
    if (a.edits >= 1) parts << Fmt::plural(a.edits, "edit");
    return parts.join(QStringLiteral(" · "));
}

QString addedText(const ludrel::Artifact& a) { return a.linesAdded > 0 ? "+" + QString::number(a.linesAdded) : QString(); }

QString removedText(const ludrel::Artifact& a) {
    // Uses the true minus sign U+2212, as the removed rows in hunkRows do. Zero gives an empty
    // text.
    return a.linesRemoved > 0 ? QStringLiteral("\u2212") + QString::number(a.linesRemoved) : QString();
}

// `published` is null for a file without a hosted page. Work files are the ordinary case and get
// no kind chip.
std::vector<ChipText> fileChips(const ludrel::Artifact& a, const ludrel::HostedArtifact* published, const QString& host) {
    std::vector<ChipText> out;
    if (a.kind != ludrel::ArtifactKind::work) out.push_back({q(std::string(ludrel::artifactKindText(a.kind))), std::nullopt, Tint::accent2, {}});
    if (a.created) out.push_back({QStringLiteral("created"), std::nullopt, Tint::success, {}});
    if (a.missing)
        out.push_back({QStringLiteral("gone"), "exclamationmark.triangle", Tint::warning, QStringLiteral("No longer exists at this path")});
    if (published) {
        QString tip = QStringLiteral("Published as “") + q(published->displayTitle()) + QStringLiteral("”");
        // The version count is added only from two on.
        if (published->versions.size() >= 2) tip += QStringLiteral(" · ") + QString::number(published->versions.size()) + QStringLiteral(" versions");
        out.push_back({QStringLiteral("on ") + host, "globe", Tint::accent, tip});
    }
    return out;
}

// The line count comes from the artifact's own field; it is not counted from the content, which
// may be cut.
std::optional<QString> previewHeading(const ludrel::Artifact& a) {
    if (!a.content || a.content->empty()) return std::nullopt;
    QString text = QStringLiteral("Content written");
    if (a.contentTruncated) text += QStringLiteral(" (preview)");
    return text + QStringLiteral(" · ") + QString::number(a.lines) + QStringLiteral(" lines");
}

std::optional<QString> hunksHeading(const ludrel::Artifact& a) {
    if (a.hunks.empty()) return std::nullopt;
    const int64_t n = int64_t(a.hunks.size());
    // With 20 edits held out of 35 in total this reads "Latest 20 of 35 edits"; when all are held,
    // just their number is shown.
    if (n < a.totalHunks) return QStringLiteral("Latest %1 of %2 edits").arg(n).arg(a.totalHunks);
    return Fmt::plural(n, "edit");
}

std::vector<HunkRow> hunkRows(const ludrel::DiffHunk& h) {
    std::vector<HunkRow> out;
    // Adds one row per line of one side, old before new. Empty text is skipped because splitting
    // it would still yield one blank row, and a cut side ends with a muted row saying so.
    auto side = [&out](const std::string& text, bool cut, const QString& marker, Tint ink) {
        if (!text.empty())
            // An invalid UTF-8 byte reads as U+FFFD; the text is shown, never interpreted.
            for (const QString& line : QString::fromUtf8(text.data(), qsizetype(text.size())).split('\n')) out.push_back({marker, line, ink});
        if (cut) out.push_back({QStringLiteral(" "), QStringLiteral("… (truncated)"), Tint::muted});
    };
    side(h.old, h.oldCut, QStringLiteral("\u2212"), Tint::danger);
    side(h.new_, h.newCut, QStringLiteral("+"), Tint::success);
    return out;
}

QString pageSubtitle(const ludrel::HostedArtifact& p) {
    if (p.summary) return q(*p.summary);
    return q(p.url).replace(QStringLiteral("https://"), QString());
}

// Exactly one version has its own wording; an empty list reads "0 versions".
QString versionCountText(const ludrel::HostedArtifact& p) {
    if (p.versions.size() == 1) return QStringLiteral("Published once");
    return QString::number(p.versions.size()) + QStringLiteral(" versions");
}

std::vector<VersionRow> versionRows(const ludrel::HostedArtifact& p) {
    std::vector<VersionRow> out;
    const size_t c = p.versions.size();
    for (size_t k = 0; k < c; ++k) {
        // Walks the versions from the last to the first. With three, k = 0 gives i = 2, so an
        // unnumbered last entry is shown first as "v3", and it alone has the final flag set.
        const size_t i = c - 1 - k;
        const auto& v = p.versions[i];
        out.push_back({QStringLiteral("v") + QString::number(v.number ? *v.number : int64_t(i + 1)), v.label ? q(*v.label) : QString(), v.at,
                       i == c - 1});
    }
    return out;
}

}  // namespace corvane::ArtifactList
