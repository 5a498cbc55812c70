#pragma once
// The followed agent's card in the tray panel: its limits (the card of every account's limits, or the
// consent call-out), the five-hour block while it runs, seven days of tokens as bars with a
// read-out of the day under the pointer, and today's and this month's tokens and cost.
//
// It holds no figures of its own: `show` takes the panel's snapshot and rebuilds what changed.

#include <QWidget>
#include <functional>
#include <optional>

#include "Corvane/Store/MenuBarPanelModel.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/MenuBar/LimitsConsentCallout.h"

class QVBoxLayout;

namespace corvane {

class StackedBarHover;

class SectionHeader;

// The sizes of the agent's card, part by part; the inks come from the theme.
struct AgentPanelStyle {
    // The gap between the parts, and between the limit cards.
    int gap = 10;
    int limitsGap = int(Metrics::Space::m);
    // The glass cards: their padding and corner, and the gap under a card's header.
    double pad = Metrics::Space::l;
    double radius = Metrics::Radius::field;
    int dailyGap = 10;
    int tokensGap = int(Metrics::Space::m);

    // The five-hour block's line.
    struct Block {
        double line = 18;  // its height inside the padding
        double symbolBox = 14;
        double symbol = Metrics::Icon::compact;
        double gap = Metrics::Space::m;
        double titleSize = Metrics::Type::body;
        double countdownSize = Metrics::Type::footnote;
        double figuresSize = Metrics::Type::subheadline;
    } block;

    // The seven days' bars.
    struct Bars {
        int height = 76;
        int width = 332;  // the width it asks for
        double labels = 14;  // the weekday letters' line under the bars
        double share = 0.6;  // of its day's slot, a bar's width
        double leastWidth = 4;
        double radius = 3;
        double faded = 0.4;  // the other bars' opacity while a day is pointed at
        double labelSize = Metrics::Type::caption2;
    } bars;

    // The line shown in place of the bars when there are none.
    struct Empty {
        int height = 76;
        double textSize = Metrics::Type::subheadline;
    } empty;

    // The table of today's and this month's tokens and cost.
    struct Table {
        double line = 20;
        double column = 52;
        double labelWidth = 70;
        double headSize = Metrics::Type::caption2;
        double labelSize = Metrics::Type::subheadline;
        double valueSize = Metrics::Type::subheadline;
    } table;

    LimitsConsentCalloutStyle consent;
};

// The seven days' bars: the theme's gradient, the other bars faded while a day with tokens is hovered.
// One slot per day of the week up to today, labelled with its weekday, whether the day has a point or not.
class DailyBars final : public QWidget {
public:
    // The seven days ending on `now`'s day, each with the tokens of the points that fall in it.
    static std::vector<ludrel::UsageEngine::DayPoint> week(const std::vector<ludrel::UsageEngine::DayPoint>& points,
                                                           double now);
    // The narrow weekday symbol of the day (English where the locale is the bare C one, which has digits).
    static QString weekdayLetter(double day);

    explicit DailyBars(QWidget* parent = nullptr, AgentPanelStyle::Bars style = {});
    void setDays(std::vector<ludrel::UsageEngine::DayPoint> days);
    const std::vector<ludrel::UsageEngine::DayPoint>& days() const { return days_; }
    // The pointer at `at` (none: it left): the day under it, none over a day without tokens or outside
    // the bars, is hovered and its read-out card shown over the chart.
    void pointer(std::optional<QPointF> at);
    std::optional<double> hoveredDay() const { return hovered_; }
    StackedBarHover* hover() const { return hover_; }
    QRectF barRect(size_t index) const;
    std::function<void(std::optional<double>)> onHover;
    QSize sizeHint() const override { return QSize(style_.width, style_.height); }

protected:
    void paintEvent(QPaintEvent*) override;

private:
    QRectF plot() const;
    AgentPanelStyle::Bars style_;
    std::vector<ludrel::UsageEngine::DayPoint> days_;
    std::vector<double> starts_;  // each day's start, for the hover
    std::optional<double> hovered_;
    StackedBarHover* hover_ = nullptr;
};

class AgentPanel final : public QWidget {
public:
    struct Actions {
        std::function<void(const std::string&)> retry;
        std::function<void()> allowLoginRead;
        // Makes the card of the agent's limits (the limit cards belong to another screen area; the
        // application hands them in, wired to the model's retry, consent and pin); none: no card.
        std::function<QWidget*(const AccountsLimitCardInfo&, QWidget* parent)> limitCard;
    };
    explicit AgentPanel(Actions actions, QWidget* parent = nullptr, AgentPanelStyle style = {});
    void show(const MenuBarPanelModel::Snapshot& snapshot);

    // Parts, for tests.
    DailyBars* bars() const { return bars_; }
    SectionHeader* dailyHeader() const { return dailyHeader_; }
    QWidget* blockRow() const { return blockRow_; }
    QWidget* limits() const { return limits_; }
    QString emptyText() const;

private:
    void buildLimits(const MenuBarPanelModel::Snapshot& s);

    Actions actions_;
    AgentPanelStyle style_;
    QVBoxLayout* column_;
    QWidget* limits_;
    QWidget* blockRow_;
    QWidget* daily_;
    SectionHeader* dailyHeader_;
    DailyBars* bars_;
    QWidget* empty_;
    QWidget* tokens_;
    QWidget* table_;
    std::optional<MenuBarPanelModel::Snapshot> shown_;
};

}  // namespace corvane
