#pragma once
// One session on one line: its agent's mark, title and place, how it is doing right now (working, a
// tool running, waiting for the user, with how long and its subagents), its tokens and when it was
// last active. A click opens the session. Painted from a value, so a list of rows costs one paint each.

#include <QWidget>
#include <functional>
#include <optional>

#include "Corvane/Store/OverviewModel.h"

namespace corvane {

class LiveSessionRow final : public QWidget {
public:
    // What the row shows.
    struct Info {
        std::string id;
        std::optional<ludrel::AgentID> agent;  // none: an empty row, which paints no mark
        QString title;
        QString place;  // project, and " · branch"
        ludrel::LiveState state = ludrel::LiveState::idle;
        std::optional<QString> liveTime;
        std::optional<QString> subagents;
        QString tokens;
        QString when;
        bool operator==(const Info&) const = default;
    };
    static Info info(const ludrel::SessionSummary& session, const OverviewModel::RowStatus& status, double launchedAt,
                     double now);

    static constexpr double height = 48;

    LiveSessionRow(Info info, std::function<void(const std::string&)> open, QWidget* parent = nullptr);
    void setInfo(Info info);
    const Info& shown() const { return info_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    Info info_;
    std::function<void(const std::string&)> open_;
    bool hover_ = false;
};

}  // namespace corvane
