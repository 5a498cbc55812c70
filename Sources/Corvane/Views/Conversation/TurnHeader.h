#pragma once
// The header line of a turn: the agent's glyph (or a symbol), the title, the model as a small chip and
// the time of day. Shared by user and assistant turns and by the header of a reply shown block by
// block.

#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/AgentID.h"
#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

class TurnHeader final : public QWidget {
    Q_OBJECT
public:
    TurnHeader(QString title, Tone color, std::optional<std::string> icon, std::optional<ludrel::AgentID> agent,
               std::optional<QString> subtitle, std::optional<double> time, QWidget* parent = nullptr);

    // The reader's short name for the agent, "Agent" when no reader knows it.
    static QString agentTitle(ludrel::AgentID agent);

    QString title() const { return title_; }
    std::optional<QString> subtitle() const { return subtitle_; }
    QString timeText() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString title_;
    Tone color_;
    std::optional<std::string> icon_;
    std::optional<ludrel::AgentID> agent_;
    std::optional<QString> subtitle_;
    std::optional<double> time_;
};

}  // namespace corvane
