#pragma once
// The square accent tile with a symbol, of the published pages' rows and header.

#include <QWidget>
#include <string>

namespace corvane {

class PageIconTile final : public QWidget {
public:
    PageIconTile(std::string symbol, double size, QWidget* parent = nullptr);
    void setSymbol(std::string symbol);
    const std::string& symbol() const { return symbol_; }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    double size_;
};

}  // namespace corvane
