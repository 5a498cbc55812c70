/*
 * Measures and paints the release notes with one and the same pass. layout walks the releases and
 * their changes from top to bottom and returns the height used; without a painter it only
 * measures, with one it also draws. heightForWidth and sizeHint take the first way and paintEvent
 * the second, so a changed gap or font reaches both together.
 */
#include "Corvane/Views/Shell/WhatsNewList.h"

#include <QEvent>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/OverlayHost.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Shell/WhatsNew.h"

namespace corvane {

WhatsNewList::WhatsNewList(std::vector<WhatsNew::Entry> entries, QWidget* parent, WhatsNewListStyle style)
    : QWidget(parent), entries_(std::move(entries)), style_(std::move(style)) {
    QSizePolicy sp(QSizePolicy::Preferred, QSizePolicy::Preferred);
    // Lets a parent layout ask for the height that fits its width, as wrapped text needs more
    // height when narrower.
    sp.setHeightForWidth(true);
    setSizePolicy(sp);
}

// Rounded up, so that a height of 120.3 becomes 121 and the last line is not cut.
int WhatsNewList::heightForWidth(int width) const { return int(std::ceil(layout(width, nullptr))); }

QSize WhatsNewList::sizeHint() const { return {style_.width, heightForWidth(style_.width)}; }

double WhatsNewList::layout(double width, QPainter* p) const {
    const Appearance a = appearanceOf(this);
    const AgentTheme& t = themeOf(this);
    const WhatsNewListStyle& s = style_;
    const QFont& titleFont = s.titleFont;
    const QFont& versionFont = s.versionFont;
    const QFont& textFont = s.textFont;
    QFont kindFont = s.kindFont;
    // Set on a copy before any measuring, so the label's width includes the spacing it is drawn
    // with.
    kindFont.setLetterSpacing(QFont::AbsoluteSpacing, s.kindSpacing);
    double y = 0;
    for (size_t e = 0; e < entries_.size(); ++e) {
        const WhatsNew::Entry& entry = entries_[e];
        // Between releases only: two releases have one gap.
        if (e > 0) y += s.releaseGap;
        const QString version = QString::fromStdString(entry.version);
        const double vw = QFontMetricsF(versionFont).horizontalAdvance(version);
        // At a width of 348 and a version 40 wide, the title gets 348 - 40 - 8 - 4 = 296 before it
        // wraps. The floor of 10 keeps the wrapping width positive in a very narrow list.
        const double titleW = std::max(10.0, width - vw - s.versionGap - s.titleEndPad);
        // The huge height leaves the wrapped text unlimited, so the result gives its real height.
        const QRectF tr = QFontMetricsF(titleFont).boundingRect(QRectF(0, 0, titleW, 1e6), Qt::TextWordWrap,
                                                                QString::fromStdString(entry.title));
        if (p) {
            p->setFont(titleFont);
            p->setPen(t.text.in(a));
            p->drawText(QRectF(0, y, titleW, tr.height()), Qt::TextWordWrap, QString::fromStdString(entry.title));
            p->setFont(versionFont);
            p->setPen(t.muted.in(a));
            // Starting at width - vw puts the version flush right; the extra pixel allows for
            // rounding.
            p->drawText(QRectF(width - vw, y + s.versionDrop, vw + 1, s.versionHeight), Qt::AlignLeft | Qt::AlignTop, version);
        }
        y += tr.height();
        for (const WhatsNew::Change& c : entry.changes) {
            y += s.changeGap;
            // The text wraps beside the label column: 348 - 66 - 8 = 274 by default.
            const QRectF cr = QFontMetricsF(textFont).boundingRect(QRectF(0, 0, std::max(10.0, width - s.kindColumn - s.kindGap), 1e6),
                                                                   Qt::TextWordWrap, QString::fromStdString(c.text));
            if (p) {
                const WhatsNew::KindLook look = WhatsNew::kindLook(c.kind, a);
                const QString word = look.word.toUpper();
                // The pill follows its word: one 30 wide gives 30 + 2 * 5 = 40.
                const double kw = QFontMetricsF(kindFont).horizontalAdvance(word) + 2 * s.kindPadX;
                const QRectF pill(0, y + s.kindDrop, kw, QFontMetricsF(kindFont).height() + s.kindExtraHeight);
                p->setPen(Qt::NoPen);
                p->setBrush(alpha(look.color, s.kindShare));
                p->drawRoundedRect(pill, s.kindRadius, s.kindRadius);
                p->setFont(kindFont);
                p->setPen(look.color);
                p->drawText(pill, Qt::AlignCenter, word);
                p->setFont(textFont);
                p->setPen(t.text2.in(a));
                const double textLeft = s.kindColumn + s.kindGap;
                p->drawText(QRectF(textLeft, y, width - textLeft, cr.height()), Qt::TextWordWrap, QString::fromStdString(c.text));
            }
            // A change 15 high still takes 18, leaving room for its label, while one 45 high takes
            // 45.
            y += std::max(cr.height(), s.changeMinHeight);
        }
    }
    return y;
}

void WhatsNewList::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    // Uses the actual width, which may differ from the preferred one.
    layout(width(), &p);
}

}  // namespace corvane
