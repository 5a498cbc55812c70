#pragma once
// The square accent tile with a symbol, of the published pages' rows and header.

#include <QWidget>
#include <string>

namespace corvane {

// The tile's corner and symbol as shares of its size, and its share of the accent; the tile keeps its
// look at any size.
struct PageIconTileStyle {
    double radiusShare = 0.28;
    double symbolShare = 0.44;
    double fillShare = 0.17;
};

class PageIconTile final : public QWidget {
public:
    PageIconTile(std::string symbol, double size, QWidget* parent = nullptr, PageIconTileStyle style = {});
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
    PageIconTileStyle style_;
};

}  // namespace corvane
