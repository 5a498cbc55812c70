/*
 * Turns an update status and an indexing flag into at most two stacked widgets: a green update
 * card and, under it, a status line. setState() stores the new state and rebuild() throws the old
 * widgets away and makes fresh ones, so a card or line keeps what it was built with and is never
 * altered in place. The card takes its sizes from the footer and reports clicks by emitting the
 * footer's own signals. Whatever listens to those signals is expected to answer through
 * setState().
 */
#include "Corvane/Views/Shell/SidebarFooter.h"

#include <QContextMenuEvent>
#include <QEasingCurve>
#include <QHBoxLayout>
#include <QLabel>
#include <QMouseEvent>
#include <QPainter>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QUrl>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/BrandLogos.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/HexColor.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/ClaudeSpark.h"
#include "Corvane/Views/Components/LiveDot.h"
#include "Corvane/Views/Overlay/AppTooltips.h"
#include "Corvane/Views/Overlay/ContextMenus.h"
#include "Corvane/Views/Overlay/OverlayPaint.h"
#include "Corvane/Views/Overlay/ScreenActivity.h"
#include "Corvane/Views/Shell/SidebarAppCard.h"
#include "Corvane/Views/Shell/SidebarInk.h"
#include "Corvane/Views/Shell/SidebarView.h"
#include "Corvane/Views/Components/Spinner.h"

namespace corvane {

SidebarFooter::SidebarFooter(QWidget* parent, SidebarFooterStyle style)
    : QWidget(parent), style_(std::move(style)), box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(style_.marginX, 0, style_.marginX, style_.marginBottom);
    box_->setSpacing(style_.spacing);
    setObjectName("SidebarFooter");
    // Last, because rebuild() fills box_ and hands style_ to the widgets it makes. With the
    // default status this lays out the state before the first setState().
    rebuild();
}

// Returns early when nothing differs, since a rebuild replaces the widgets and would start a
// spinner anew or take a card away between press and release. The comparison goes field by field:
// a field added to UpdateStatus that the footer depends on must be added here too, or a change in
// it alone would leave the old widgets standing.
void SidebarFooter::setState(const UpdateStatus& status, bool indexing, const QString& progress) {
    if (status.staged == status_.staged && status.available == status_.available &&
        status.laterFor == status_.laterFor && status.restarting == status_.restarting &&
        status.checked == status_.checked && indexing == indexing_ &&
        progress == progress_) {
        return;
    }
    status_ = status;
    indexing_ = indexing;
    progress_ = progress;
    rebuild();
}

bool SidebarFooter::showsRestartCard() const { return status_.showRestart(); }
bool SidebarFooter::showsAvailableRow() const { return status_.showAvailable(); }

// Empty when the status asks for no line. With progress "1,204 of 5,310 files" it gives "Indexing
// 1,204 of 5,310 files…"; with empty progress, plain "Indexing…".
QString SidebarFooter::statusText() const {
    if (!status_.showStatus(indexing_)) return {};
    if (indexing_ && !progress_.isEmpty()) return QStringLiteral("Indexing ") + progress_ + QStringLiteral("…");
    return indexing_ ? QStringLiteral("Indexing…") : currentText(status_);
}

// "Up to date" next to the update row reads as a word on updates: it is said only once the feed was
// read; until then the line speaks of the index alone.
QString SidebarFooter::currentText(const UpdateStatus& status) {
    return status.checked ? QStringLiteral("Up to date") : QStringLiteral("Index up to date");
}

namespace {

// One status line, fixed at construction. It keeps a reference to the footer's style rather than a
// copy, so it must not be used beyond the footer that made it.
class FooterLine final : public QWidget {
public:
    FooterLine(bool indexing, QString current, const SidebarFooterStyle& style, QWidget* parent)
        : QWidget(parent), style_(style), indexing_(indexing), current_(std::move(current)) {
        setFixedHeight(style_.lineHeight);
        if (indexing) {
            // A child widget that draws itself where the check mark would stand; paintEvent()
            // therefore draws no symbol while indexing.
            auto* spin = new Spinner(Spinner::Size::mini, this);
            spin->move(2, 4);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = SidebarInk::secondary(appearanceOf(this));
        const SidebarFooterStyle& s = style_;
        if (!indexing_) {
            // Centres the 14 high symbol box in the 18 high line, so it starts at y = 2. The text
            // begins at 18, which leaves 4 between the two.
            Symbols::draw(p, QRectF(0, (s.lineHeight - s.lineSymbolBox) / 2, s.lineSymbolBox, s.lineSymbolBox),
                          "checkmark.circle", s.lineSymbol, Weight::regular, c);
        }
        p.setFont(s.lineFont);
        p.setPen(c);
        p.drawText(QRectF(s.lineTextLeft, 0, width() - s.lineTextLeft, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   indexing_ ? QStringLiteral("Indexing…") : current_);
    }

private:
    const SidebarFooterStyle& style_;
    bool indexing_;
    QString current_;
};

// "Update available" row and the restart card share the green look.
class UpdateCard final : public QWidget {
public:
    // The restart card names the staged version and the plain row the available one; a missing
    // version becomes an empty string, so the second line then reads just "Tovarin ".
    UpdateCard(SidebarFooter* footer, const UpdateStatus& s, bool restart)
        : QWidget(footer), footer_(footer), restart_(restart) {
        version_ = restart ? s.staged.value_or(QString()) : s.available.value_or(QString());
        restarting_ = s.restarting;
        setCursor(Qt::PointingHandCursor);
        // style() reads footer_, which the initializer list has already set. The card's 72 holds
        // padding 9, head 30, gap 7 and button 20, which is 66, and leaves 6 below; the row's 46
        // holds just the padding and head, with 7 below.
        setFixedHeight(restart ? style().cardHeight : style().rowHeight);
        setObjectName(restart ? "RestartCard" : "UpdateAvailable");
        if (restart) {
            setToolTip(QStringLiteral("What’s new in Tovarin ") + version_);
            setAccessibleName(QStringLiteral("Restart to update to Tovarin ") + version_);
        }
    }
    // Computed afresh for painting and for hit testing, so the two cannot drift apart. With the
    // default sizes the button starts at x = 9 + 16 + 8 = 33 and y = 9 + 30 + 7 = 46. Its width
    // follows the label, so it changes once "Restarting…" replaces "Restart".
    QRectF restartButton() const {
        const SidebarFooterStyle& s = style();
        const double w = QFontMetricsF(s.restartFont).horizontalAdvance(restarting_ ? "Restarting…" : "Restart") +
                         2 * s.restartPadX;
        // Under the text, from its left edge.
        return {s.cardPad + s.cardSymbolWidth + s.cardTextGap, s.cardPad + s.cardHead + s.buttonsGap, w, s.buttonHeight};
    }
    // Placed from the right edge of the restart button, so it moves along when that label changes
    // width.
    QRectF laterButton() const {
        const QRectF r = restartButton();
        const SidebarFooterStyle& s = style();
        return {r.right() + s.buttonGap, r.top(), QFontMetricsF(s.laterFont).horizontalAdvance("Later") + 2 * s.laterPadX,
                s.buttonHeight};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        p.setPen(Qt::NoPen);
        const SidebarFooterStyle& s = style();
        p.setBrush(alpha(SidebarInk::green(), s.cardWash));
        p.drawRoundedRect(QRectF(rect()), s.cardRadius, s.cardRadius);
        Symbols::draw(p, QRectF(s.cardPad, s.cardPad, s.cardSymbolWidth, s.cardSymbolHeight), "arrow.down.circle.fill",
                      s.cardSymbol, Weight::regular, SidebarInk::green());
        p.setPen(primaryColor(a));
        p.setFont(s.cardTitleFont);
        const double textLeft = s.cardPad + s.cardSymbolWidth + s.cardTextGap;
        // The title's line, from the text edge to the right padding. The version uses the same
        // rectangle moved down by one line of 15, and is elided to its width.
        const QRectF textR(textLeft, s.cardPad, width() - s.cardPad - textLeft, s.cardLine);
        p.drawText(textR, Qt::AlignVCenter | Qt::AlignLeft,
                   restart_ ? QStringLiteral("Restart to update") : QStringLiteral("Update available"));
        p.setFont(s.cardVersionFont);
        p.setPen(SidebarInk::secondary(a));
        p.drawText(textR.translated(0, s.cardLine), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(QStringLiteral("Tovarin ") + version_, Qt::ElideRight,
                                                      textR.width()));
        // The plain row ends here; what follows belongs to the restart card.
        if (!restart_) return;
        const QRectF rb = restartButton();
        p.setPen(Qt::NoPen);
        // While restarting, both buttons stay visible but faded, to match the clicks that
        // mouseReleaseEvent() then drops.
        p.setBrush(alpha(SidebarInk::green(), restarting_ ? s.restartingFill : 1.0));
        p.drawRoundedRect(rb, rb.height() / 2, rb.height() / 2);
        p.setPen(Qt::white);
        p.setFont(s.restartFont);
        p.drawText(rb, Qt::AlignCenter, restarting_ ? QStringLiteral("Restarting…") : QStringLiteral("Restart"));
        p.setPen(restarting_ ? alpha(SidebarInk::secondary(a), s.restartingLater) : SidebarInk::secondary(a));
        p.setFont(s.laterFont);
        p.drawText(laterButton(), Qt::AlignCenter, QStringLiteral("Later"));
    }
    // The buttons are tested first, and a click on one while restarting ends there instead of
    // falling through to openUpdate(). On the restart card the head, above y = 9 + 30 = 39, opens
    // the update, so a click at y = 50 beside the buttons does nothing. The plain row has no
    // buttons and opens the update wherever it is clicked.
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPointF pos = e->position();
        if (restart_ && restartButton().contains(pos)) {
            if (!restarting_) Q_EMIT footer_->restart();
        } else if (restart_ && laterButton().contains(pos)) {
            if (!restarting_) Q_EMIT footer_->later();
        } else if (pos.y() < style().cardPad + style().cardHead || !restart_) {
            Q_EMIT footer_->openUpdate();
        }
    }

private:
    // Hides QWidget::style(): inside this class style() means the footer's sizes, not the QStyle.
    const SidebarFooterStyle& style() const { return footer_->style(); }
    SidebarFooter* footer_ = nullptr;
    QString version_;
    bool restart_;
    bool restarting_ = false;
};

}  // namespace

// takeAt() hands over the layout item but not its widget, so the two are disposed of separately.
void SidebarFooter::rebuild() {
    while (QLayoutItem* it = box_->takeAt(0)) {
        // Hidden at once: until the event loop deletes it, the old line would still paint under the new.
        if (QWidget* w = it->widget()) {
            w->hide();
            // Deferred because a click handler of the card may lead to setState() and so to here,
            // while the card's mouseReleaseEvent() is still running.
            w->deleteLater();
        }
        delete it;
    }
    // A pending restart wins over an available update, so the two cards never stand together. When
    // neither applies, the status line may be all there is, or the footer stays empty.
    if (status_.showRestart()) {
        box_->addWidget(new UpdateCard(this, status_, true));
    } else if (status_.showAvailable()) {
        box_->addWidget(new UpdateCard(this, status_, false));
    }
    if (status_.showStatus(indexing_)) box_->addWidget(new FooterLine(indexing_, currentText(status_), style_, this));
    // Shown now rather than when the layout's queued show comes round, so that no frame has neither.
    for (int i = 0; i < box_->count(); ++i)
        if (QWidget* w = box_->itemAt(i)->widget()) w->show();
}

}  // namespace corvane
