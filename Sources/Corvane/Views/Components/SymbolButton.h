#pragma once
// A symbol alone as a small flat button: a card's close mark, a row's "…" that opens its menu. The
// symbol takes one role of the theme at rest and another under the pointer, optionally on a rounded
// wash; the inks are read at each paint, so the button follows the appearance.

#include <QAbstractButton>
#include <QSize>
#include <string>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"

namespace corvane {

struct SymbolButtonLook {
    QSize size{18, 18};
    double symbol = 10;  // the symbol's size in points
    Weight weight = Weight::bold;
    AdaptiveColor AgentTheme::*rest = &AgentTheme::muted;
    AdaptiveColor AgentTheme::*hover = &AgentTheme::text;
    bool wash = false;  // the elevated colour behind the symbol under the pointer
};

class SymbolButton final : public QAbstractButton {
public:
    // `name` is what a screen reader says.
    SymbolButton(std::string symbol, const QString& name, QWidget* parent, SymbolButtonLook look = {});
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    std::string symbol_;
    SymbolButtonLook look_;
};

}  // namespace corvane
