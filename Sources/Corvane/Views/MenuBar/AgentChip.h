#pragma once
// One agent of the tray panel's chip row: its mark in a capsule, with its short name on the chip of
// the agent shown (filled with `MenuBarLabel::chipColor` of the agent's theme); the others carry the
// name as their tooltip.

#include <QAbstractButton>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

class AgentChip final : public QAbstractButton {
public:
    AgentChip(ludrel::AgentID agent, const QString& name, bool selected, QWidget* parent = nullptr);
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
    ludrel::AgentID agent_;
    QString name_;
    bool selected_;
    bool hover_ = false;
};

}  // namespace corvane
