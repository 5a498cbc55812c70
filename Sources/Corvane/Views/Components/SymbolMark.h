#pragma once

#include <QColor>
#include <QWidget>
#include <string>
#include <variant>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"

namespace corvane {

// A symbol drawn centred in a square of `side` points: the small marks beside rows, captions and
// headings. Its colour is a role of the theme it is shown under (read at each paint, so it follows
// the appearance) or a colour of its own.
class SymbolMark final : public QWidget {
public:
    using Ink = std::variant<AdaptiveColor AgentTheme::*, QColor>;
    SymbolMark(std::string symbol, double size, Weight weight, Ink ink, int side, QWidget* parent);
    // Half a turn, for a chevron that points the other way while its section is open.
    void setTurned(bool turned);

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
    Weight weight_;
    Ink ink_;
    bool turned_ = false;
};

}  // namespace corvane
