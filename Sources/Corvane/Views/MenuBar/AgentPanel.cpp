/*
 * Shows one agent's usage as a column: limits, the current block, seven daily bars and a token
 * table. Data enters through AgentPanel::show(), which compares a snapshot with the last one
 * shown, rebuilds the limits or the bars where their data moved, and passes the rest to child
 * widgets that store it and repaint. DailyBars::week() sorts the snapshot's points into day slots
 * and setDays() installs them; a hover travels from StackedBarHover through the bars' callback to
 * onHover, which rewrites the section's heading.
 */
#include "Corvane/Views/MenuBar/AgentPanel.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/StackedBarHover.h"
#include "Corvane/Views/Components/Tooltips.h"
#include "Corvane/Views/MenuBar/LimitsConsentCallout.h"
#include "Ludrel/Model/Usage.h"
#include "Ludrel/Util/Dates.h"

namespace corvane {

using ludrel::UsageEngine::DayPoint;

namespace {

// A glass card around its children.
class PanelCard final : public QWidget {
public:
    PanelCard(double radius, QWidget* parent) : QWidget(parent), radius_(radius) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        GlassCard::paintFlat(p, QRectF(rect()), themeOf(this), appearanceOf(this), radius_);
    }

private:
    double radius_;
};

// "5-hour block  1.2M · $3.40        ends in 2h 10m"
class BlockRow final : public QWidget {
public:
    BlockRow(const AgentPanelStyle& style, QWidget* parent) : QWidget(parent), style_(style) {
        tip(this, QStringLiteral("Orvik-style 5-hour billing block estimated from local history"));
        setFixedHeight(int(2 * style_.pad + style_.block.line));
    }
    // The countdown is reckoned from the stored now, not from the clock, so repaints show the same
    // text until another snapshot brings a later time.
    void set(const MenuBarPanelModel::Block& block, double now) {
        block_ = block;
        now_ = now;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const auto& b = style_.block;
        const double pad = style_.pad;
        GlassCard::paintFlat(p, QRectF(rect()), t, a, style_.radius);
        const QRectF inner = QRectF(rect()).adjusted(pad, pad, -pad, -pad);
        double x = inner.left();
        Symbols::draw(p, QRectF(x, inner.top(), b.symbolBox, inner.height()), "timer", b.symbol, Weight::semibold,
                      t.accent.in(a));
        x += b.symbolBox + b.gap;
        const QFont title = Fonts::font(b.titleSize, Weight::semibold);
        const QString name = QStringLiteral("5-hour block");
        Paint::text(p, QRectF(x, inner.top(), inner.width(), inner.height()), name, title, t.text.in(a));
        x += Paint::textWidth(name, title) + b.gap;
        const QString countdown = "ends in " + Fmt::countdown(block_.end, now_);
        const QFont small = Fonts::font(b.countdownSize);
        // The countdown is measured before the figures are drawn because they get what is left
        // between the title and it: with the right edge at 300, a countdown 90 wide, a gap of 6
        // and x at 120, that is 300 - 90 - 6 - 120 = 84. A negative remainder becomes 0.
        const double cw = Paint::textWidth(countdown, small);
        Paint::text(p, QRectF(inner.right() - cw, inner.top(), cw, inner.height()), countdown, small, t.muted.in(a));
        const QString figures = Fmt::tokens(block_.tokens) + QStringLiteral(" · ") + Fmt::money(block_.cost);
        Paint::text(p, QRectF(x, inner.top(), std::max(0.0, inner.right() - cw - b.gap - x), inner.height()), figures,
                    Fonts::mono(b.figuresSize), t.text2.in(a));
    }

private:
    AgentPanelStyle style_;
    MenuBarPanelModel::Block block_;
    double now_ = 0;
};

// The table of today's and this month's tokens and cost.
class TokenTable final : public QWidget {
public:
    TokenTable(AgentPanelStyle::Table style, QWidget* parent) : QWidget(parent), style_(style) {
        setFixedHeight(int(3 * style_.line));
    }
    void set(const ludrel::UsageEngine::Totals& today, const ludrel::UsageEngine::Totals& month) {
        today_ = today;
        month_ = month;
        update();
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const double w = width(), line = style_.line, column = style_.column;
        // Columns are counted from the right edge, so spare width falls beside the labels at the
        // left: at width 400 and column 60, column 0 starts at 160 and column 3 ends at 400. The
        // zero height is filled in by adjusted() at each use.
        auto cell = [&](int col) { return QRectF(w - (4 - col) * column, 0, column, 0); };
        const QFont head = Fonts::font(style_.headSize);
        const char* titles[] = {"Input", "Output", "Cache", "Cost"};
        for (int c = 0; c < 4; ++c)
            Paint::text(p, cell(c).adjusted(0, 0, 0, line), titles[c], head, t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
        auto row = [&](double y, const QString& label, const ludrel::UsageEngine::Totals& totals) {
            Paint::text(p, QRectF(0, y, style_.labelWidth, line), label, Fonts::font(style_.labelSize), t.text2.in(a));
            const QString values[] = {Fmt::tokens(totals.tokens.input), Fmt::tokens(totals.tokens.output),
                                      Fmt::tokens(totals.tokens.cacheWrite + totals.tokens.cacheRead),
                                      Fmt::money(totals.cost)};
            for (int c = 0; c < 4; ++c)
                Paint::text(p, cell(c).adjusted(0, y, 0, y + line), values[c],
                            Fonts::mono(style_.valueSize, c == 3 ? Weight::semibold : Weight::regular), t.text.in(a),
                            Qt::AlignRight | Qt::AlignVCenter);
        };
        row(line, QStringLiteral("Today"), today_);
        row(2 * line, QStringLiteral("This month"), month_);
    }

private:
    AgentPanelStyle::Table style_;
    ludrel::UsageEngine::Totals today_, month_;
};

class EmptyLine final : public QWidget {
public:
    EmptyLine(AgentPanelStyle::Empty style, QWidget* parent) : QWidget(parent), style_(style) { setFixedHeight(style_.height); }
    void set(const QString& text) {
        text_ = text;
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        // Blank text paints nothing, yet the widget keeps its fixed height; show() relies on this
        // while usage is unknown.
        if (text_.isEmpty()) return;
        QPainter p(this);
        Paint::text(p, QRectF(rect()), text_, Fonts::font(style_.textSize), themeOf(this).muted.in(appearanceOf(this)),
                    Qt::AlignCenter);
    }

private:
    AgentPanelStyle::Empty style_;
    QString text_;
};

}  // namespace

// Sorts the points into seven day slots, oldest first, with today in slot 6. Days without a point
// keep an empty entry, so the chart has its seven bars, and points outside the span are dropped.
std::vector<DayPoint> DailyBars::week(const std::vector<DayPoint>& points, double now) {
    const ludrel::Calendar cal = ludrel::Calendar::current();
    const double today = cal.startOfDay(now);
    std::vector<DayPoint> out(7);
    // The offsets run from -6 to 0 and go through the calendar, as a day with a clock change is
    // not 86400 seconds long.
    for (int64_t i = 0; i < 7; ++i) out[size_t(i)].day = cal.startOfDay(today, i - 6);
    for (const DayPoint& p : points) {
        // The slots also hold startOfDay results, so the two doubles can be compared exactly.
        const double day = cal.startOfDay(p.day);
        for (DayPoint& d : out)
            if (d.day == day) {
                d.agent = p.agent;
                // Several points of one day add up, the token sum saturating rather than
                // overflowing; agent is taken from the last of them.
                d.tokens = ludrel::saturatingAdd(d.tokens, p.tokens);
                d.cost += p.cost;
            }
    }
    return out;
}

QString DailyBars::weekdayLetter(double day) {
    const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(day));
    const QLocale locale = QLocale().language() == QLocale::C ? QLocale(QLocale::English) : QLocale();
    return locale.dayName(t.date().dayOfWeek(), QLocale::NarrowFormat);
}

DailyBars::DailyBars(QWidget* parent, AgentPanelStyle::Bars style) : QWidget(parent), style_(style) {
    setFixedHeight(style_.height);
    // The read-out names the day and its tokens, in the agent's accent.
    auto rows = [this](double day) {
        std::vector<ChartHoverRow> out;
        for (const auto& d : days_)
            if (d.day == day) {
                if (d.tokens > 0) out.push_back({QStringLiteral("Tokens"), themeOf(this).accent.in(appearanceOf(this)), double(d.tokens)});
                break;
            }
        return out;
    };
    // The plot and the day starts are handed over as functions, so the hover can ask for the
    // current size and the current starts_. The last callback keeps the hovered day for painting
    // and passes it on to onHover if one is set.
    hover_ = new StackedBarHover(
        this, StackedBarHover::evenBarsProxy([this] { return plot(); }, [this]() -> const std::vector<double>& { return starts_; }),
        ChartHoverGeometry::Unit::day, rows, [](double v) { return Fmt::tokens(int64_t(v)); },
        [this](std::optional<double> day) {
            hovered_ = day;
            update();
            if (onHover) onHover(hovered_);
        });
}

void DailyBars::setDays(std::vector<DayPoint> days) {
    // Clears the hover's pointer while the old days are still in place, before days_ and starts_
    // are replaced.
    hover_->pointer(std::nullopt);
    days_ = std::move(days);
    // starts_ mirrors days_ index for index, and the hover reads its bars from it.
    starts_.clear();
    for (const auto& d : days_) starts_.push_back(d.day);
    hovered_.reset();
    update();
}

QRectF DailyBars::plot() const { return QRectF(0, 0, width(), height() - style_.labels); }

QRectF DailyBars::barRect(size_t index) const {
    if (days_.empty() || index >= days_.size()) return {};
    const double labels = style_.labels, slot = width() / double(days_.size());
    // Heights are relative to the busiest day, so 50 tokens against 200 fill a quarter of the
    // plot. Starting at 1 keeps a week without tokens from dividing by zero.
    int64_t most = 1;
    for (const auto& d : days_) most = std::max(most, d.tokens);
    const double plot = height() - labels;
    const double h = std::max(0.0, plot * double(days_[index].tokens) / double(most));
    const double barWidth = std::max(style_.leastWidth, slot * style_.share);
    return QRectF(index * slot + (slot - barWidth) / 2, plot - h, barWidth, h);
}

void DailyBars::pointer(std::optional<QPointF> at) { hover_->pointer(at); }

void DailyBars::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const double slot = days_.empty() ? 0 : width() / double(days_.size());
    for (size_t i = 0; i < days_.size(); ++i) {
        const QRectF bar = barRect(i);
        p.setOpacity(!hovered_ || *hovered_ == days_[i].day ? 1.0 : style_.faded);
        if (bar.height() > 0) {
            p.setPen(Qt::NoPen);
            // The gradient is built from the whole widget's rect rather than the bar's, so the
            // bars share one brush.
            p.setBrush(t.gradient(QRectF(0, 0, width(), height()), a));
            p.drawRoundedRect(bar, style_.radius, style_.radius);
        }
        // Back to full opacity, or the weekday letter would fade with its bar.
        p.setOpacity(1);
        Paint::text(p, QRectF(i * slot, height() - style_.labels, slot, style_.labels), weekdayLetter(days_[i].day),
                    Fonts::font(style_.labelSize),
                    t.muted.in(a), Qt::AlignCenter);
    }
}

AgentPanel::AgentPanel(Actions actions, QWidget* parent, AgentPanelStyle style)
    : QWidget(parent), actions_(std::move(actions)), style_(std::move(style)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(style_.gap);
    // A container of its own lets buildLimits() empty its layout without touching the other
    // sections.
    limits_ = new QWidget(this);
    auto* limitsColumn = new QVBoxLayout(limits_);
    limitsColumn->setContentsMargins(0, 0, 0, 0);
    limitsColumn->setSpacing(style_.limitsGap);
    column_->addWidget(limits_);
    blockRow_ = new BlockRow(style_, this);
    column_->addWidget(blockRow_);

    const int pad = int(style_.pad);
    daily_ = new PanelCard(style_.radius, this);
    auto* dailyColumn = new QVBoxLayout(daily_);
    dailyColumn->setContentsMargins(pad, pad, pad, pad);
    dailyColumn->setSpacing(style_.dailyGap);
    // Created without a parent; addWidget() hands it to the layout's widget, which then owns it.
    dailyHeader_ = new SectionHeader(QStringLiteral("Daily usage"), std::string("chart.bar.fill"), QStringLiteral("last 7 days"));
    dailyColumn->addWidget(dailyHeader_);
    bars_ = new DailyBars(daily_, style_.bars);
    empty_ = new EmptyLine(style_.empty, daily_);
    dailyColumn->addWidget(bars_);
    dailyColumn->addWidget(empty_);
    bars_->onHover = [this](std::optional<double> day) {
        if (!day) {
            dailyHeader_->setTrailing(QStringLiteral("last 7 days"));
            return;
        }
        int64_t tokens = 0;
        for (const auto& d : bars_->days())
            if (d.day == *day) tokens = d.tokens;
        const QDateTime t = QDateTime::fromSecsSinceEpoch(qint64(*day));
        dailyHeader_->setTrailing(QLocale().toString(t.date(), QStringLiteral("ddd d MMM")) + " · " + Fmt::tokens(tokens) +
                                  " tokens");
    };
    column_->addWidget(daily_);

    tokens_ = new PanelCard(style_.radius, this);
    auto* tokensColumn = new QVBoxLayout(tokens_);
    tokensColumn->setContentsMargins(pad, pad, pad, pad);
    tokensColumn->setSpacing(style_.tokensGap);
    tokensColumn->addWidget(new SectionHeader(QStringLiteral("Tokens & cost"), std::string("number")));
    table_ = new TokenTable(style_.table, tokens_);
    tokensColumn->addWidget(table_);
    column_->addWidget(tokens_);
}

// The EmptyLine type is local to this file, so the cast relies on the constructor having made
// empty_ one.
QString AgentPanel::emptyText() const { return static_cast<EmptyLine*>(empty_)->text(); }

void AgentPanel::buildLimits(const MenuBarPanelModel::Snapshot& s) {
    auto* layout = static_cast<QVBoxLayout*>(limits_->layout());
    // takeAt() gives up the layout item, but its widget stays a child of limits_, so both are
    // deleted by hand; otherwise old cards would pile up.
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (actions_.limitCard && s.limits) layout->addWidget(actions_.limitCard(*s.limits, limits_));
    if (s.consentCallout) layout->addWidget(new LimitsConsentCallout(s.consentHint, actions_.allowLoginRead, limits_, style_.consent));
    // An empty container is hidden, so the column leaves no gap for it.
    limits_->setVisible(layout->count() > 0);
}

void AgentPanel::show(const MenuBarPanelModel::Snapshot& s) {
    if (shown_ && *shown_ == s) return;
    // Must be worked out before shown_ is overwritten below. Changes elsewhere in the snapshot
    // leave the existing card and callout widgets alive.
    const bool limitsMoved = !shown_ || shown_->limits != s.limits || shown_->consentCallout != s.consentCallout ||
                             shown_->consentHint != s.consentHint;
    auto week = DailyBars::week(s.days7, s.now);
    // Unchanged days leave the bars alone, so a hover survives a refresh that moved other figures.
    const bool daysMoved = week != bars_->days();
    shown_ = s;
    if (limitsMoved) buildLimits(s);

    blockRow_->setVisible(s.block.has_value());
    if (s.block) static_cast<BlockRow*>(blockRow_)->set(*s.block, s.now);

    const bool anyTokens = std::any_of(s.days7.begin(), s.days7.end(), [](const DayPoint& d) { return d.tokens > 0; });
    bars_->setVisible(s.usageKnown && anyTokens);
    // Three states: tokens show the bars, known usage without tokens shows the sentence, and
    // unknown usage shows the blank line.
    empty_->setVisible(!(s.usageKnown && anyTokens));
    static_cast<EmptyLine*>(empty_)->set(s.usageKnown && !anyTokens ? "No " + s.agentName + " usage in the last 7 days"
                                                                     : QString());
    if (daysMoved) {
        bars_->setDays(std::move(week));
        // setDays() resets hovered_ without calling onHover itself, so the heading is put back
        // here and does not go on naming an old day.
        dailyHeader_->setTrailing(QStringLiteral("last 7 days"));
    }
    static_cast<TokenTable*>(table_)->set(s.today, s.month);
}

}  // namespace corvane
