#include "Corvane/Views/Shell/WhatsNewList.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/HexColor.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

WhatsNewList::WhatsNewList(std::vector<WhatsNew::Entry> entries, QWidget* parent)
    : QWidget(parent), entries_(std::move(entries)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

int WhatsNewList::heightForWidth(int width) const { return int(std::ceil(layout(width, nullptr))); }

QSize WhatsNewList::sizeHint() const { return {348, heightForWidth(348)}; }

double WhatsNewList::layout(double width, QPainter* p) const {
    const Appearance a = appearanceOf(this);
    const AgentTheme& t = themeOf(this);
    const QFont titleFont = Fonts::font(Metrics::Type::label, Weight::semibold);
    const QFont versionFont = Fonts::mono(Metrics::Type::caption, Weight::medium);
    const QFont textFont = Fonts::font(Metrics::Type::callout);
    QFont kindFont = Fonts::font(Metrics::Type::badge, Weight::bold);
    kindFont.setLetterSpacing(QFont::AbsoluteSpacing, 0.5);
    double y = 0;
    for (size_t e = 0; e < entries_.size(); ++e) {
        const WhatsNew::Entry& entry = entries_[e];
        if (e > 0) y += 14;
        const QString version = QString::fromStdString(entry.version);
        const double vw = QFontMetricsF(versionFont).horizontalAdvance(version);
        const double titleW = std::max(10.0, width - vw - 8 - 4);
        const QRectF tr = QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, titleW, 1e6), Qt::TextWordWrap,
                                                                QString::fromStdString(entry.title));
        if (p) {
            p->setFont(titleFont);
            p->setPen(t.text.in(a));
            p->drawText(QRectF(0, y, titleW, tr.height()), Qt::TextWordWrap, QString::fromStdString(entry.title));
            p->setFont(versionFont);
            p->setPen(t.muted.in(a));
            p->drawText(QRectF(width - vw, y + 1.5, vw + 1, 16), Qt::AlignLeft | Qt::AlignTop, version);
        }
        y += tr.height();
        for (const WhatsNew::Change& c : entry.changes) {
            y += 7;
            const QRectF cr = QFontMetricsF(textFont).boundingRect(QRectF(0, 0, std::max(10.0, width - 66 - 8), 1e6),
                                                                   Qt::TextWordWrap, QString::fromStdString(c.text));
            if (p) {
                const WhatsNew::KindLook look = WhatsNew::kindLook(c.kind, a);
                const QString word = look.word.toUpper();
                const double kw = QFontMetricsF(kindFont).horizontalAdvance(word) + 10;
                const QRectF pill(0, y + 1, kw, QFontMetricsF(kindFont).height() + 5);
                p->setPen(Qt::NoPen);
                p->setBrush(alpha(look.color, 0.13));
                p->drawRoundedRect(pill, 5, 5);
                p->setFont(kindFont);
                p->setPen(look.color);
                p->drawText(pill, Qt::AlignCenter, word);
                p->setFont(textFont);
                p->setPen(t.text2.in(a));
                p->drawText(QRectF(66 + 8, y, width - 74, cr.height()), Qt::TextWordWrap, QString::fromStdString(c.text));
            }
            y += std::max(cr.height(), 18.0);
        }
    }
    return y;
}

void WhatsNewList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    layout(width(), &p);
}

}  // namespace corvane
