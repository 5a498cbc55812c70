/*
 * Draws the card as a ring of sectors with a legend row beside it for each model shown. setModels
 * replaces the list, after which Qt asks sizeHint for a height and runs paintEvent, both reading
 * the stored models. The list is taken as already ranked: nothing here sorts it, and only its
 * first shownModels entries are drawn. The ring divides a full circle among those drawn entries,
 * while the legend's percentages come from share, which counts the whole list, so they can add up
 * to less than 100.
 */
#include "Corvane/Views/Usage/UsageModelsCard.h"

#include <QPainter>
#include <QPainterPath>
#include <algorithm>
#include <cmath>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fmt.h"
#include "CorvaneTheme/Fonts.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Components/SectionHeader.h"

namespace corvane {

namespace {
constexpr double kBodyGap = 12, kRowGap = 7, kRow = 16, kModelCostBox = 64;

// The theme's chart colours twice over.
std::vector<QColor> chartPalette(const AgentTheme& t, Appearance a) {
    // Even a theme without gradient stops has four chart colours, and twice four covers the seven
    // models shown; three stops give 7 colours, 14 here.
    std::vector<QColor> out;
    for (int twice = 0; twice < 2; ++twice)
        for (const auto& c : t.chart) out.push_back(c.in(a));
    // Keeps the list non-empty, since the painting below indexes up to size() - 1, which would
    // wrap around for an empty one.
    if (out.empty()) out.push_back(t.accent.in(a));
    return out;
}
}  // namespace

UsageModelsCard::UsageModelsCard(QWidget* parent)
    : QWidget(parent), header_(new SectionHeader(QStringLiteral("Models"), "cpu", QStringLiteral("0 used"), this)) {}

// The header counts the whole list, so it can read "12 used" above seven rows.
void UsageModelsCard::setModels(std::vector<ludrel::UsageEngine::Ranked> models) {
    models_ = std::move(models);
    header_->setTrailing(QString::number(models_.size()) + QStringLiteral(" used"));
    updateGeometry();
    update();
}

// With 300 and 100 tokens, index 1 gives 100 / 400 * 100 = 25. The floor of 1 turns an all-zero
// list into 0 percent instead of a division by zero, and an index past the end gives 0.
double UsageModelsCard::share(const std::vector<ludrel::UsageEngine::Ranked>& models, size_t index) {
    double total = 0;
    for (const auto& m : models) total += double(m.tokens);
    return index < models.size() ? double(models[index].tokens) / std::max(total, 1.0) * 100 : 0;
}

QSize UsageModelsCard::sizeHint() const {
    const size_t rows = std::min(models_.size(), shownModels);
    // Seven rows need 7 * 16 + 6 * 7 = 154, just over the ring's 150; six need 131, so the ring
    // sets the height. The test on rows keeps the unsigned rows - 1 from wrapping when there are
    // none.
    const double legend = double(rows) * kRow + double(rows ? rows - 1 : 0) * kRowGap;
    return QSize(420, int(std::ceil(header_->sizeHint().height() + kBodyGap + std::max(donut, legend))));
}

void UsageModelsCard::paintEvent(QPaintEvent*) {
    header_->setGeometry(0, 0, width(), header_->sizeHint().height());
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    const auto colours = chartPalette(t, a);
    const double top = header_->sizeHint().height() + kBodyGap;
    const size_t n = std::min(models_.size(), shownModels);
    double shownTotal = 0;
    for (size_t i = 0; i < n; ++i) shownTotal += double(std::max<int64_t>(models_[i].tokens, 0));
    // The ring: sectors of the shown models' tokens, a small gap between them.
    const QRectF outer(0, top, donut, donut);
    const double hole = donut * holeRatio;
    const QRectF inner(outer.center().x() - hole / 2, outer.center().y() - hole / 2, hole, hole);
    if (shownTotal > 0) {
        // Qt measures angles counter-clockwise from three o'clock, so 90 starts at the top and the
        // negative sweeps run clockwise.
        double angle = 90;
        for (size_t i = 0; i < n; ++i) {
            const double span = double(std::max<int64_t>(models_[i].tokens, 0)) / shownTotal * 360;
            if (span <= 0) continue;
            // Each sector gives up to 1.2 degrees at both ends, and at most half its span, so a
            // sliver never sweeps backwards. A lone model gets no inset and closes the ring.
            const double inset = n > 1 ? std::min(span / 2, 1.2) : 0;
            QPainterPath path;
            // Out along the outer edge, back along the inner one. A quarter from 90 runs from 88.8
            // to 1.2 outside, then from 1.2 to 88.8 inside; closing the path draws the last
            // straight side.
            path.arcMoveTo(outer, angle - inset);
            path.arcTo(outer, angle - inset, -(span - 2 * inset));
            path.arcTo(inner, angle - span + inset, span - 2 * inset);
            path.closeSubpath();
            p.fillPath(path, colours[std::min(i, colours.size() - 1)]);
            angle -= span;
        }
    } else {
        // A path fills by the odd-even rule unless told otherwise, so the second ellipse cuts the
        // hole out of the first.
        QPainterPath ring;
        ring.addEllipse(outer);
        ring.addEllipse(inner);
        p.fillPath(ring, Paint::alpha(t.muted.in(a), 0.15));
    }
    // The legend.
    const double x = donut + 16, w = std::max(0.0, width() - x);
    const QFont name = Fonts::font(12, Weight::medium), pct = Fonts::font(11), cost = Fonts::font(12, Weight::semibold, FontDesign::monospaced);
    for (size_t i = 0; i < n; ++i) {
        const double y = top + double(i) * (kRow + kRowGap);
        p.setPen(Qt::NoPen);
        // Same index as the sector, so colours still match when a model without tokens was skipped
        // in the ring.
        p.setBrush(colours[std::min(i, colours.size() - 1)]);
        p.drawEllipse(QRectF(x, y + kRow / 2 - 4, 8, 8));
        const QString percent = QString::asprintf("%.0f%%", share(models_, i));
        const double pw = Paint::textWidth(percent, pct);
        Paint::text(p, QRectF(x + w - kModelCostBox, y, kModelCostBox, kRow), Fmt::money(models_[i].cost), cost, t.text.in(a),
                    Qt::AlignRight | Qt::AlignVCenter, false);
        Paint::text(p, QRectF(x + w - kModelCostBox - 8 - pw, y, pw, kRow), percent, pct, t.muted.in(a), Qt::AlignRight | Qt::AlignVCenter, false);
        // The 30 is 14 for the dot and its gap, 8 before the percentage and 8 before the cost; the
        // name gets what remains, never less than zero.
        Paint::text(p, QRectF(x + 14, y, std::max(0.0, w - kModelCostBox - 30 - pw), kRow), QString::fromStdString(models_[i].name), name,
                    t.text.in(a));
    }
}

}  // namespace corvane
