#pragma once
// The sidebar's selection highlight: a pill that slides between rows and redraws the labels it covers in
// its ink colour.

#include <QColor>
#include <QVariantAnimation>
#include <QWidget>
#include <optional>

#include "Corvane/Store/Navigation.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

class SidebarView;

// Fill and ink of the pill for an item in an appearance.
struct PillColors {
    QColor fill;
    QColor ink;
};
PillColors pillColors(const SidebarItem& item, Appearance appearance);

// The pill's corner, the white sheen over its fill and its white rim.
struct SidebarPillStyle {
    double radius = Metrics::Radius::row;
    int sheenAlpha = 26;  // at the top, fading to none at the bottom
    double rimWidth = 0.6;
    double rimTop = 0.3;  // the rim's opacity at the top and at the bottom
    double rimBottom = 0.05;
};

// The sliding highlight laid over the whole sidebar; it takes no input.
class SidebarPill final : public QWidget {
    Q_OBJECT
public:
    explicit SidebarPill(SidebarView& sidebar, SidebarPillStyle style = {});
    // Moves to the row of `item`: at once the first time (or from hidden), sliding 0.34 s otherwise;
    // a new target in mid-slide starts from where the pill is on screen.
    void moveTo(const SidebarItem& item);
    bool sliding() const;
    QRectF pillRect() const;  // where the pill is drawn now, sidebar coordinates
    QColor pillColor() const;
    std::optional<SidebarItem> shown() const { return shown_; }
    // The clip: from the list's top edge down to the bottom of the Settings row.
    QRectF clipRect() const;
    // Where the row of `item` can show, sidebar coordinates: the list's viewport for its rows, the
    // Settings row's own rectangle for it.
    QRectF areaOf(const SidebarItem& item) const;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QRectF targetRect() const;
    SidebarView& sidebar_;
    SidebarPillStyle style_;
    std::optional<SidebarItem> shown_;
    QRectF fromRect_;
    QColor fromColor_;
    QVariantAnimation* anim_;
    double progress_ = 1;
};

}  // namespace corvane
