#pragma once
// One agent of the tray panel's chip row: its mark in a capsule, with its short name on the chip of
// the agent shown (filled with `MenuBarLabel::chipColor` of the agent's theme); the others carry the
// name as their tooltip.

#include <QAbstractButton>

#include "CorvaneTheme/Metrics.h"
#include "Ludrel/Model/AgentID.h"

namespace corvane {

// The chip's sizes: its mark and the room around it, and the name on the chip of the agent shown.
struct AgentChipStyle {
    double glyph = 18;
    double lead = 5;       // before the mark
    double top = 4;        // above and below the mark
    double trailing = 5;   // after the mark of a chip without its name
    double nameGap = Metrics::Space::s;  // between the mark and the name
    double nameTrailing = 10;
    double nameMaxWidth = 200;
    double nameSize = Metrics::Type::callout;
    // The text colour's opacity under an unselected chip, pointed at and not.
    double hoverWash = 0.10;
    double restWash = 0.06;
};

class AgentChip final : public QAbstractButton {
public:
    AgentChip(ludrel::AgentID agent, const QString& name, bool selected, QWidget* parent = nullptr,
              AgentChipStyle style = {});
    QSize sizeHint() const override;
    ludrel::AgentID agent() const { return agent_; }
    bool selected() const { return selected_; }
    // The selected capsule's fill in the chip's appearance.
    QColor selectionColor() const;

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    QFont nameFont() const;

    AgentChipStyle style_;
    ludrel::AgentID agent_;
    QString name_;
    bool selected_;
    bool hover_ = false;
};

}  // namespace corvane
