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

#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/HexColor.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Theme/Symbols.h"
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

SidebarFooter::SidebarFooter(QWidget* parent) : QWidget(parent), box_(new QVBoxLayout(this)) {
    box_->setContentsMargins(12, 0, 12, 10);
    box_->setSpacing(8);
    setObjectName("SidebarFooter");
    rebuild();
}

void SidebarFooter::setState(const UpdateStatus& status, bool indexing) {
    if (status.staged == status_.staged && status.available == status_.available &&
        status.laterFor == status_.laterFor && status.restarting == status_.restarting && indexing == indexing_) {
        return;
    }
    status_ = status;
    indexing_ = indexing;
    rebuild();
}

bool SidebarFooter::showsRestartCard() const { return status_.showRestart(); }
bool SidebarFooter::showsAvailableRow() const { return status_.showAvailable(); }

QString SidebarFooter::statusText() const {
    if (!status_.showStatus(indexing_)) return {};
    return indexing_ ? QStringLiteral("Indexing…") : QStringLiteral("Up to date");
}

namespace {

class FooterLine final : public QWidget {
public:
    FooterLine(bool indexing, QWidget* parent) : QWidget(parent), indexing_(indexing) {
        setFixedHeight(18);
        if (indexing) {
            auto* spin = new Spinner(Spinner::Size::mini, this);
            spin->move(2, 4);
        }
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const QColor c = SidebarInk::secondary(appearanceOf(this));
        if (!indexing_) Symbols::draw(p, QRectF(0, 2, 14, 14), "checkmark.circle", 11, Weight::regular, c);
        p.setFont(Fonts::font(Metrics::Type::footnote));
        p.setPen(c);
        p.drawText(QRectF(18, 0, width() - 18, height()), Qt::AlignVCenter | Qt::AlignLeft,
                   indexing_ ? QStringLiteral("Indexing…") : QStringLiteral("Up to date"));
    }

private:
    bool indexing_;
};

// "Update available" row and the restart card share the green look.
class UpdateCard final : public QWidget {
public:
    UpdateCard(SidebarFooter* footer, const UpdateStatus& s, bool restart) : QWidget(footer), restart_(restart) {
        version_ = restart ? s.staged.value_or(QString()) : s.available.value_or(QString());
        restarting_ = s.restarting;
        setCursor(Qt::PointingHandCursor);
        setFixedHeight(restart ? 72 : 46);
        setObjectName(restart ? "RestartCard" : "UpdateAvailable");
        if (restart) {
            setToolTip(QStringLiteral("What’s new in Tovarin ") + version_);
            setAccessibleName(QStringLiteral("Restart to update to Tovarin ") + version_);
        }
        footer_ = footer;
    }
    QRectF restartButton() const {
        const QFont f = Fonts::font(Metrics::Type::footnote, Weight::semibold);
        const double w = QFontMetricsF(f).horizontalAdvance(restarting_ ? "Restarting…" : "Restart") + 20;
        return {9 + 24, 9 + 30 + 7, w, 20};
    }
    QRectF laterButton() const {
        const QRectF r = restartButton();
        return {r.right() + 6, r.top(), QFontMetricsF(Fonts::font(Metrics::Type::footnote, Weight::medium)).horizontalAdvance("Later") + 12,
                20};
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const Appearance a = appearanceOf(this);
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(SidebarInk::green(), 0.12));
        p.drawRoundedRect(QRectF(rect()), 10, 10);
        Symbols::draw(p, QRectF(9, 9, 16, 28), "arrow.down.circle.fill", 14, Weight::regular, SidebarInk::green());
        p.setPen(primaryColor(a));
        p.setFont(Fonts::font(Metrics::Type::subheadline, Weight::semibold));
        const QRectF textR(9 + 16 + 8, 9, width() - 9 - 33, 15);
        p.drawText(textR, Qt::AlignVCenter | Qt::AlignLeft,
                   restart_ ? QStringLiteral("Restart to update") : QStringLiteral("Update available"));
        p.setFont(Fonts::font(Metrics::Type::caption));
        p.setPen(SidebarInk::secondary(a));
        p.drawText(textR.translated(0, 15), Qt::AlignVCenter | Qt::AlignLeft,
                   QFontMetricsF(p.font()).elidedText(QStringLiteral("Tovarin ") + version_, Qt::ElideRight,
                                                      textR.width()));
        if (!restart_) return;
        const QRectF rb = restartButton();
        p.setPen(Qt::NoPen);
        p.setBrush(alpha(SidebarInk::green(), restarting_ ? 0.6 : 1.0));
        p.drawRoundedRect(rb, rb.height() / 2, rb.height() / 2);
        p.setPen(Qt::white);
        p.setFont(Fonts::font(Metrics::Type::footnote, Weight::semibold));
        p.drawText(rb, Qt::AlignCenter, restarting_ ? QStringLiteral("Restarting…") : QStringLiteral("Restart"));
        p.setPen(restarting_ ? alpha(SidebarInk::secondary(a), 0.5) : SidebarInk::secondary(a));
        p.setFont(Fonts::font(Metrics::Type::footnote, Weight::medium));
        p.drawText(laterButton(), Qt::AlignCenter, QStringLiteral("Later"));
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        if (e->button() != Qt::LeftButton) return;
        const QPointF pos = e->position();
        if (restart_ && restartButton().contains(pos)) {
            if (!restarting_) Q_EMIT footer_->restart();
        } else if (restart_ && laterButton().contains(pos)) {
            if (!restarting_) Q_EMIT footer_->later();
        } else if (pos.y() < 9 + 30 || !restart_) {
            Q_EMIT footer_->openUpdate();
        }
    }

private:
    SidebarFooter* footer_ = nullptr;
    QString version_;
    bool restart_;
    bool restarting_ = false;
};

}  // namespace

void SidebarFooter::rebuild() {
    while (QLayoutItem* it = box_->takeAt(0)) {
        if (it->widget()) it->widget()->deleteLater();
        delete it;
    }
    if (status_.showRestart()) {
        box_->addWidget(new UpdateCard(this, status_, true));
    } else if (status_.showAvailable()) {
        box_->addWidget(new UpdateCard(this, status_, false));
    }
    if (status_.showStatus(indexing_)) box_->addWidget(new FooterLine(indexing_, this));
}

}  // namespace corvane
