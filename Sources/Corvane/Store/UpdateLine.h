#pragma once
// The updater's state in one line, as the update sheet and the General settings tab word it, and the
// sheet's title and buttons. Pure functions of the updater's published fields.

#include <QString>
#include <optional>
#include <vector>

#include "Corvane/Store/Updater.h"

namespace corvane {

struct UpdateLine {
    enum class Kind { working, ready, done, problem };
    enum class Action { restart, download };

    QString text;
    std::optional<QString> detail;
    Kind kind = Kind::working;
    std::optional<Action> action;
    bool operator==(const UpdateLine&) const = default;

    // Decided by the activity first; an idle updater looks at the staged update, and with nothing
    // staged at the notice. Nothing for an idle updater with nothing staged and no notice.
    static std::optional<UpdateLine> make(const Updater::Activity& activity, const std::optional<ludrel::StagedUpdate>& staged,
                                          const std::optional<Updater::Notice>& notice);
};

// The sheet's title, first match wins.
QString updateSheetTitle(const Updater::Activity& activity, const std::optional<ludrel::StagedUpdate>& staged,
                         const std::optional<ludrel::UpdateRelease>& available, const std::optional<Updater::Notice>& notice);

// The sheet's buttons, in order; the last is the default one.
struct UpdateSheetButton {
    enum class Role { later, restart, hide, close, download, tryAgain, ok };
    Role role;
    QString title;
    bool enabled = true;
    bool operator==(const UpdateSheetButton&) const = default;
};
std::vector<UpdateSheetButton> updateSheetButtons(const Updater::Activity& activity,
                                                  const std::optional<ludrel::StagedUpdate>& staged,
                                                  const std::optional<ludrel::UpdateRelease>& available,
                                                  const std::optional<Updater::Notice>& notice);

}  // namespace corvane
