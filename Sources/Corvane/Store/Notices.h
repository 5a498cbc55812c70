#pragma once
// The acknowledgements of the outside works the application ships: its two fonts, its symbol set, the
// logo set most agent marks come from, the built-in model price table, and the marks drawn by hand.
// Each licence is the file bundled beside the work, read once on first use.

#include <QString>
#include <vector>

namespace corvane::Notices {

struct Credit {
    QString name;     // what is acknowledged; also the row's identity
    QString use;      // one line: what it is used for and where it comes from
    QString license;  // the licence or source text shown when the row is opened
    bool operator==(const Credit&) const = default;
};

// Built on first use and kept for the life of the process.
const std::vector<Credit>& credits();

// The bundled file at `path` read whole as UTF-8, or `fallback` when it is missing, unreadable or not
// UTF-8.
QString licenseText(const QString& path, const QString& fallback);

}  // namespace corvane::Notices
