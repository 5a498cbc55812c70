#pragma once
// A figure card of the Overview and Usage screens: a symbol and a title, the figure large, and one
// line under it, on a shadowed glass card. The figure keeps to one line, shrinking down to
// `minScale` of its size before it is cut, and rolls to a new value as a counter does.

#include <QFont>
#include <QString>
#include <QWidget>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

class RollingText;

// The card's sizes and type; the title and its symbol are in the theme's muted ink, the figure in its
// text ink, the line under it in its secondary text ink.
struct BigStatStyle {
    double pad = Metrics::Space::xl;
    double radius = Metrics::Radius::card;
    double gap = Metrics::Space::m;  // between the title, the figure and the line under it
    double iconGap = Metrics::Space::s;
    QFont title = Fonts::font(Metrics::Type::subheadline, Weight::medium);
    QFont value = Fonts::font(30, Weight::bold, FontDesign::rounded);
    QFont sub = Fonts::font(Metrics::Type::subheadline);
    double minScale = 0.6;  // of the figure's size, before it is cut
};

class BigStat final : public QWidget {
public:
    BigStat(QString title, std::string icon, QWidget* parent = nullptr, BigStatStyle style = {});
    void setValue(const QString& value, const QString& sub);
    const QString& value() const;
    const QString& sub() const { return sub_; }
    bool rolling() const;
    // The figure's type at `width` of the card: its own size, or smaller down to `minScale` so that
    // it fits.
    QFont valueFont(double width) const;
    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QString title_;
    std::string icon_;
    BigStatStyle style_;
    RollingText* value_;
    QString sub_;
};

}  // namespace corvane
