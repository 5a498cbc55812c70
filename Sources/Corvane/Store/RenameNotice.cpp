#include "Corvane/Store/RenameNotice.h"

#include "Ludrel/Model/AgentID.h"

namespace corvane {

void announceRename(ludrel::AgentID agent, const QString& name, bool waits, const ToastWithAction& toast,
                    const std::function<void(const QString&)>& copyText) {
    if (!waits) {
        toast(QStringLiteral("Renamed"), ToastKind::success, QString(), {});
        return;
    }
    const QString command = "/rename " + name;
    const QString agentName = QString::fromStdString(ludrel::defaultDescriptor(agent).name);
    toast(QStringLiteral("Renamed — ") + agentName + QStringLiteral(" has it open, so Tovarin sets it again once it closes"),
          ToastKind::success, QStringLiteral("Copy /rename"), [toast, copyText, command, agentName] {
              copyText(command);
              toast("Copied “" + command + "” — paste it into " + agentName + " to rename it now", ToastKind::success,
                    QString(), {});
          });
}

std::function<std::optional<QString>(const QString& name)> renameThrough(DashboardModel& model, ludrel::SessionRef session) {
    DashboardModel* m = &model;
    return [m, session](const QString& name) -> std::optional<QString> {
        if (auto failure = m->rename(*session, name.toStdString())) return failure;
        announceRename(
            session->agent(), name, m->renameWaits(*session),
            [m](const QString& message, ToastKind kind, const QString& title, std::function<void()> action) {
                m->toast(message, kind, title, std::move(action));
            },
            [m](const QString& text) { m->copyText(text); });
        return std::nullopt;
    };
}

}  // namespace corvane
