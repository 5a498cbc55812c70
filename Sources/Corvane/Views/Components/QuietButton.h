#pragma once
// A borderless text button for secondary actions, drawn in red when destructive.

#include <QAbstractButton>
#include <QFont>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a quiet button; its ink is the theme's muted text, text when hovered, danger when
// destructive, on the inset colour when hovered.
struct QuietButtonStyle {
    QFont font = Fonts::font(Metrics::Type::subheadline, Weight::medium);
    double padX = 7;  // on each side of the label
    double padY = 4;
    double radius = Metrics::Radius::wash;
    double pressedOpacity = 0.7;
};

class QuietButton final : public QAbstractButton {
public:
    explicit QuietButton(const QString& text, bool destructive = false, QWidget* parent = nullptr,
                         QuietButtonStyle style = {});
    // A symbol before the text, in the text's colour; an empty name shows none.
    void setSymbol(const std::string& name, double size);
    const std::string& symbol() const { return symbol_; }
    QSize sizeHint() const override;
    bool hovered() const { return hover_; }
    void setHoveredForTesting(bool on) { hover_ = on; update(); }

protected:
    void paintEvent(QPaintEvent*) override;
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;

private:
    bool destructive_;
    QuietButtonStyle style_;
    bool hover_ = false;
    std::string symbol_;
    double symbolSize_ = 0;
};

}  // namespace corvane
