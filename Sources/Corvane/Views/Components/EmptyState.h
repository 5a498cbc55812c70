#pragma once
// The centred symbol (or agent glyph), title and message shown when a list has nothing to show.

#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/AgentID.h"

namespace corvane {

class EmptyState final : public QWidget {
public:
    EmptyState(std::string icon, QString title, QString message,
               std::optional<ludrel::AgentID> agent = std::nullopt, QWidget* parent = nullptr);
    QSize sizeHint() const override;
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    double contentHeight(double width) const;
    std::string icon_;
    QString title_, message_;
    std::optional<ludrel::AgentID> agent_;
};

}  // namespace corvane
