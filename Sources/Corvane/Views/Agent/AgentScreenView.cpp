/*
 * Draws an agent's screen in two parts: the view paints the glyph, title and subtitle itself, and
 * a LazyList below paints one card per session through the Cards delegate. Both read the model's
 * current state as they paint and keep no copy of it. refresh therefore just has the list start
 * over and the heading repaint, and a left click hands the session's id back to the model.
 */
#include "Corvane/Views/Agent/AgentScreenView.h"

#include <QDateTime>
#include <QPainter>
#include <QVBoxLayout>

#include "Corvane/Store/AgentScreenModel.h"
#include "Corvane/Theme/AgentTheme.h"
#include "Corvane/Theme/BrandLogos.h"
#include "Corvane/Theme/Fonts.h"
#include "Corvane/Theme/Metrics.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/List/LazyList.h"

namespace corvane {

// The sessions as cards: title, folder and last activity.
class AgentScreenView::Cards final : public LazyListDelegate {
public:
    Cards(AgentScreenModel& model, QWidget* owner) : model_(model), owner_(owner) {}
    int count() const override { return int(model_.sessions().size()); }
    // The height is the same for each session and includes the 10 pixels that paint leaves free
    // below the card. The card is thus 82 high, and 58 remain inside its insets of 12: the title
    // takes 0 to 18, the folder 24 to 40 and the date 42 to 58. Another line of text needs a
    // larger number here and in the list's estimate.
    double measure(int, double) override { return 92; }
    void paint(QPainter& p, int index, const QRectF& rect, const State& state) override {
        const auto& sessions = model_.sessions();
        // The sessions may have become fewer since the list last counted them, so an index past
        // the end paints nothing.
        if (index >= int(sessions.size())) return;
        const ludrel::SessionSummary& s = sessions[size_t(index)];
        const Appearance a = appearanceOf(owner_);
        const AgentTheme& t = Themes::of(model_.snapshot().agent);
        const QRectF card = rect.adjusted(0, 0, 0, -10);
        p.setPen(QPen(t.border.in(a), 0.7));
        p.setBrush(state.hovered ? t.elevated.in(a) : Paint::alpha(t.surface.in(a), 0.85));
        p.drawRoundedRect(card, 12, 12);
        // The font is set before the text is shortened, because the width is measured with the
        // painter's current font.
        p.setFont(Fonts::font(Metrics::Type::body, Weight::semibold));
        p.setPen(t.text.in(a));
        const QRectF inner = card.adjusted(14, 12, -14, -12);
        p.drawText(QRectF(inner.left(), inner.top(), inner.width(), 18), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(QString::fromStdString(s.title), Qt::ElideRight, inner.width()));
        p.setFont(Fonts::font(Metrics::Type::subheadline));
        p.setPen(t.muted.in(a));
        const QString when =
            s.updatedAt ? QDateTime::fromMSecsSinceEpoch(qint64(*s.updatedAt * 1000)).toString("d MMM yyyy, HH:mm")
                        : QString();
        // Shortened in the middle, so both the start of the path and the folder's own name stay
        // readable.
        p.drawText(QRectF(inner.left(), inner.top() + 24, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter,
                   QFontMetricsF(p.font()).elidedText(QString::fromStdString(s.cwd.value_or("")), Qt::ElideMiddle,
                                                      inner.width()));
        p.drawText(QRectF(inner.left(), inner.top() + 42, inner.width(), 16), Qt::AlignLeft | Qt::AlignVCenter, when);
    }

private:
    AgentScreenModel& model_;
    QWidget* owner_;
};

AgentScreenView::AgentScreenView(AgentScreenModel& model, QWidget* parent)
    : QWidget(parent), model_(model), cards_(std::make_unique<Cards>(model, this)) {
    setObjectName(QStringLiteral("screen:") + QString::fromStdString(model_.snapshot().title));
    auto* box = new QVBoxLayout(this);
    // The top margin of 84 keeps the list clear of the heading, which paintEvent draws down to 64.
    box->setContentsMargins(28, 84, 28, 0);
    list_ = new LazyList(this);
    list_->setColumns(0);
    list_->setMinColumnWidth(260);
    list_->setColumnSpacing(12);
    list_->setEstimatedHeight(92);
    list_->setOverscan(200);
    list_->viewport()->setAutoFillBackground(false);
    list_->setDelegate(cards_.get());
    box->addWidget(list_);
    connect(list_, &LazyList::clicked, this, [this](int index, Qt::MouseButton button, Qt::KeyboardModifiers) {
        const auto& sessions = model_.sessions();
        if (button == Qt::LeftButton && index >= 0 && index < int(sessions.size()))
            model_.openSession(sessions[size_t(index)].id());
    });
}

// The list is a child widget and outlives the delegate, which goes with the members, so it is
// detached first.
AgentScreenView::~AgentScreenView() { list_->setDelegate(nullptr); }

void AgentScreenView::refresh() {
    list_->resetItems();
    // Repaints the heading, which the list's reset doesn't cover.
    update();
}

void AgentScreenView::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const Appearance a = appearanceOf(this);
    const AgentTheme& t = themeOf(this);
    const AgentScreenModel::Snapshot& snap = model_.snapshot();
    AgentGlyph::paint(p, QRectF(28, 24, 36, 36), snap.agent, a);
    // The glyph ends at 28 + 36 = 64, which leaves 12 before the text. In a view 800 wide the text
    // gets 800 - 76 - 28 = 696.
    const double x = 76;
    p.setFont(Fonts::font(Metrics::Type::largeTitle, Weight::bold, t.displayFont));
    p.setPen(t.text.in(a));
    p.drawText(QRectF(x, 16, width() - x - 28, 32), Qt::AlignLeft | Qt::AlignVCenter, QString::fromStdString(snap.title));
    p.setFont(Fonts::font(Metrics::Type::callout));
    p.setPen(t.muted.in(a));
    p.drawText(QRectF(x, 46, width() - x - 28, 18), Qt::AlignLeft | Qt::AlignVCenter,
               QString::fromStdString(snap.subtitle));
}

}  // namespace corvane
