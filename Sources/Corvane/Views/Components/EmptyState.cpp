#include "Corvane/Views/Components/EmptyState.h"

#include <QFontMetricsF>
#include <QHash>
#include <QPainter>
#include <QVBoxLayout>
#include <cmath>

#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/PerfFlags.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Components/GlassCard.h"
#include "Corvane/Views/Components/Paint.h"

namespace corvane {

EmptyState::EmptyState(std::string icon, QString title, QString message, std::optional<ludrel::AgentID> agent,
                       QWidget* parent)
    : QWidget(parent), icon_(std::move(icon)), title_(std::move(title)), message_(std::move(message)), agent_(agent) {
    setSizePolicy(QSizePolicy::Expanding, QSizePolicy::Preferred);
}

namespace {
QRectF messageBox(const QString& message, double width) {
    QFontMetricsF m(Fonts::font(Metrics::Type::label));
    double w = std::min(380.0, std::max(0.0, width - 80));
    return m.boundingRect(QRectF(0, 0, w, 1e6), Qt::AlignHCenter | Qt::TextWordWrap, message);
}
}  // namespace

double EmptyState::contentHeight(double width) const {
    double top = agent_ ? 48 + 4 : Paint::lineHeight(Fonts::font(Metrics::Type::display, Weight::light));
    double title = Paint::lineHeight(Fonts::font(Metrics::Type::title3, Weight::semibold));
    double msg = std::ceil(messageBox(message_, width).height());
    return top + 10 + title + 10 + msg;
}

QSize EmptyState::sizeHint() const { return QSize(460, heightForWidth(460)); }

int EmptyState::heightForWidth(int width) const { return int(std::ceil(contentHeight(width) + 80)); }

void EmptyState::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    Appearance a = appearanceOf(this);
    double w = width();
    double y = std::max(40.0, (height() - contentHeight(w)) / 2);
    if (agent_) {
        AgentGlyph::paint(p, QRectF(w / 2 - 24, y, 48, 48), *agent_, a);
        y += 48 + 4;
    } else {
        double h = Paint::lineHeight(Fonts::font(Metrics::Type::display, Weight::light));
        Symbols::draw(p, QRectF(0, y, w, h), icon_, 34, Weight::light, t.muted.in(a));
        y += h;
    }
    y += 10;
    double th = Paint::lineHeight(Fonts::font(Metrics::Type::title3, Weight::semibold));
    Paint::text(p, QRectF(40, y, std::max(0.0, w - 80), th), title_, Fonts::font(Metrics::Type::title3, Weight::semibold), t.text.in(a),
                Qt::AlignHCenter | Qt::AlignVCenter);
    y += th + 10;
    QRectF box = messageBox(message_, w);
    p.setFont(Fonts::font(Metrics::Type::label));
    p.setPen(t.muted.in(a));
    p.drawText(QRectF((w - box.width()) / 2, y, box.width(), box.height() + 1), Qt::AlignHCenter | Qt::TextWordWrap,
               message_);
}

}  // namespace corvane
