#pragma once
// The head of an agent's dashboard: the agent's mark (its animated mascot, for an agent that has one),
// name and maker, its figures as pills that wrap (some with tips), the Published button of an agent
// that publishes pages, the detection note, and up to two limit bars of the account the dashboard
// follows, named when the agent has several (or, while the agent's limits wait for the user's leave,
// the call-out that asks to read its login).

#include <QWidget>
#include <vector>

#include "Corvane/Store/DashboardModel.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Components/StatPill.h"

namespace corvane {

class ClaudeMascot;

// The head's sizes, offsets and gaps and the limits card's sizes; the inks come from the theme at paint
// time.
struct DashboardHeroStyle {
    double spacing = 14;  // between the head's rows, and between the identity row's parts
    double glyphSize = 46;
    double nameHeight = 30;
    double nameGap = 3;         // between the name and the maker's line
    double taglineHeight = 18;  // the maker's line, under the name
    // An agent with a mascot: the mascot's side and the blank margins of its drawing that reach past
    // the row (left, top and bottom, right), and how far it is lifted.
    double mascotSize = 90;
    double mascotLeft = -5, mascotTopBottom = -17, mascotRight = -7;
    double mascotLift = 6;
    double pillGap = Metrics::Space::m;  // between the figures' pills
    double noteHeight = 16;
    double noteSymbol = 11;
    double noteSymbolGap = Metrics::Space::xs;
    double limitHeight = 72;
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
    double barNoteTop = 35;  // of the reset or age line, below the column's top
    double barNoteHeight = 13;
    double staleOpacity = 0.55;  // of readings that are no longer current
    double accountSize = 11;     // the account line's name, above the bars of one of several accounts
    double accountHeight = 14;
    double accountGap = Metrics::Space::m;  // between the account line and the bars
};

class PublishedButton;

// The identity row (mark, name and maker, the limits card at its right end) never wraps; the pills
// under it wrap, the Published button last among them; the note closes the head. The pills are kept
// from one refresh to the next, each figure handed its new value, so that the figures roll.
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
    const std::vector<StatPill*>& pillWidgets() const { return pills_; }
    PublishedButton* publishedButton() const { return published_; }
    // Where the limits card (or the call-out) stands; empty when the slot is.
    QRectF limitsArea() const { return limitsRect_; }
    // The Published button's tip: what it lists, on which site.
    static QString publishedTip();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;
    QSize sizeHint() const override { return QSize(600, heightForWidth(600)); }

protected:
    void paintEvent(QPaintEvent*) override;
    void resizeEvent(QResizeEvent*) override;
    void mouseReleaseEvent(QMouseEvent*) override;

private:
    struct Placement {
        double rowHeight = 0;
        double markTop = 0, textTop = 0;
        QRectF limits;
        double noteTop = 0;
        double bottom = 0;
    };
    Placement place(double width, bool apply) const;
    QSizeF limitsSize(double width) const;
    double textLeft() const;
    DashboardModel& model_;
    DashboardHeroStyle style_;
    std::vector<StatPillParams> pillLooks_;
    std::vector<StatPill*> pills_;
    PublishedButton* published_ = nullptr;
    mutable QRectF limitsRect_;
    mutable Placement shown_;
    ClaudeMascot* mascot_ = nullptr;
};

}  // namespace corvane
