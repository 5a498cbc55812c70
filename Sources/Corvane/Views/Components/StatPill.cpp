#include "Corvane/Views/Components/StatPill.h"

#include <QPainter>
#include <cmath>

#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/Chip.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

namespace {
struct PillFonts {
    QFont icon = Fonts::font(Metrics::Type::body, Weight::medium);
    QFont value = Fonts::font(Metrics::Type::headline, Weight::bold, FontDesign::rounded);
    QFont caption = Fonts::font(Metrics::Type::footnote);
    QFont extraValue = Fonts::font(Metrics::Type::body, Weight::semibold, FontDesign::rounded);
    QFont extraCaption = Fonts::font(Metrics::Type::caption);
    QFont dot = Fonts::font(Metrics::Type::body);
};
const PillFonts& pillFonts() {
    static const PillFonts f;
    return f;
}

// The row's items as (width, kind) so that size and paint agree.
struct Item {
    double w;
    int kind;  // 0 lead, 1 value, 2 caption, 3 dot, 4 extra value, 5 extra caption
    QString text;
};

std::vector<Item> items(const StatPillSpec& s) {
    const PillFonts& f = pillFonts();
    std::vector<Item> out;
    if (s.spark) out.push_back({15, 0, {}});
    else if (s.icon) out.push_back({16, 0, {}});
    out.push_back({Paint::textWidth(s.value, f.value), 1, s.value});
    out.push_back({Paint::textWidth(s.caption, f.caption), 2, s.caption});
    for (const auto& [v, c] : s.extras) {
        out.push_back({Paint::textWidth(QStringLiteral("\u00B7"), f.dot), 3, QStringLiteral("\u00B7")});
        out.push_back({Paint::textWidth(v, f.extraValue), 4, v});
        out.push_back({Paint::textWidth(c, f.extraCaption), 5, c});
    }
    return out;
}
}  // namespace

StatPill::StatPill(StatPillSpec look, QWidget* parent) : QWidget(parent), spec_(std::move(look)) {
    setSizePolicy(QSizePolicy::Fixed, QSizePolicy::Fixed);
    if (spec_.spark) spark_ = new ClaudeSpark(15, this);
}

void StatPill::setValue(const QString& value) {
    spec_.value = value;
    updateGeometry();
    update();
}

QSize StatPill::sizeHint() const {
    double w = 22;
    auto its = items(spec_);
    for (size_t i = 0; i < its.size(); ++i) w += its[i].w + (i ? 6 : 0);
    double h = std::max(Paint::lineHeight(pillFonts().value), 16.0) + 12;
    return QSize(int(std::ceil(w)), int(std::ceil(h)));
}

void StatPill::resizeEvent(QResizeEvent*) {
    if (spark_) spark_->setGeometry(11, (height() - 15) / 2, 15, 15);
}

void StatPill::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    GlassCard::paint(p, QRectF(rect()), t, a, {10, false, false, false});
    const PillFonts& f = pillFonts();
    double x = 11;
    QRectF row(0, 6, width(), height() - 12);
    for (const Item& it : items(spec_)) {
        QRectF r(x, row.top(), it.w, row.height());
        switch (it.kind) {
        case 0:
            if (!spec_.spark && spec_.icon)
                Symbols::draw(p, r, *spec_.icon, 13, Weight::medium, spec_.highlight.value_or(t.text2.in(a)));
            break;
        case 1: Paint::text(p, r, it.text, f.value, spec_.highlight.value_or(t.text.in(a)), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 2: Paint::text(p, r, it.text, f.caption, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 3: Paint::text(p, r, it.text, f.dot, t.border.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 4: Paint::text(p, r, it.text, f.extraValue, t.text2.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        case 5: Paint::text(p, r, it.text, f.extraCaption, t.muted.in(a), Qt::AlignLeft | Qt::AlignVCenter, false); break;
        }
        x += it.w + 6;
    }
}

}  // namespace corvane
