#pragma once
// The updater's state as the sidebar's footer shows it; the updater owns it.

#include <QString>
#include <optional>

#include "Corvane/Store/AppVersion.h"

namespace corvane {

struct UpdateStatus {
    std::optional<QString> staged;     // version waiting for a restart
    std::optional<QString> available;  // newer release, not staged yet
    std::optional<QString> laterFor;   // staged version put off with "Later"
    bool restarting = false;
    // A check of the feed succeeded in this run: only then does the status line say "Up to date".
    bool checked = false;
    QString currentVersion = appVersion();

    bool showRestart() const { return staged && (!laterFor || *laterFor != *staged); }
    bool showAvailable() const { return !showRestart() && !staged && available; }
    // The status line shows unless an update row is shown and nothing is indexing.
    bool showStatus(bool indexing) const { return indexing || !(showRestart() || showAvailable()); }
};

}  // namespace corvane
