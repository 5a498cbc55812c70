#pragma once
// The header line of a turn: the agent's glyph (or a symbol), the title, the model as a small chip and
// the time of day. Shared by user and assistant turns and by the header of a reply shown block by
// block.

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/AgentID.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

// The sizes of a turn's header line; its colours are the turn's tone and the theme's.
struct TurnHeaderStyle {
    int height = 20;
    double glyphSize = 16;  // the agent's glyph, and the room a symbol takes in its place
    double symbolSize = Metrics::Icon::mini;
    double gap = Metrics::Space::s;
    QFont titleFont = Fonts::font(Metrics::Type::subheadline, Weight::bold);
    QFont chipFont = Fonts::mono(Metrics::Type::caption, Weight::medium);
    double chipPadX = 6;  // on each side of the model's name
    double chipPadY = 1.5;
    QFont timeFont = Fonts::font(Metrics::Type::caption);
};

class TurnHeader final : public QWidget {
    Q_OBJECT
public:
    TurnHeader(QString title, Tone color, std::optional<std::string> icon, std::optional<ludrel::AgentID> agent,
               std::optional<QString> subtitle, std::optional<double> time, QWidget* parent = nullptr,
               TurnHeaderStyle style = {});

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
    TurnHeaderStyle style_;
};

}  // namespace corvane
