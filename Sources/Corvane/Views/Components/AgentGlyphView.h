#pragma once
// The agent's mark as a widget of a given size in points. A record that names no agent gives a view of
// the same size that paints nothing, so the row around it keeps its layout.

#include <QWidget>
#include <optional>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AgentGlyphView final : public QWidget {
public:
    AgentGlyphView(std::optional<ludrel::AgentID> agent, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::optional<ludrel::AgentID> agent_;
    double size_;
};

}  // namespace corvane
