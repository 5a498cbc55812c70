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
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Appearance.h"
#include "Corvane/Theme/Fmt.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Bars.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"
#include "Corvane/Views/Components/Surface.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

namespace {

using namespace SessionInsights;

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
    Painted(Height height, Draw draw, QWidget* parent = nullptr) : QWidget(parent), height_(std::move(height)), draw_(std::move(draw)) {
        QSizePolicy policy(QSizePolicy::Preferred, QSizePolicy::Fixed);
        policy.setHeightForWidth(true);
        setSizePolicy(policy);
    }
    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override { return height_(width); }
    QSize sizeHint() const override { return QSize(300, height_(300)); }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        draw_(p, QRectF(rect()), themeOf(this), appearanceOf(this));
    }

private:
    Height height_;
    Draw draw_;
};

// The header and a body under it, in a padded surface.
QWidget* section(const QString& title, const std::string& icon, std::optional<QString> trailing, QWidget* body,
                 const QString& name) {
    auto* content = new QWidget;
    auto* box = new QVBoxLayout(content);
    box->setContentsMargins(0, 0, 0, 0);
    box->setSpacing(10);
    box->addWidget(new SectionHeader(title, icon, std::move(trailing), content));
    box->addWidget(body);
    auto* surface = new Surface(content, 16, 16);
    surface->setObjectName(name);
    surface->setProperty("sectionTitle", title);
    return surface;
}

QWidget* tilesRow(const std::vector<Tile>& tiles) {
    return new Painted([](int) { return 76; },
                       [tiles](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                           const double gap = 12;
                           const double w = (r.width() - gap * double(tiles.size() - 1)) / double(tiles.size());
                           const QFont label = Fonts::font(11, Weight::medium);
                           for (size_t i = 0; i < tiles.size(); ++i) {
                               const QRectF tile(r.left() + double(i) * (w + gap), r.top(), w, r.height());
                               GlassCard::paint(p, tile.adjusted(0.5, 0.5, -0.5, -0.5), t, a, {.radius = 14, .shadow = false});
                               const QRectF inner = tile.adjusted(14, 14, -14, -14);
                               Symbols::draw(p, QRectF(inner.left(), inner.top() + 1, 12, 12), tiles[i].symbol.toStdString(), 11,
                                             Weight::medium, t.muted.in(a));
                               Paint::text(p, QRectF(inner.left() + 16, inner.top(), inner.width() - 16, 14), tiles[i].label, label,
                                           t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                               // The value shrinks to 70 % before it is cut.
                               QFont value = Fonts::font(20, Weight::bold, FontDesign::rounded);
                               const double natural = Paint::textWidth(tiles[i].value, value);
                               if (natural > inner.width()) value.setPointSizeF(20 * std::max(0.7, inner.width() / natural));
                               Paint::text(p, QRectF(inner.left(), inner.top() + 20, inner.width(), 28), tiles[i].value, value,
                                           t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                           }
                       });
}

QWidget* tokenMix(const ludrel::SessionSummary& s) {
    const ludrel::TokenUsage usage = s.tokens;
    const auto kinds = tokenKinds(usage);
    const auto note = reasoningNote(usage);
    const int rows = 4 * 22 + (note ? 20 : 0);
    auto* body = new Painted([rows](int) { return 14 + 10 + rows; },
                             [usage, kinds, note](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 const QRectF track(r.left(), r.top(), r.width(), 14);
                                 ProgressTrack::paint(p, track, 10, 2, a, [&](QPainter& q, const QRectF& inner) {
                                     double x = inner.left();
                                     for (const Segment& seg : tokenBar(usage, inner.width())) {
                                         q.fillRect(QRectF(x, inner.top(), seg.width, inner.height()), kindColor(t, a, seg.kind));
                                         x += seg.width + 2;
                                     }
                                 });
                                 double y = r.top() + 24;
                                 for (size_t i = 0; i < kinds.size(); ++i, y += 22) {
                                     p.setPen(Qt::NoPen);
                                     p.setBrush(kindColor(t, a, int(i)));
                                     p.drawEllipse(QRectF(r.left(), y + 7, 8, 8));
                                     Paint::text(p, QRectF(r.left() + 16, y, r.width() / 2, 22), kinds[i].label, Fonts::font(12),
                                                 t.text2.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.right() - 38, y, 38, 22), kinds[i].share, Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.left(), y, r.width() - 46, 22), Fmt::tokens(kinds[i].count),
                                                 Fonts::font(12, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                 }
                                 if (note)
                                     Paint::text(p, QRectF(r.left(), y, r.width(), 20), *note, Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                             });
    return section(QStringLiteral("Token mix"), "square.stack.3d.up", std::nullopt, body, "tokenMix");
}

QWidget* modelTable(const ludrel::SessionSummary& s, const ludrel::PricingTable* pricing) {
    const auto rows = modelRows(s, pricing);
    const auto web = webLine(s);
    const int height = (rows.empty() ? 20 : int(rows.size()) * 24) + (web ? 28 : 0);
    auto* body = new Painted([height](int) { return height; },
                             [rows, web](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 double y = r.top();
                                 if (rows.empty()) {
                                     Paint::text(p, QRectF(r.left(), y, r.width(), 20), QStringLiteral("No per-model token data recorded."),
                                                 Fonts::font(12), t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     y += 20;
                                 }
                                 const QFont mono = Fonts::font(12, Weight::regular, FontDesign::monospaced);
                                 for (const ModelRow& row : rows) {
                                     const QString name = Fmt::model(QString::fromStdString(row.name));
                                     const QFont nameFont = Fonts::font(12, Weight::semibold);
                                     const double nameW = std::min(Paint::textWidth(name, nameFont), r.width() * 0.45);
                                     Paint::text(p, QRectF(r.left(), y, nameW + 1, 24), name, nameFont, t.text.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.left() + nameW + 8, y, r.width() * 0.3, 24),
                                                 QString::number(row.calls) + QStringLiteral(" calls"), Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.right() - 64, y, 64, 24),
                                                 row.cost ? Fmt::money(*row.cost) : QString::fromUtf8(Fmt::kMissing),
                                                 Fonts::font(12, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.left(), y, r.width() - 72, 24), Fmt::tokens(row.total), mono, t.text2.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     y += 24;
                                 }
                                 if (web) {
                                     p.fillRect(QRectF(r.left(), y + 4, r.width(), 1), Paint::alpha(t.border.in(a), 0.8));
                                     Paint::text(p, QRectF(r.left(), y + 8, r.width(), 20), *web, Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                                 }
                             });
    return section(QStringLiteral("By model"), "cpu", std::nullopt, body, "byModel");
}

QWidget* toolChart(const ludrel::SessionSummary& s) {
    const Tools tools = SessionInsights::tools(s);
    const int height = int(tools.rows.size()) * 26 - 10 + (tools.more ? 24 : 0);
    auto* body = new Painted([height](int) { return std::max(height, 0); },
                             [tools](QPainter& p, const QRectF& r, const AgentTheme& t, Appearance a) {
                                 const QFont nameFont = Fonts::font(12, Weight::medium);
                                 double nameW = 0;
                                 for (const ToolRow& row : tools.rows)
                                     nameW = std::max(nameW, Paint::textWidth(QString::fromStdString(row.name), nameFont));
                                 nameW = std::min(nameW, r.width() * 0.35);
                                 const double countW = 70, shareW = 38;
                                 const double barX = r.left() + nameW + 14;
                                 const double barW = std::max(120.0, r.width() - nameW - countW - shareW - 42);
                                 QLinearGradient gradient(barX, 0, barX + barW, 0);
                                 for (size_t i = 0; i < t.gradientColors.size(); ++i)
                                     gradient.setColorAt(t.gradientColors.size() > 1 ? double(i) / double(t.gradientColors.size() - 1) : 0,
                                                         t.gradientColors[i].in(a));
                                 if (t.gradientColors.empty()) gradient.setColorAt(0, t.accent.in(a));
                                 double y = r.top();
                                 for (const ToolRow& row : tools.rows) {
                                     Paint::text(p, QRectF(r.left(), y, nameW + 1, 16), QString::fromStdString(row.name), nameFont,
                                                 t.text.in(a), Qt::AlignLeft | Qt::AlignVCenter);
                                     ProgressTrack::paint(p, QRectF(barX, y + 3, barW, 10), 6, 2, a, [&](QPainter& q, const QRectF& inner) {
                                         ProgressFill::paint(q, inner, row.fraction, QBrush(gradient));
                                     });
                                     Paint::text(p, QRectF(barX + barW + 14, y, countW, 16), Fmt::count(row.count),
                                                 Fonts::font(11.5, Weight::semibold, FontDesign::monospaced), t.text.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     Paint::text(p, QRectF(r.right() - shareW, y, shareW, 16), row.share, Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignRight | Qt::AlignVCenter);
                                     y += 26;
                                 }
                                 if (tools.more)
                                     Paint::text(p, QRectF(r.left(), y - 4, r.width(), 20), *tools.more, Fonts::font(11), t.muted.in(a),
                                                 Qt::AlignLeft | Qt::AlignVCenter);
                             });
    return section(QStringLiteral("Tool usage"), "wrench.and.screwdriver", tools.header, body, "toolUsage");
}

QWidget* contextChart(std::vector<Point> series) {
    const QString trailing = QString::number(series.size()) + QStringLiteral(" calls");
    auto* body = new Painted([](int) { return 180; }, [series = std::move(series)](QPainter& p, const QRectF& r, const AgentTheme& t,
                                                                                 Appearance a) {
        double t0 = series.front().time, t1 = t0;
        int64_t top = 1;
        for (const Point& pt : series) {
            t0 = std::min(t0, pt.time);
            t1 = std::max(t1, pt.time);
            top = std::max(top, pt.tokens);
        }
        // Round marks: 1, 2 or 5 times a power of ten, about four of them.
        const double raw = double(top) / 4;
        const double power = std::pow(10.0, std::floor(std::log10(std::max(raw, 1.0))));
        const double step = raw / power <= 1 ? power : raw / power <= 2 ? 2 * power : raw / power <= 5 ? 5 * power : 10 * power;
        const double yMax = std::max(step, std::ceil(double(top) / step) * step);
        const QFont axis = Fonts::font(10);
        const double labelW = 44;
        const QRectF plot(r.left() + labelW, r.top() + 6, r.width() - labelW, r.height() - 24);
        for (double v = 0; v <= yMax + 1e-9; v += step) {
            const double y = plot.bottom() - plot.height() * v / yMax;
            p.fillRect(QRectF(plot.left(), y, plot.width(), 0.6), Paint::alpha(t.border.in(a), 0.9));
            Paint::text(p, QRectF(r.left(), y - 8, labelW - 6, 16), Fmt::tokens(int64_t(v)), axis, t.muted.in(a),
                        Qt::AlignRight | Qt::AlignVCenter);
        }
        const double span = std::max(t1 - t0, 1e-9);
        auto at = [&](const Point& pt) {
            return QPointF(plot.left() + plot.width() * (pt.time - t0) / span, plot.bottom() - plot.height() * double(pt.tokens) / yMax);
        };
        QPainterPath line;
        line.moveTo(at(series.front()));
        for (size_t i = 1; i < series.size(); ++i) line.lineTo(at(series[i]));
        QPainterPath area = line;
        area.lineTo(at(series.back()).x(), plot.bottom());
        area.lineTo(at(series.front()).x(), plot.bottom());
        area.closeSubpath();
        QLinearGradient fill(0, plot.top(), 0, plot.bottom());
        fill.setColorAt(0, Paint::alpha(t.accent.in(a), 0.35));
        fill.setColorAt(1, Paint::alpha(t.accent.in(a), 0.02));
        p.fillPath(area, fill);
        p.setPen(QPen(t.accent.in(a), 1.6));
        p.setBrush(Qt::NoBrush);
        p.drawPath(line);
        // Time marks at round times, each label centred on its tick and kept inside the plot.
        const std::vector<TimeTick> ticks = timeTicks(t0, t1, std::max(2, int(plot.width() / 90)));
        if (ticks.empty()) {
            Paint::text(p, QRectF(plot.left(), plot.bottom() + 4, plot.width() / 2, 14), Fmt::time(t0), axis, t.muted.in(a),
                        Qt::AlignLeft | Qt::AlignVCenter);
            Paint::text(p, QRectF(plot.center().x(), plot.bottom() + 4, plot.width() / 2, 14), Fmt::time(t1), axis, t.muted.in(a),
                        Qt::AlignRight | Qt::AlignVCenter);
        }
        for (const TimeTick& tick : ticks) {
            const double x = plot.left() + plot.width() * (tick.time - t0) / span;
            p.fillRect(QRectF(x - 0.3, plot.bottom(), 0.6, 4), Paint::alpha(t.muted.in(a), 0.8));
            const double w = Paint::textWidth(tick.label, axis) + 2;
            const double left = std::clamp(x - w / 2, plot.left(), std::max(plot.left(), plot.right() - w));
            Paint::text(p, QRectF(left, plot.bottom() + 5, w, 14), tick.label, axis, t.muted.in(a), Qt::AlignCenter);
        }
    });
    return section(QStringLiteral("Context per model call"), "chart.xyaxis.line", trailing, body, "contextChart");
}

QWidget* detailsGrid(const std::vector<Detail>& rows, const AgentTheme& t, Appearance a) {
    auto* body = new QWidget;
    auto* grid = new QGridLayout(body);
    grid->setContentsMargins(0, 0, 0, 0);
    grid->setHorizontalSpacing(16);
    grid->setVerticalSpacing(6);
    int i = 0;
    for (const Detail& d : rows) {
        auto* label = new QLabel(d.label, body);
        label->setFont(Fonts::font(11.5));
        QPalette muted = label->palette();
        muted.setColor(QPalette::WindowText, t.muted.in(a));
        label->setPalette(muted);
        label->setTextFormat(Qt::PlainText);
        auto* value = new QLabel(d.value, body);
        value->setObjectName("detailValue");
        value->setFont(Fonts::font(11.5, Weight::regular, FontDesign::monospaced));
        value->setTextFormat(Qt::PlainText);
        value->setWordWrap(true);
        value->setTextInteractionFlags(Qt::TextSelectableByMouse);
        value->setMaximumHeight(int(std::ceil(2 * QFontMetricsF(value->font()).lineSpacing())) + 2);
        QPalette ink = value->palette();
        ink.setColor(QPalette::WindowText, t.text.in(a));
        value->setPalette(ink);
        grid->addWidget(label, i, 0, Qt::AlignTop | Qt::AlignLeft);
        grid->addWidget(value, i, 1);
        ++i;
    }
    grid->setColumnStretch(1, 1);
    return section(QStringLiteral("Details"), "info.circle", std::nullopt, body, "details");
}

}  // namespace

InsightsTab::InsightsTab(SessionScreenModel& model, const ludrel::PricingTable* pricing, QWidget* parent)
    : QWidget(parent), model_(model), pricing_(pricing) {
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
    centre->setContentsMargins(24, 24, 24, 24);
    page_ = new QWidget(outer);
    page_->setMaximumWidth(1080);
    column_ = new QVBoxLayout(page_);
    column_->setContentsMargins(0, 0, 0, 0);
    column_->setSpacing(16);
    centre->addWidget(page_);
    scroll->setWidget(outer);
    box->addWidget(scroll);
    connect(&model_.document(), &SessionDocument::changed, this, &InsightsTab::refresh);
    rebuild();
}

void InsightsTab::refresh() {
    const SessionDocument& doc = model_.document();
    if (doc.version() == version_ && doc.transcript().has_value() == hadTranscript_) return;
    rebuild();
}

void InsightsTab::rebuild() {
    const SessionDocument& doc = model_.document();
    version_ = doc.version();
    hadTranscript_ = doc.transcript().has_value();
    while (QLayoutItem* item = column_->takeAt(0)) {
        delete item->widget();
        delete item->layout();
        delete item;
    }
    const auto& snap = model_.snapshot();
    if (!snap.session) return;
    const ludrel::SessionSummary& s = *snap.session;
    const auto cost = pricing_ ? ludrel::sessionCost(s, *pricing_) : std::nullopt;
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    column_->addWidget(tilesRow(tiles(s, cost)));
    if (auto note = unpricedNote(cost)) {
        auto* label = new QLabel(*note, page_);
        label->setObjectName("unpricedNote");
        label->setFont(Fonts::font(11));
        QPalette pal = label->palette();
        pal.setColor(QPalette::WindowText, t.muted.in(a));
        label->setPalette(pal);
        column_->addWidget(label);
    }
    auto* row = new QHBoxLayout();
    row->setSpacing(16);
    row->addWidget(tokenMix(s), 1, Qt::AlignTop);
    row->addWidget(modelTable(s, pricing_), 1, Qt::AlignTop);
    column_->addLayout(row);
    if (!s.toolCounts.empty()) column_->addWidget(toolChart(s));
    if (doc.transcript()) {
        auto series = contextSeries(*doc.transcript());
        if (series.size() >= 2) column_->addWidget(contextChart(std::move(series)));
    }
    column_->addWidget(detailsGrid(details(s, snap.accountLine), t, a));
    column_->addStretch(1);
}

QStringList InsightsTab::sectionTitles() const {
    QStringList out;
    for (Surface* s : page_->findChildren<Surface*>()) {
        const QString title = s->property("sectionTitle").toString();
        if (!title.isEmpty()) out << title;
    }
    return out;
}

}  // namespace corvane
