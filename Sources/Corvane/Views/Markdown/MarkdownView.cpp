/*
 * Builds one MarkdownBlockView per cached block, stacked in order in a column without margins, and
 * answers height-for-width questions from that column's layout.
 */
#include "Corvane/Views/Markdown/MarkdownView.h"

#include <QVBoxLayout>

#include "Corvane/Views/Components/LayoutHeight.h"
#include "Corvane/Views/Markdown/MarkdownBlockView.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"

namespace corvane {

MarkdownView::MarkdownView(const std::string& text, std::optional<QString> highlight, double baseSize, QWidget* parent)
    : QWidget(parent), layout_(new QVBoxLayout(this)) {
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(9);
    for (const ludrel::MDBlock& block : MarkdownCache::shared().blocks(text)) {
        // Passing this as the parent makes Qt delete the block views along with the column.
        layout_->addWidget(new MarkdownBlockView(block, highlight, baseSize, this));
        ++count_;
    }
}

int MarkdownView::heightForWidth(int width) const { return layoutHeight(layout_, width); }

}  // namespace corvane
