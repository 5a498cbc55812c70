#include "Corvane/Views/Conversation/ConvItemView.h"

#include <QEvent>
#include <QPainter>
#include <QPainterPath>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/LayoutHeight.h"
#include "CorvaneTheme/Fmt.h"
#include "Corvane/Views/Conversation/ConvRowView.h"
#include "Corvane/Views/Conversation/TurnHeader.h"
#include "Corvane/Views/Markdown/MarkdownBlockView.h"
#include "Corvane/Views/Overlay/ContextMenus.h"

namespace corvane {

using ItemKind = ludrel::ConvItem::Kind;

ConvItemView::ConvItemView(const ludrel::ConvItem& item, ludrel::AgentID agent, std::optional<QString> highlight,
                           bool isCurrentMatch, QWidget* parent)
    : QWidget(parent), id_(item.id), kind_(item.kind), current_(isCurrentMatch) {
    auto* layout = new QVBoxLayout(this);
    layout->setSpacing(0);
    // 14 between turns: 8 above this one plus the 6 below the one before; the first keeps 6 above for
    // its frame.
    int top = item.first ? 6 : 8;
    int bottom = frameRoom - 2;
    switch (item.kind) {
    case ItemKind::row: {
        content_ = new ConvRowView(*item.row, agent, highlight, this);
        spaceAbove_ = item.first ? 0 : 14;
        break;
    }
    case ItemKind::header: {
        std::optional<QString> subtitle;
        if (item.row->showModel && item.row->item.model) subtitle = Fmt::model(QString::fromStdString(*item.row->item.model));
        content_ = new TurnHeader(TurnHeader::agentTitle(agent), Tone::accent, std::nullopt, agent, subtitle,
                                  item.row->item.timestamp, this);
        spaceAbove_ = item.first ? 0 : 14;
        break;
    }
    case ItemKind::block: {
        auto* block = new MarkdownBlockView(*item.block, highlight, 13.5, this);
        block->setContentsMargins(2, 0, 0, 0);
        const QString whole = QString::fromStdString(item.row->item.text);
        ContextMenus::attach(block, [whole] { return ContextMenus::copyItems(QStringLiteral("Copy Reply"), whole); });
        content_ = block;
        // Blocks follow their header closely: 6 above the first, 9 between later ones.
        top = item.blockIndex == 0 ? 1 : 9;
        bottom = 0;
        spaceAbove_ = item.blockIndex == 0 ? 6 : 9;
        break;
    }
    }
    // A header's frame reaches 5 below it, into the 6 above its first block.
    if (item.kind == ItemKind::header) bottom = 5;
    layout->setContentsMargins(frameRoom, top, frameRoom, bottom);
    layout->addWidget(content_);
    keepFixedHeight(this);
}

void ConvItemView::setCurrentMatch(bool on) {
    if (on == current_) return;
    current_ = on;
    update();
}

int ConvItemView::heightForWidth(int width) const { return layoutHeight(layout(), width); }

int ConvItemView::measure(int width) {
    measuredWidth_ = width;
    measuredHeight_ = heightForWidth(width);
    return measuredHeight_;
}

bool ConvItemView::event(QEvent* event) {
    const bool handled = QWidget::event(event);
    // A part that changed in place asks its parent's layout again, and so on up to this item's layout,
    // which then requests a layout pass here: only now do the layouts in between answer with the new
    // size, so the list is told now and not when the change happened.
    if (event->type() == QEvent::LayoutRequest && measuredWidth_ > 0 &&
        heightForWidth(measuredWidth_) != measuredHeight_)
        Q_EMIT resized();
    return handled;
}

void ConvItemView::paintEvent(QPaintEvent*) {
    if (!current_ || kind_ == ItemKind::block || !content_) return;
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    QColor yellow(0xFF, 0xCC, 0x00);
    yellow.setAlphaF(0.9f);
    p.setPen(QPen(yellow, 2));
    const bool header = kind_ == ItemKind::header;
    const double grow = header ? 5 : 6;
    const double radius = header ? 8 : 12;
    QRectF frame = QRectF(content_->geometry()).adjusted(-grow, -grow, grow, grow);
    frame = frame.intersected(QRectF(rect())).adjusted(1, 1, -1, -1);  // stroked inside its outline
    p.drawRoundedRect(frame, radius, radius);
}

}  // namespace corvane
