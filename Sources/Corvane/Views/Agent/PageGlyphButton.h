#pragma once
// A symbol, optionally followed by a line of text, as a flat button of the published-pages screen: a
// row's copy button, session link and account question mark, and the screen's back button.

#include <QAbstractButton>
#include <QFont>
#include <QSize>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of each look; the inks and the hover fill come from the theme.
struct PageGlyphButtonStyle {
    // quiet: a bare symbol on a hover wash
    QSize quietSize{26, 24};
    double quietRadius = Metrics::Radius::wash;
    double quietSymbol = Metrics::Icon::compact;
    double pressedOpacity = 0.7;
    // mark: a bare symbol that is not pressed
    QSize markSize{14, 14};
    double markSymbol = Metrics::Icon::small;
    // link: a symbol and a line of text
    QFont linkFont = Fonts::font(Metrics::Type::footnote);
    double linkSymbol = Metrics::Icon::small;
    double linkGap = 4;  // between the symbol and the text
    int linkHeight = 15;
    // back: a symbol and a label on a hover wash
    QFont backFont = Fonts::font(Metrics::Type::label, Weight::semibold);
    double backSymbol = Metrics::Icon::small;
    double backPadX = 8;  // on each side
    double backGap = 5;   // between the symbol and the label
    int backHeight = 26;
    double backRadius = 7;
};

class PageGlyphButton final : public QAbstractButton {
public:
    enum class Look { quiet, link, back, mark };
    PageGlyphButton(std::string symbol, const QString& text, Look look, QWidget* parent, PageGlyphButtonStyle style = {});
    QSize sizeHint() const override;
    QFont font() const;

protected:
    void enterEvent(QEnterEvent*) override;
    void leaveEvent(QEvent*) override;
    void paintEvent(QPaintEvent*) override;

private:
    std::string symbol_;
    Look look_;
    PageGlyphButtonStyle style_;
    bool hover_ = false;
};

}  // namespace corvane
