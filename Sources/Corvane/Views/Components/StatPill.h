#pragma once
// The stat pill: a headline figure with its caption and secondary figures on a small glass card.

#include <QColor>
#include <QFont>
#include <QString>
#include <QWidget>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

struct StatPillParams {
    std::optional<std::string> icon;
    QString value;
    QString caption;
    std::vector<std::pair<QString, QString>> extras;  // (value, caption)
    std::optional<QColor> highlight;
    bool spark = false;
    QString tip;  // the hover tip; empty: none
};

// The sizes of a stat pill: its figures' and captions' type, the room around and between them, the
// card's radius and the leading mark's size. Its colours are the theme's text roles (the highlight,
// when given, for the headline figure and its symbol).
struct StatPillStyle {
    QFont value = Fonts::font(Metrics::Type::headline, Weight::bold, FontDesign::rounded);
    QFont caption = Fonts::font(Metrics::Type::footnote);
    QFont extraValue = Fonts::font(Metrics::Type::body, Weight::semibold, FontDesign::rounded);
    QFont extraCaption = Fonts::font(Metrics::Type::caption);
    QFont dot = Fonts::font(Metrics::Type::body);
    double padX = 11;  // on each side of the row
    double padY = 6;
    double gap = Metrics::Space::s;  // between the row's parts
    double radius = Metrics::Radius::row;
    double iconSize = Metrics::Icon::regular;
    double iconSlot = 16;   // the width the symbol takes in the row
    double sparkSize = 15;  // the animated spark in place of a symbol
    // The style every pill takes unless its owner passes one.
    static const StatPillStyle& standard();
};

class ClaudeSpark;
class RollingText;

// The headline figure and each extra figure roll to a new value (RollingText), so an owner that keeps
// its pills and hands them their new looks shows the figures moving on.
class StatPill final : public QWidget {
public:
    explicit StatPill(StatPillParams look, QWidget* parent = nullptr, StatPillStyle style = StatPillStyle::standard());
    void setValue(const QString& value);
    // The pill shows `look` from now on; its figures roll to their new values.
    void setLook(StatPillParams look);
    const StatPillParams& look() const { return look_; }
    // Whether the headline figure is rolling to a new value (tests).
    bool rolling() const;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;

private:
    void syncFigures();
    StatPillParams look_;
    StatPillStyle style_;
    ClaudeSpark* spark_ = nullptr;
    RollingText* value_;
    std::vector<RollingText*> extras_;
};

}  // namespace corvane
