#pragma once
// One installed agent on a card: its mark and name, how many sessions it has and how many work now,
// and its last seven days' tokens (and cost) with its last activity. A click opens its dashboard.

#include <QWidget>
#include <functional>
#include <optional>

#include "Corvane/Store/OverviewModel.h"

namespace corvane {

class AgentTile final : public QWidget {
public:
    struct Info {
        std::optional<ludrel::AgentID> agent;  // none only in one not yet filled
        QString name;
        QString sessions;  // "12 sessions"
        int64_t working = 0;
        QString tokens, cost, last;
        // Said over the tile when part of the week's tokens had no price, so "$0" is no false figure.
        QString costNote;
        bool showCost = true;
        bool operator==(const Info&) const = default;
    };
    static Info info(const OverviewModel::Tile& tile, bool showCost, double now);
    // The working count's ink: the spark's colour for an agent whose running sessions show its spark,
    // green for every other agent and for a tile not yet filled.
    static QColor workingColor(std::optional<ludrel::AgentID> agent);

    static constexpr double height = 108;

    AgentTile(Info info, std::function<void(ludrel::AgentID)> open, QWidget* parent = nullptr);
    void setInfo(Info info);
    const Info& shown() const { return info_; }
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    static bool spark(std::optional<ludrel::AgentID> agent);

    Info info_;
    std::function<void(ludrel::AgentID)> open_;
    bool hover_ = false;
};

}  // namespace corvane
