#pragma once
// The maker's card at the foot of the sidebar: the product mark, "by", "Quenmoor" and the running
// version. The animated marks are movie resources that are not shipped here, so the still mark stands
// in; a request to play the maker's mark then ends at once instead of leaving the mark square empty.

#include <QFont>
#include <QWidget>

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"

namespace corvane {

// The sizes of the maker's card; the mark's gradient is the app theme's, the text the appearance's
// primary colour at these shares.
struct SidebarAppCardStyle {
    int height = 54;
    double inset = 14;      // before the mark's column
    double markColumn = 46;  // the mark's column, the mark centred in it
    double markSize = 38;
    double markRadius = Metrics::Radius::row;
    double textGap = 10;     // between the mark's column and the text
    double lineHeight = 13;  // "by" and the version line
    double byTop = 4;
    double nameTop = 16;
    double nameHeight = 16;
    double versionTop = 35;
    QFont initialFont = Fonts::font(Metrics::Type::title, Weight::bold);
    QFont captionFont = Fonts::font(Metrics::Type::caption2);
    QFont nameFont = Fonts::mono(Metrics::Type::subheadline, Weight::medium);
    double nameTracking = -0.23;
    double secondaryInk = 0.55;
    double nameInk = 0.85;
};

class SidebarAppCard final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarAppCard(QWidget* parent = nullptr, SidebarAppCardStyle style = {});
    QSize sizeHint() const override { return {220, style_.height}; }
    // "Tovarin, version 0.1.0, by Quenmoor"
    static QString accessibilityText(const QString& version);
    // Plays the maker's mark once (nothing with reduced motion, nothing while one plays).
    void playMark();
    bool playingMark() const { return playing_; }

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;

private:
    QRectF nameRect() const;
    double textLeft() const { return style_.inset + style_.markColumn + style_.textGap; }
    SidebarAppCardStyle style_;
    bool playing_ = false;
};

}  // namespace corvane
