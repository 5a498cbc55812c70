#pragma once
// A one-line tag in a small rounded box, and the stat pill: a headline figure with its caption and
// secondary figures on a small glass card.

#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "Corvane/Theme/AgentTheme.h"

namespace corvane {

struct ChipSpec {
    std::optional<std::string> icon;
    QString text;
    std::optional<QColor> tint;
    bool filled = false;
    bool mono = false;
};

namespace ChipLook {
QSizeF size(const ChipSpec& chip);
void paint(QPainter& p, const QRectF& rect, const ChipSpec& chip, const AgentTheme& theme, Appearance appearance);
}  // namespace ChipLook

class Chip final : public QWidget {
public:
    explicit Chip(ChipSpec look, QWidget* parent = nullptr);
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    ChipSpec spec_;
};


}  // namespace corvane
