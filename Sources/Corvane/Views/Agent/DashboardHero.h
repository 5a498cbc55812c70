#pragma once
// The head of an agent's dashboard: the agent's mark (its animated mascot, for an agent that has one),
// name and maker, its figures as pills that wrap (some with tips), the Published button of an agent
// that publishes pages, the detection note, and up to two limit bars of the account the dashboard
// follows, named when the agent has several (or, while the agent's limits wait for the user's leave,
// the call-out that asks to read its login).

#include <QWidget>
#include <vector>

#include "Corvane/Store/DashboardModel.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/StatPill.h"

namespace corvane {

class ClaudeMascot;

// The head's sizes, offsets and gaps, the Published capsule's corner and share of the accent, and the
// limits card's sizes; the inks come from the theme at paint time.
struct DashboardHeroStyle {
    double glyphTop = Metrics::Space::hairline;
    double glyphSize = 46;
    double textLeft = 60;       // of the name and the maker's line
    double nameHeight = 30;
    double taglineHeight = 18;  // the maker's line, under the name
    double publishedTop = Metrics::Space::m;
    double publishedHeight = 30;
    double publishedPadX = 11;  // on each side of the Published capsule's text
    double publishedRadius = Metrics::Radius::row;
    double publishedShare = 0.88;  // of the accent, under the capsule's text
    double pillTop = 60;
    // An agent with a mascot: the mascot's side and where its drawing sits (its blank margins reach past
    // the head's top-left corner), the texts beside it and the figures under it.
    double mascotSize = 90;
    double mascotLeft = -5;
    double mascotTop = -22;
    double mascotTextLeft = 92;
    double mascotPillTop = 70;
    double pillGap = Metrics::Space::m;  // between the figures' pills
    double noteGap = Metrics::Space::m;  // above the detection note
    double noteHeight = 16;
    double spacing = 14;  // above the limits card
    double limitHeight = 64;
    double consentHeight = 84;  // the card that asks to read the login
    double consentWidth = 420;  // at most; also an error without bars
    double limitsRadius = Metrics::Radius::surface;
    double limitsPad = Metrics::Space::l;  // inside the limits card
    double column = 150;                   // one limit bar's column
    double columnGap = 14;
    double consentTitleHeight = 18;
    double consentLineHeight = 16;
    double consentLineStep = 20;  // from one of the call-out's lines to the next
    double barLabelHeight = 15;
    double barTop = 20;  // of the bar's track, below the column's top
    double barTrackHeight = 10;
    double barThickness = 6;
    double barInset = 2;
    double barNoteTop = 34;  // of the reset or age line, below the column's top
    double barNoteHeight = 14;
    double staleOpacity = 0.55;  // of readings that are no longer current
    double accountSize = 11;     // the account line's name, above the bars of one of several accounts
    double accountHeight = 14;
    double accountGap = Metrics::Space::m;  // between the account line and the bars
};

class DashboardHero final : public QWidget {
    Q_OBJECT
public:
    explicit DashboardHero(DashboardModel& model, QWidget* parent = nullptr, DashboardHeroStyle style = {});
    void refresh();

    // The figures shown, for tests: value and caption of each pill in order.
    static std::vector<StatPillParams> pills(const DashboardModel::Snapshot& snap, int64_t shown, bool includesProgrammatic);
    // "resets in 2h 15m", or empty without a reset time.
    static QString resetText(const DashboardModel::LimitBar& bar, double now);
    const std::vector<StatPillParams>& shownPills() const { return pillLooks_; }
    // The Published button's tip: what it lists, on which site.
    static QString publishedTip();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseMoveEvent(QMouseEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    double place(double width, bool apply) const;
    QRectF limitsRect(double top, double width) const;
    QRectF publishedRect() const;
    DashboardModel& model_;
    DashboardHeroStyle style_;
    std::vector<StatPillParams> pillLooks_;
    std::vector<StatPill*> pills_;
    mutable double pillsBottom_ = 0;
    bool onPublished_ = false;
    ClaudeMascot* mascot_ = nullptr;
};

}  // namespace corvane
