/*
 * Builds a scrolling page of a session's figures: tiles, token mix, cost by model, tool usage,
 * context size over time and details. Changes in the document reach refresh(), which calls
 * rebuild() when the version or the presence of a transcript differs from what was last shown;
 * rebuild() makes the sections anew from the model's snapshot. The charts are Painted widgets
 * whose functions hold copies of their figures, so painting does not go back to the model. The
 * details are ordinary labels, so that their values can be selected.
 */
#include "Corvane/Views/Session/InsightsTab.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>
#include <algorithm>
#include <cmath>

#include "Corvane/Store/SessionDocument.h"
#include "Corvane/Store/SessionInsights.h"
#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Appearance.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Surface.h"
#include "Corvane/Views/Components/ThemedScroller.h"
#include "Corvane/Views/Components/LabelInk.h"

namespace corvane {

namespace {

using namespace SessionInsights;

// Gives the mix bar and its legend the same colours. With a gradient, kinds 0 to 3 take its first
// colour, the accent, its last colour and the second accent. Without one, kind 0 falls back to the
// accent and kind 2 to the second accent, so four kinds share two colours.
QColor kindColor(const AgentTheme& t, Appearance a, int kind) {
    switch (kind) {
    case 0: return t.gradientColors.empty() ? t.accent.in(a) : t.gradientColors.front().in(a);
    case 1: return t.accent.in(a);
    case 2: return t.gradientColors.empty() ? t.accent2.in(a) : t.gradientColors.back().in(a);
    default: return t.accent2.in(a);
    }
}

// A section drawn by a function over its width, as tall as the function says.
class Painted final : public QWidget {
public:
    using Height = std::function<int(int width)>;
    using Draw = std::function<void(QPainter&, const QRectF&, const AgentTheme&, Appearance)>;
    // The height is fixed for a given width but may follow the width, so the policy announces
    // height-for-width and layouts ask height_ instead of stretching the widget.
    Painted(Height height, Draw draw, QWidget* parent = nullptr) : QWidget(parent), height_(std::move(height)), draw_(std::move(draw)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return height_(width); }
    // Layouts may ask for a size before a width is known; 300 is a nominal width, and the height
    // is worked out for it so that the two agree.
    QSize sizeHint() const override { return QSize(300, height_(300)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        // Theme and appearance are looked up at each paint and not stored, so a repaint is enough
        // to show new colours.
        draw_(p, QRectF(rect()), themeOf(this), appearanceOf(this));
    }

private:
    Height height_;
    Draw draw_;
};

// The header and a body under it, in a padded surface.
QWidget* section(const InsightsTabStyle& st, const QString& title, const std::string& icon, std::optional<QString> trailing,
                 QWidget* body, const QString& name) {
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(st.headerGap);
    box->addWidget(new SectionHeader(title, icon, std::move(trailing), content));
    // The body arrives without a parent; adding it to this layout makes it a child of content,
    // which then owns it.
    box->addWidget(body);
    auto* surface = new Surface(content, st.sectionPadding, st.sectionRadius);
    surface->setObjectName(name);
    // sectionTitles() finds the sections by this property and passes over a surface that has none.
    surface->setProperty("sectionTitle", title);
    return surface;
}

QWidget* tilesRow(const InsightsTabStyle::Tiles& st, const std::vector<Tile>& tiles) {
    return new Painted([st](int) { return st.height; },
                       [st, tiles](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                           const double gap = st.gap;
                           // Tiles share the width left after the gaps between them: 4 tiles in
                           // 400 with a gap of 10 leave 370, so each is 92.5 wide. Working in
                           // fractions keeps the last tile flush with the right edge.
                           const double w = (r.width() - gap * double(tiles.size() - 1)) / double(tiles.size());
                           const QFont label = Fonts::font(st.labelSize, Weight::medium);
                           for (size_t i = 0; i < tiles.size(); ++i) {
                               const QRectF tile(r.left() + double(i) * (w + gap), r.top(), w, r.height());
                               GlassCard::paint(p, tile.adjusted(0.5, 0.5, -0.5, -0.5), t, a, {.radius = st.radius, .shadow = false});
                               const QRectF inner = tile.adjusted(st.inset, st.inset, -st.inset, -st.inset);
                               Symbols::draw(p, QRectF(inner.left(), inner.top() + 1, st.symbolBox, st.symbolBox), tiles[i].symbol.toStdString(),
                                             st.symbolSize, Weight::medium, t.muted.in(a));
                               Paint::text(p, QRectF(inner.left() + st.labelIndent, inner.top(), inner.width() - st.labelIndent, st.labelHeight),
                                           tiles[i].label, label, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                               // The value shrinks to a share of its size before it is cut.
                               QFont value = Fonts::font(st.valueSize, Weight::bold, FontDesign::rounded);
                               const double natural = Paint::textWidth(tiles[i].value, value);
                               // Scales by how far the text overshoots, but not below valueLeast.
                               // With a valueSize of 20, a valueLeast of 0.6 and 100 of room, text
                               // 125 wide is set at 16; text 250 wide would need 8 but stops at
                               // 12.
                               if (natural > inner.width()) value.setPointSizeF(st.valueSize * std::max(st.valueLeast, inner.width() / natural));
                               Paint::text(p, QRectF(inner.left(), inner.top() + st.valueTop, inner.width(), st.valueHeight), tiles[i].value,
                                           value, t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                           }
                       });
}

QWidget* tokenMix(const InsightsTabStyle& style, const ludrel::SessionSummary& s) {
    const InsightsTabStyle::Mix& st = style.mix;
    const ludrel::TokenUsage usage = s.tokens;
    const auto kinds = tokenKinds(usage);
    const auto note = reasoningNote(usage);
    // Room for four legend lines is reserved here, while the drawing loop goes by kinds.size(). A
    // fifth kind would run past the widget's bottom or over the note, so a change to the kinds
    // must change this number and kindColor() too.
    const int rows = 4 * st.line + (note ? st.noteLine : 0);
    auto* body = new Painted([st, rows](int) { return st.bar + st.barSpace + rows; },
                             [st, usage, kinds, note](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 const QRectF track(r.left(), r.top(), r.width(), st.bar);
                                 ProgressTrack::paint(p, track, st.barThickness, st.barInset, a, [&](QPainter& q, const QRectF& inner) {
                                     double x = inner.left();
                                     // Segment widths depend on the inner width of the track,
                                     // known when painting, so the bar is worked out here and not
                                     // captured. Each segment starts after the one before it plus
                                     // the gap: widths of 20 and 30 with a gap of 2 start at 0 and
                                     // 22.
                                     for (const Segment& seg : tokenBar(usage, inner.width())) {
                                         q.fillRect(QRectF(x, inner.top(), seg.width, inner.height()), kindColor(t, a, seg.kind));
                                         x += seg.width + st.segmentGap;
                                     }
                                 });
                                 double y = r.top() + st.bar + st.barSpace;
                                 // y moves on in the loop header, so after the last kind it stands
                                 // at the line where the note goes.
                                 for (size_t i = 0; i < kinds.size(); ++i, y += st.line) {
                                     p.setPen(Qt::NoPen);
                                     // The legend colours by position and the bar by seg.kind, so
                                     // the order of tokenKinds() has to match the kind numbers for
                                     // dot and segment to agree.
                                     p.setBrush(kindColor(t, a, int(i)));
                                     p.drawEllipse(QRectF(r.left(), y + st.dotTop, st.dot, st.dot));
                                     Paint::text(p, QRectF(r.left() + st.labelIndent, y, r.width() / 2, st.line), kinds[i].label,
                                                 Fonts::font(st.textSize), t.text2.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.right() - st.shareWidth, y, st.shareWidth, st.line), kinds[i].share,
                                                 Fonts::font(st.shareSize), t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
                                     // Right-aligned in a box that ends countEnd before the edge,
                                     // which lines the counts up in a column left of the shares.
                                     // The box starts at the far left, so just its right end
                                     // matters.
                                     Paint::text(p, QRectF(r.left(), y, r.width() - st.countEnd, st.line), Fmt::tokens(kinds[i].count),
                                                 Fonts::font(st.textSize, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                 }
                                 if (note)
                                     Paint::text(p, QRectF(r.left(), y, r.width(), st.noteLine), *note, Fonts::font(st.shareSize),
                                                 t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                             });
    return section(style, QStringLiteral("Token mix"), "square.stack.3d.up", std::nullopt, body, "tokenMix");
}

QWidget* modelTable(const InsightsTabStyle& style, const ludrel::SessionSummary& s, const ludrel::PricingTable* pricing) {
    const InsightsTabStyle::Models& st = style.models;
    const auto rows = modelRows(s, pricing);
    const auto web = webLine(s);
    // Worked out once, as it does not depend on the width. With a line of 20, three models take
    // 60; with none, the single message line takes their place. The web line is added in either
    // case, and the drawing below must advance y by the same amounts.
    const int height = (rows.empty() ? st.emptyLine : int(rows.size()) * st.line) + (web ? st.webLine : 0);
    auto* body = new Painted([height](int) { return height; },
                             [st, rows, web](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 double y = r.top();
                                 if (rows.empty()) {
                                     Paint::text(p, QRectF(r.left(), y, r.width(), st.emptyLine), QStringLiteral("No per-model token data recorded."),
                                                 Fonts::font(st.textSize), t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     y += st.emptyLine;
                                 }
                                 const QFont mono = Fonts::font(st.textSize, Weight::regular, FontDesign::monospaced);
                                 for (const ModelRow& row : rows) {
                                     const QString name = Fmt::model(QString::fromStdString(row.name));
                                     const QFont nameFont = Fonts::font(st.textSize, Weight::semibold);
                                     // A long name is held to nameShare of the width: at 400 wide
                                     // and a share of 0.4, a name of 220 gets 160. The call count
                                     // follows the name actually drawn, so it starts at a
                                     // different place in each row.
                                     const double nameW = std::min(Paint::textWidth(name, nameFont), r.width() * st.nameShare);
                                     Paint::text(p, QRectF(r.left(), y, nameW + 1, st.line), name, nameFont, t.text.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.left() + nameW + st.callsGap, y, r.width() * st.callsShare, st.line),
                                                 QString::number(row.calls) + QStringLiteral(" calls"), Fonts::font(st.callsSize), t.muted.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                                     // A row without a cost shows the missing mark, which keeps an
                                     // unknown price apart from a cost of zero.
                                     Paint::text(p, QRectF(r.right() - st.costWidth, y, st.costWidth, st.line),
                                                 row.cost ? Fmt::money(*row.cost) : QString::fromUtf8(Fmt::kMissing),
                                                 Fonts::font(st.textSize, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.left(), y, r.width() - st.totalEnd, st.line), Fmt::tokens(row.total), mono,
                                                 t.text2.in(a), Qt::AlignRight | Qt::AlignVCenter);
                                     y += st.line;
                                 }
                                 // y is now below the last model or below the empty message, so
                                 // the rule and the web text fit under both.
                                 if (web) {
                                     p.fillRect(QRectF(r.left(), y + st.webRuleTop, r.width(), 1), Paint::alpha(t.border.in(a), 0.8));
                                     Paint::text(p, QRectF(r.left(), y + st.webTextTop, r.width(), st.webTextHeight), *web,
                                                 Fonts::font(st.callsSize), t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                 }
                             });
    return section(style, QStringLiteral("By model"), "cpu", std::nullopt, body, "byModel");
}

QWidget* toolChart(const InsightsTabStyle& style, const ludrel::SessionSummary& s) {
    const InsightsTabStyle::Tools& st = style.tools;
    const Tools tools = SessionInsights::tools(s);
    // Each row brings a gap below it, and the last one's is taken off: 5 rows of 30 with a lastGap
    // of 10 make 140. With no rows the sum can go negative, which the height function turns into
    // 0.
    const int height = int(tools.rows.size()) * st.line - st.lastGap + (tools.more ? st.moreLine : 0);
    auto* body = new Painted([height](int) { return std::max(height, 0); },
                             [st, tools](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 const QFont nameFont = Fonts::font(st.nameSize, Weight::medium);
                                 // The widest name sets the column for the whole chart, so the
                                 // bars start at the same x and can be compared; the cap keeps one
                                 // long name from eating the bars' room.
                                 double nameW = 0;
                                 for (const ToolRow& row : tools.rows)
                                     nameW = std::max(nameW, Paint::textWidth(QString::fromStdString(row.name), nameFont));
                                 nameW = std::min(nameW, r.width() * st.nameShare);
                                 const double countW = st.countWidth, shareW = st.shareWidth;
                                 const double barX = r.left() + nameW + st.barGap;
                                 // The bar takes what the other columns leave: 600 wide with 120
                                 // for names, 50 each for count and share and 30 of slack gives
                                 // 350. barLeast keeps it from shrinking to nothing or below in a
                                 // narrow page.
                                 const double barW = std::max(st.barLeast, r.width() - nameW - countW - shareW - st.barSlack);
                                 // Laid over the full track rather than over one row's filled
                                 // part, so a given x has the same colour in each row and a short
                                 // bar shows just the first colours.
                                 QLinearGradient gradient(barX, 0, barX + barW, 0);
                                 // Spreads the colours evenly: three land at 0, 0.5 and 1. A
                                 // single colour goes to 0, which avoids dividing by zero, and an
                                 // empty list falls back to the accent below.
                                 for (size_t i = 0; i < t.gradientColors.size(); ++i)
                                     gradient.setColorAt(t.gradientColors.size() > 1 ? double(i) / double(t.gradientColors.size() - 1) : 0,
                                                         t.gradientColors[i].in(a));
                                 if (t.gradientColors.empty()) gradient.setColorAt(0, t.accent.in(a));
                                 double y = r.top();
                                 for (const ToolRow& row : tools.rows) {
                                     Paint::text(p, QRectF(r.left(), y, nameW + 1, st.textHeight), QString::fromStdString(row.name), nameFont,
                                                 t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     ProgressTrack::paint(p, QRectF(barX, y + st.barTop, barW, st.barHeight), st.barThickness, st.barInset, a,
                                                          [&](QPainter& q, const QRectF& inner) {
                                                              ProgressFill::paint(q, inner, row.fraction, QBrush(gradient));
                                                          });
                                     Paint::text(p, QRectF(barX + barW + st.barGap, y, countW, st.textHeight), Fmt::count(row.count),
                                                 Fonts::font(st.countSize, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.right() - shareW, y, shareW, st.textHeight), row.share, Fonts::font(st.shareSize),
                                                 t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
                                     y += st.line;
                                 }
                                 if (tools.more)
                                     Paint::text(p, QRectF(r.left(), y - st.moreTop, r.width(), st.moreHeight), *tools.more,
                                                 Fonts::font(st.shareSize), t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                             });
    return section(style, QStringLiteral("Tool usage"), "wrench.and.screwdriver", tools.header, body, "toolUsage");
}

// Needs at least one point, since painting starts from series.front(); rebuild() calls it with two
// or more.
QWidget* contextChart(const InsightsTabStyle& style, std::vector<Point> series) {
    const InsightsTabStyle::Context& st = style.context;
    // Must come before the series is moved into the drawing function below, after which its size
    // can no longer be relied on.
    const QString trailing = QString::number(series.size()) + QStringLiteral(" calls");
    auto* body = new Painted([st](int) { return st.height; }, [st, series = std::move(series)](QPainter& p, const QRectF& r,
                                                                                              const AgentTheme& t, Appearance a) {
        double t0 = series.front().time, t1 = t0;
        // Starting at 1 keeps the scale above zero when the points hold no tokens, so the
        // divisions by yMax further down stay defined.
        int64_t top = 1;
        // Looks at each point for the earliest and latest time, so the range does not depend on
        // the order of the series.
        for (const Point& pt : series) {
            t0 = std::min(t0, pt.time);
            t1 = std::max(t1, pt.time);
            top = std::max(top, pt.tokens);
        }
        // Round marks: 1, 2 or 5 times a power of ten, about four of them.
        const double raw = double(top) / 4;
        // A top of 150000 gives raw 37500 and power 10000; the ratio 3.75 picks 5, so the step is
        // 50000 and the marks are 0, 50000, 100000 and 150000. A top of 1 gives raw 0.25, where
        // the inner max holds power at 1, so the step does not fall below one token.
        const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
        const double step = raw / power <= 1 ? power : raw / power <= 2 ? 2 * power : raw / power <= 5 ? 5 * power : 10 * power;
        // Rounds the top up to a whole step, so the highest point lies on or under the last mark:
        // 130000 with a step of 50000 gives 150000.
        const double yMax = std::max(step, std::ceil(double(top) / step) * step);
        const QFont axis = Fonts::font(st.axisSize);
        const double labelW = st.labelWidth;
        const QRectF plot(r.left() + labelW, r.top() + st.plotTop, r.width() - labelW, r.height() - st.plotBottom);
        // v grows by repeated addition, so the small margin keeps the top mark from being lost to
        // rounding.
        for (double v = 0; v <= yMax + 1e-9; v += step) {
            const double y = plot.bottom() - plot.height() * v / yMax;
            p.fillRect(QRectF(plot.left(), y, plot.width(), st.rule), Paint::alpha(t.border.in(a), 0.9));
            Paint::text(p, QRectF(r.left(), y - st.labelHeight / 2, labelW - st.labelGap, st.labelHeight), Fmt::tokens(int64_t(v)), axis,
                        t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
        }
        // Points that share one time would give a span of zero; the tiny minimum avoids that
        // division and puts them at the left edge.
        const double span = std::max(t1 - t0, 1e-9);
        auto at = [&](const Point& pt) {
            return QPointF(plot.left() + plot.width() * (pt.time - t0) / span, plot.bottom() - plot.height() * double(pt.tokens) / yMax);
        };
        QPainterPath line;
        line.moveTo(at(series.front()));
        for (size_t i = 1; i < series.size(); ++i) line.lineTo(at(series[i]));
        // The fill is the line itself, carried down to the baseline under the last point and back
        // to below the first. The line is kept as its own path, so the stroke does not run along
        // the sides and bottom.
        QPainterPath area = line;
        area.lineTo(at(series.back()).x(), plot.bottom());
        area.lineTo(at(series.front()).x(), plot.bottom());
        area.closeSubpath();
        QLinearGradient fill(0, plot.top(), 0, plot.bottom());
        fill.setColorAt(0, Paint::alpha(t.accent.in(a), 0.35));
        fill.setColorAt(1, Paint::alpha(t.accent.in(a), 0.02));
        p.fillPath(area, fill);
        p.setPen(QPen(t.accent.in(a), st.line));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
        // Time marks at round times, each label centred on its tick and kept inside the plot.
        const std::vector<TimeTick> ticks = timeTicks(t0, t1, std::max(2, int(plot.width() / st.tickSpacing)));
        // With no round time to mark, the start and end times are written at the two ends of the
        // axis, so the chart still tells its range.
        if (ticks.empty()) {
            Paint::text(p, QRectF(plot.left(), plot.bottom() + st.timeTop, plot.width() / 2, st.timeHeight), Fmt::time(t0), axis,
                        t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
            Paint::text(p, QRectF(plot.center().x(), plot.bottom() + st.timeTop, plot.width() / 2, st.timeHeight), Fmt::time(t1), axis,
                        t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const TimeTick& tick : ticks) {
            const double x = plot.left() + plot.width() * (tick.time - t0) / span;
            p.fillRect(QRectF(x - st.tickWidth / 2, plot.bottom(), st.tickWidth, st.tickHeight), Paint::alpha(t.muted.in(a), 0.8));
            const double w = Paint::textWidth(tick.label, axis) + 2;
            // In a plot from 50 to 350, a label 60 wide on a tick at 340 would start at 310 and
            // stick out, so it moves to 290. The inner max keeps the upper bound from falling
            // below the lower one when the label is wider than the plot, as std::clamp requires.
            const double left = std::clamp(x - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
            Paint::text(p, QRectF(left, plot.bottom() + st.tickLabelTop, w, st.timeHeight), tick.label, axis, t.muted.in(a),
                        Qt::AlignCenter);
        }
    });
    return section(style, QStringLiteral("Context per model call"), "chart.xyaxis.line", trailing, body, "contextChart");
}

// Takes the theme and appearance as arguments, since the labels get their ink while being made
// rather than in a paint function.
QWidget* detailsGrid(const InsightsTabStyle& style, const std::vector<Detail>& rows, const AgentTheme& t, Appearance a) {
    const InsightsTabStyle::Details& st = style.details;
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(st.columnGap);
    grid->setVerticalSpacing(st.rowGap);
    int i = 0;
    for (const Detail& d : rows) {
        auto* label = new QLabel(d.label, body);
        label->setFont(Fonts::font(st.textSize));
        setInk(label, t.muted.in(a));
        label->setTextFormat(Qt::PlainText);
        auto* value = new QLabel(d.value, body);
        value->setObjectName("detailValue");
        value->setFont(Fonts::font(st.textSize, Weight::regular, FontDesign::monospaced));
        // Plain text, so a path or other value with markup characters in it appears as written.
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        // Limits a long wrapped value: 3 lines at a spacing of 16 with a slack of 2 allow 50
        // pixels, and what is beyond is not shown. The font has to be set before this, because the
        // line spacing is read from it.
        value->setMaximumHeight(int(std::ceil(st.valueLines * QFontMetricsF(value->font()).lineSpacing())) + st.valueSlack);
        setInk(value, t.text.in(a));
        grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, i, 1);
        ++i;
    }
    // The value column takes the spare width, so the labels stay as narrow as their text.
    grid->setColumnStretch(1, 1);
    return section(style, QStringLiteral("Details"), "info.circle", std::nullopt, body, "details");
}

}  // namespace

// The model and the pricing table are not copied and are read again by later rebuilds, so both
// must outlive the tab. The pricing table may be null; the session then has no cost.
InsightsTab::InsightsTab(SessionScreenModel& model, const ludrel::PricingTable* pricing, QWidget* parent, InsightsTabStyle style)
    : QWidget(parent), model_(model), pricing_(pricing), style_(std::move(style)) {
    setObjectName("insightsTab");
    auto* box = new QVBoxLayout(this);
    box->setContentsMargins(0, 0, 0, 0);
    auto* scroll = new QScrollArea(this);
    scroll->setFrameShape(QFrame::NoFrame);
    scroll->setWidgetResizable(true);
    scroll->viewport()->setAutoFillBackground(false);
    installThemedScroller(scroll, themeOf(this).accent.in(appearanceOf(this)));
    auto* outer = new QWidget;
    auto* centre = new QHBoxLayout(outer);
    centre->setContentsMargins(style_.pageMargin, style_.pageMargin, style_.pageMargin, style_.pageMargin);
    page_ = new QWidget(outer);
    page_->setMaximumWidth(style_.pageMaxWidth);
    column_ = new QVBoxLayout(page_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(style_.sectionGap);
    centre->addWidget(page_);
    scroll->setWidget(outer);
    outer->setAutoFillBackground(false);  // the scroll area fills what it is given; the backdrop shows through
    box->addWidget(scroll);
    connect(&model_.document(), &SessionDocument::changed, this, &InsightsTab::refresh);
    // Runs once the page and its column exist, and records the version and transcript state that
    // refresh() compares with.
    rebuild();
}

void InsightsTab::refresh() {
    const SessionDocument& doc = model_.document();
    // Both tests are needed: a transcript that comes or goes while the version stays the same
    // still has to add or remove the context chart.
    if (doc.version() == version_ && doc.transcript().has_value() == hadTranscript_) return;
    rebuild();
}

void InsightsTab::rebuild() {
    const SessionDocument& doc = model_.document();
    // Noted before the early return below, so a document without a session counts as shown too,
    // and refresh() does not repeat the work until something changes.
    version_ = doc.version();
    hadTranscript_ = doc.transcript().has_value();
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const auto& snap = model_.snapshot();
    // Without a session the page is left empty.
    if (!snap.session) return;
    const ludrel::SessionSummary& s = *snap.session;
    // Stays empty without a pricing table; the tiles and the note below both receive it in that
    // form.
    const auto cost = pricing_ ? ludrel::sessionCost(s, *pricing_) : std::nullopt;
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    column_->addWidget(tilesRow(style_.tiles, tiles(s, cost)));
    if (auto note = unpricedNote(cost)) {
        auto* label = new QLabel(*note, page_);
        label->setObjectName("unpricedNote");
        label->setFont(Fonts::font(style_.noteSize));
        setInk(label, t.muted.in(a));
        column_->addWidget(label);
    }
    // Equal stretch gives the two sections the same width, and the top alignment lets each keep
    // its own height instead of growing to match its neighbour.
    auto* row = new QHBoxLayout();
    row->setSpacing(style_.sectionGap);
    row->addWidget(tokenMix(style_, s), 1, Qt::AlignTop);
    row->addWidget(modelTable(style_, s, pricing_), 1, Qt::AlignTop);
    column_->addLayout(row);
    // A session without tool calls gets no chart, so toolChart() is not asked to draw an empty
    // one.
    if (!s.toolCounts.empty()) column_->addWidget(toolChart(style_, s));
    if (doc.transcript()) {
        auto series = contextSeries(*doc.transcript());
        // One point makes no line, so the chart waits for a second.
        if (series.size() >= 2) column_->addWidget(contextChart(style_, std::move(series)));
    }
    column_->addWidget(detailsGrid(style_, details(s, snap.accountLine), t, a));
    // Takes up the spare height, so a short page keeps its sections together at the top.
    column_->addStretch(1);
}

// Searches the whole tree under page_, because the token mix and model sections sit in a nested
// row. The tiles are a Painted widget and not a Surface, so they are not listed.
QStringList InsightsTab::sectionTitles() const {
    QStringList out;
    for (Surface* s : page_->findChildren<Surface*>()) {
        const QString title = s->property("sectionTitle").toString();
        if (!title.isEmpty()) out << title;
    }
    return out;
}

}  // namespace corvane
