#pragma once
// What the user is told after a session was renamed: "Renamed", or, while its agent (one whose rename
// waits for the session to be idle, Claude Code) holds the session open and would write its own name
// back, that the name is set again once it closes, with a button that copies the "/rename" command to
// paste into the agent now.

#include <QString>
#include <functional>

#include <optional>

#include "Corvane/Store/AppContext.h"
#include "Corvane/Store/DashboardModel.h"

namespace corvane {

using ToastWithAction =
    std::function<void(const QString& message, ToastKind kind, const QString& actionTitle, std::function<void()> action)>;

void announceRename(ludrel::AgentID agent, const QString& name, bool waits, const ToastWithAction& toast,
                    const std::function<void(const QString&)>& copyText);

// The rename form's function over an agent's dashboard: renames through the model and announces it.
std::function<std::optional<QString>(const QString& name)> renameThrough(DashboardModel& model, ludrel::SessionRef session);

}  // namespace corvane
