#pragma once
// The maker's card at the foot of the sidebar: the product mark in its loop, "by", "Quenmoor" and the
// running version. Clicking the maker's name (or the card's accessibility action) plays the maker's own
// mark once in the place of the loop, cross-fading over a quarter second each way, then the loop
// returns. With less motion, or in a scripted run, the still application icon stands in and nothing
// plays. The loop runs only while somebody can see the card (AnimationGate). Both marks are painted
// (MarkMotion), so no movie is needed.

#include <QElapsedTimer>
#include <QFont>
#include <QWidget>

#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/AccessibleActions.h"

class QTimer;
class QVariantAnimation;

namespace corvane {

class AnimationGate;

// The sizes of the maker's card; the text is the appearance's primary colour at these shares.
struct SidebarAppCardStyle {
    int height = 54;
    double inset = 14;       // before the mark
    double markSize = 46;    // the mark's square; its content reaches past it to markSize / markShare
    double markShare = 0.8046875;
    double textGap = 10;     // between the mark and the text
    double lineHeight = 13;  // "by" and the version line
    double byTop = 4;
    double nameTop = 16;
    double nameHeight = 16;
    double versionTop = 35;
    int crossFadeMs = 250;   // between the loop and the maker's mark
    QFont captionFont = Fonts::font(Metrics::Type::caption2);
    QFont nameFont = Fonts::mono(Metrics::Type::subheadline, Weight::medium);
    double nameTracking = -0.23;
    double secondaryInk = 0.55;
    double nameInk = 0.85;
};

class SidebarAppCard final : public QWidget, public AccessibleActions {
    Q_OBJECT
public:
    explicit SidebarAppCard(QWidget* parent = nullptr, SidebarAppCardStyle style = {});
    ~SidebarAppCard() override;
    QSize sizeHint() const override { return {220, style_.height}; }
    // "Tovarin, version 0.1.0, by Quenmoor"
    static QString accessibilityText(const QString& version);
    // Plays the maker's mark once (nothing with less motion or in a scripted run, nothing while one
    // plays: a play is never restarted).
    void playMark();
    bool playingMark() const { return playing_; }
    // Whether the product mark moves now (false: the still icon).
    bool looping() const;
    // The maker's play and the cross-fade, for tests that step through them.
    QVariantAnimation* markPlay() const { return markPlay_; }
    QVariantAnimation* crossFade() const { return crossFade_; }

    std::vector<Entry> accessibleActions() const override;
    bool performAccessibleAction(const QString& id) override;

protected:
    void paintEvent(QPaintEvent* event) override;
    void mouseReleaseEvent(QMouseEvent* event) override;
    void mouseMoveEvent(QMouseEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    QRectF nameRect() const;
    double textLeft() const { return style_.inset + style_.markSize + style_.textGap; }
    bool still() const;
    void setLooping(bool on);
    SidebarAppCardStyle style_;
    bool playing_ = false;
    Appearance playedIn_ = Appearance::light;  // the maker's mark is chosen when the play starts
    QTimer* frames_;
    QElapsedTimer clock_;
    QVariantAnimation* markPlay_;   // seconds into the maker's mark
    QVariantAnimation* crossFade_;  // 0: the loop, 1: the maker's mark
    AnimationGate* gate_;
    bool handCursor_ = false;
};

}  // namespace corvane
