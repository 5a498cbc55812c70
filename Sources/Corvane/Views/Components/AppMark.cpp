/*
 * Chooses between the window icon and a drawn tile at each paint, so an icon set after
 * construction shows from the next paint on.
 */
#include "Corvane/Views/Components/AppMark.h"

#include <QApplication>
#include <QIcon>
#include <QPainter>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"

namespace corvane {

AppMark::AppMark(int size, QWidget* parent) : QWidget(parent) { setFixedSize(size, size); }

void AppMark::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const QIcon icon = QApplication::windowIcon();
    if (!icon.isNull()) {
        icon.paint(&p, rect());
        return;
    }
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // Margin, corners and letter all scale with the widget: at size 30 the inset is 1, the tile 28
    // wide, its corner radius 6.3 and the font size 14.
    const double inset = width() / 30.0;
    const QRectF r = QRectF(rect()).adjusted(inset, inset, -inset, -inset);
    p.setPen(Qt::NoPen);
    p.setBrush(t.gradient(r, a));
    p.drawRoundedRect(r, r.width() * 0.225, r.width() * 0.225);
    p.setPen(t.onAccent.in(a));
    p.setFont(Fonts::font(r.width() * 0.5, Weight::bold, FontDesign::rounded));
    p.drawText(r, Qt::AlignCenter, QStringLiteral("T"));
}

}  // namespace corvane
