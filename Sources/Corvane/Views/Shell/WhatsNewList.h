#pragma once
// The release notes of the what's-new card: each release with its changes, labelled New, Improved or Fixed.

#include <QFont>
#include <QWidget>
#include <vector>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

// The faces, gaps and kind labels of the release notes; the inks come from the theme and the kinds.
struct WhatsNewListStyle {
    int width = 348;  // preferred
    QFont titleFont = Fonts::font(Metrics::Type::label, Weight::semibold);
    QFont versionFont = Fonts::mono(Metrics::Type::caption, Weight::medium);
    QFont textFont = Fonts::font(Metrics::Type::callout);
    QFont kindFont = Fonts::font(Metrics::Type::badge, Weight::bold);
    double kindSpacing = 0.5;  // between the kind's capitals
    double releaseGap = 14;    // above each release after the first
    double versionGap = 8;     // between the title and the version
    double titleEndPad = 4;
    double versionDrop = 1.5;  // of the version below the title's top
    double versionHeight = 16;
    double changeGap = 7;      // above each change
    double changeMinHeight = 18;
    double kindColumn = 66;    // the kind labels' column
    double kindGap = 8;        // between it and the change's text
    double kindPadX = 5;
    double kindExtraHeight = 5;  // added to the kind's line height
    double kindDrop = 1;         // of the kind label below the change's top
    double kindRadius = Metrics::Radius::tag;
    double kindShare = 0.13;     // of the kind's colour, under its label
};

class WhatsNewList final : public QWidget {
    Q_OBJECT
public:
    explicit WhatsNewList(std::vector<WhatsNew::Entry> entries, QWidget* parent = nullptr, WhatsNewListStyle style = {});
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    double layout(double width, QPainter* p) const;
    std::vector<WhatsNew::Entry> entries_;
    WhatsNewListStyle style_;
};

}  // namespace corvane
