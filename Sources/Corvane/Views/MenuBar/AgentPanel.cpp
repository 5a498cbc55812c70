#include "Corvane/Views/MenuBar/AgentPanel.h"

#include <QDateTime>
#include <QLocale>
#include <QMouseEvent>
#include <QPainter>
#include <QVBoxLayout>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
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

constexpr double kPad = 12;

// A glass card of radius 12 around its children, padded 12.
class PanelCard final : public QWidget {
public:
    explicit PanelCard(QWidget* parent = nullptr) : QWidget(parent) {}

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        GlassCard::paintFlat(p, QRectF(rect()), themeOf(this), appearanceOf(this), 12);
    }
};

// "5-hour block  1.2M · $3.40        ends in 2h 10m"
class BlockRow final : public QWidget {
public:
    explicit BlockRow(QWidget* parent = nullptr) : QWidget(parent) {
        tip(this, QStringLiteral("Orvik-style 5-hour billing block estimated from local history"));
        setFixedHeight(int(2 * kPad + 18));
    }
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
        GlassCard::paintFlat(p, QRectF(rect()), t, a, 12);
        const QRectF inner = QRectF(rect()).adjusted(kPad, kPad, -kPad, -kPad);
        double x = inner.left();
        Symbols::draw(p, QRectF(x, inner.top(), 14, inner.height()), "timer", 12, Weight::semibold, t.accent.in(a));
        x += 14 + 8;
        const QFont title = Fonts::font(13, Weight::semibold);
        const QString name = QStringLiteral("5-hour block");
        Paint::text(p, QRectF(x, inner.top(), inner.width(), inner.height()), name, title, t.text.in(a));
        x += Paint::textWidth(name, title) + 8;
        const QString countdown = "ends in " + Fmt::countdown(block_.end, now_);
        const QFont small = Fonts::font(11);
        const double cw = Paint::textWidth(countdown, small);
        Paint::text(p, QRectF(inner.right() - cw, inner.top(), cw, inner.height()), countdown, small, t.muted.in(a));
        const QString figures = Fmt::tokens(block_.tokens) + QStringLiteral(" · ") + Fmt::money(block_.cost);
        Paint::text(p, QRectF(x, inner.top(), std::max(0.0, inner.right() - cw - 8 - x), inner.height()), figures,
                    Fonts::mono(11.5), t.text2.in(a));
    }

private:
    MenuBarPanelModel::Block block_;
    double now_ = 0;
};

// The table of today's and this month's tokens and cost.
class TokenTable final : public QWidget {
public:
    explicit TokenTable(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(3 * 20); }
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
        const double w = width();
        auto cell = [&](int col) { return QRectF(w - (4 - col) * 52, 0, 52, 0); };
        const QFont head = Fonts::font(10);
        const char* titles[] = {"Input", "Output", "Cache", "Cost"};
        for (int c = 0; c < 4; ++c)
            Paint::text(p, cell(c).adjusted(0, 0, 0, 20), titles[c], head, t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
        auto row = [&](double y, const QString& label, const ludrel::UsageEngine::Totals& totals) {
            Paint::text(p, QRectF(0, y, 70, 20), label, Fonts::font(11.5), t.text2.in(a));
            const QString values[] = {Fmt::tokens(totals.tokens.input), Fmt::tokens(totals.tokens.output),
                                      Fmt::tokens(totals.tokens.cacheWrite + totals.tokens.cacheRead),
                                      Fmt::money(totals.cost)};
            for (int c = 0; c < 4; ++c)
                Paint::text(p, cell(c).adjusted(0, y, 0, y + 20), values[c],
                            Fonts::mono(11.5, c == 3 ? Weight::semibold : Weight::regular), t.text.in(a),
                            Qt::AlignRight | Qt::AlignVCenter);
        };
        row(20, QStringLiteral("Today"), today_);
        row(40, QStringLiteral("This month"), month_);
    }

private:
    ludrel::UsageEngine::Totals today_, month_;
};

class EmptyLine final : public QWidget {
public:
    explicit EmptyLine(QWidget* parent = nullptr) : QWidget(parent) { setFixedHeight(76); }
    void set(const QString& text) {
        text_ = text;
        update();
    }
    const QString& text() const { return text_; }

protected:
    void paintEvent(QPaintEvent*) override {
        if (text_.isEmpty()) return;
        QPainter p(this);
        Paint::text(p, QRectF(rect()), text_, Fonts::font(11.5), themeOf(this).muted.in(appearanceOf(this)), Qt::AlignCenter);
    }

private:
    QString text_;
};

}  // namespace

std::vector<DayPoint> DailyBars::week(const std::vector<DayPoint>& points, double now) {
    const ludrel::Calendar cal = ludrel::Calendar::current();
    const double today = cal.startOfDay(now);
    std::vector<DayPoint> out(7);
    for (int64_t i = 0; i < 7; ++i) out[size_t(i)].day = cal.startOfDay(today, i - 6);
    for (const DayPoint& p : points) {
        const double day = cal.startOfDay(p.day);
        for (DayPoint& d : out)
            if (d.day == day) {
                d.agent = p.agent;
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

DailyBars::DailyBars(QWidget* parent) : QWidget(parent) {
    setFixedHeight(76);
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
    hover_->pointer(std::nullopt);
    days_ = std::move(days);
    starts_.clear();
    for (const auto& d : days_) starts_.push_back(d.day);
    hovered_.reset();
    update();
}

QRectF DailyBars::plot() const { return QRectF(0, 0, width(), height() - 14); }

QRectF DailyBars::barRect(size_t index) const {
    if (days_.empty() || index >= days_.size()) return {};
    const double labels = 14, slot = width() / double(days_.size());
    int64_t most = 1;
    for (const auto& d : days_) most = std::max(most, d.tokens);
    const double plot = height() - labels;
    const double h = std::max(0.0, plot * double(days_[index].tokens) / double(most));
    const double barWidth = std::max(4.0, slot * 0.6);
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
        p.setOpacity(!hovered_ || *hovered_ == days_[i].day ? 1.0 : 0.4);
        if (bar.height() > 0) {
            p.setPen(Qt::NoPen);
            p.setBrush(t.gradient(QRectF(0, 0, width(), height()), a));
            p.drawRoundedRect(bar, 3, 3);
        }
        p.setOpacity(1);
        Paint::text(p, QRectF(i * slot, height() - 14, slot, 14), weekdayLetter(days_[i].day), Fonts::font(10),
                    t.muted.in(a), Qt::AlignCenter);
    }
}

AgentPanel::AgentPanel(Actions actions, QWidget* parent) : QWidget(parent), actions_(std::move(actions)) {
    column_ = new QVBoxLayout(this);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(10);
    limits_ = new QWidget(this);
    auto* limitsColumn = new QVBoxLayout(limits_);
    limitsColumn->setContentsMargins(0, 0, 0, 0);
    limitsColumn->setSpacing(8);
    column_->addWidget(limits_);
    blockRow_ = new BlockRow(this);
    column_->addWidget(blockRow_);

    daily_ = new PanelCard(this);
    auto* dailyColumn = new QVBoxLayout(daily_);
    dailyColumn->setContentsMargins(int(kPad), int(kPad), int(kPad), int(kPad));
    dailyColumn->setSpacing(10);
    dailyHeader_ = new SectionHeader(QStringLiteral("Daily usage"), std::string("chart.bar.fill"), QStringLiteral("last 7 days"));
    dailyColumn->addWidget(dailyHeader_);
    bars_ = new DailyBars(daily_);
    empty_ = new EmptyLine(daily_);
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

    tokens_ = new PanelCard(this);
    auto* tokensColumn = new QVBoxLayout(tokens_);
    tokensColumn->setContentsMargins(int(kPad), int(kPad), int(kPad), int(kPad));
    tokensColumn->setSpacing(8);
    tokensColumn->addWidget(new SectionHeader(QStringLiteral("Tokens & cost"), std::string("number")));
    table_ = new TokenTable(tokens_);
    tokensColumn->addWidget(table_);
    column_->addWidget(tokens_);
}

QString AgentPanel::emptyText() const { return static_cast<EmptyLine*>(empty_)->text(); }

void AgentPanel::buildLimits(const MenuBarPanelModel::Snapshot& s) {
    auto* layout = static_cast<QVBoxLayout*>(limits_->layout());
    while (QLayoutItem* item = layout->takeAt(0)) {
        delete item->widget();
        delete item;
    }
    if (actions_.limitCard && s.limits) layout->addWidget(actions_.limitCard(*s.limits, limits_));
    if (s.consentCallout) layout->addWidget(new LimitsConsentCallout(s.consentHint, actions_.allowLoginRead, limits_));
    limits_->setVisible(layout->count() > 0);
}

void AgentPanel::show(const MenuBarPanelModel::Snapshot& s) {
    if (shown_ && *shown_ == s) return;
    const bool limitsMoved = !shown_ || shown_->limits != s.limits || shown_->consentCallout != s.consentCallout ||
                             shown_->consentHint != s.consentHint;
    auto week = DailyBars::week(s.days7, s.now);
    const bool daysMoved = week != bars_->days();
    shown_ = s;
    if (limitsMoved) buildLimits(s);

    blockRow_->setVisible(s.block.has_value());
    if (s.block) static_cast<BlockRow*>(blockRow_)->set(*s.block, s.now);

    const bool anyTokens = std::any_of(s.days7.begin(), s.days7.end(), [](const DayPoint& d) { return d.tokens > 0; });
    bars_->setVisible(s.usageKnown && anyTokens);
    empty_->setVisible(!(s.usageKnown && anyTokens));
    static_cast<EmptyLine*>(empty_)->set(s.usageKnown && !anyTokens ? "No " + s.agentName + " usage in the last 7 days"
                                                                     : QString());
    if (daysMoved) {
        bars_->setDays(std::move(week));
        dailyHeader_->setTrailing(QStringLiteral("last 7 days"));
    }
    static_cast<TokenTable*>(table_)->set(s.today, s.month);
}

}  // namespace corvane
