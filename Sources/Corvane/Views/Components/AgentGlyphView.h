#pragma once
// The agent's mark as a widget of a given size in points.

#include <QWidget>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AgentGlyphView final : public QWidget {
public:
    AgentGlyphView(ludrel::AgentID agent, double size, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ludrel::AgentID agent_;
    double size_;
};

}  // namespace corvane
