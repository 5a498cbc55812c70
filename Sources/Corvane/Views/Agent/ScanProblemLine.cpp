/*
 * Keeps the problems of the last scan, shows or hides itself by whether there are any, and paints
 * the first one beside a warning symbol.
 */
#include "Corvane/Views/Agent/ScanProblemLine.h"

#include <QFontMetricsF>
#include <QPainter>
#include <QStringList>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"

namespace corvane {

ScanProblemLine::ScanProblemLine(QWidget* parent) : QWidget(parent) {
    setObjectName("scanProblems");
    // Hidden from the start, because `setProblems` returns early for a first empty list (it equals
    // the empty member) and so would not hide it.
    hide();
}

void ScanProblemLine::setProblems(const std::vector<std::string>& problems) {
    if (problems == problems_) return;
    problems_ = problems;
    QStringList all;
    for (const auto& p : problems_) all << QString::fromStdString(p);
    setToolTip(all.join('\n'));
    setVisible(!problems_.empty());
    update();
}

QString ScanProblemLine::text() const {
    if (problems_.empty()) return {};
    QString line = QString::fromStdString(problems_.front());
    // The number leaves out the problem already shown: three problems end in "(and 2 more)".
    if (problems_.size() > 1) line += QStringLiteral(" (and %1 more)").arg(problems_.size() - 1);
    return line;
}

void ScanProblemLine::paintEvent(QPaintEvent*) {
    const QString line = text();
    if (line.isEmpty()) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QColor warning = themeOf(this).warning.in(appearanceOf(this));
    const QRectF r = rect();
    const double icon = Metrics::Type::footnote + 3;
    Symbols::draw(p, QRectF(r.left(), r.top(), icon, r.height()), "exclamationmark.triangle", Metrics::Type::footnote,
                  Weight::semibold, warning);
    p.setFont(Fonts::font(Metrics::Type::footnote));
    p.setPen(warning);
    const QRectF textRect = r.adjusted(icon + Metrics::Space::s, 0, 0, 0);
    // The cut falls in the middle, which keeps the "(and 2 more)" at the end in view on a narrow
    // line.
    p.drawText(textRect, Qt::AlignLeft | Qt::AlignVCenter,
               QFontMetricsF(p.font()).elidedText(line, Qt::ElideMiddle, textRect.width()));
}

}  // namespace corvane
