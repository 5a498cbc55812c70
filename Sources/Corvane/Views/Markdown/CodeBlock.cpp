/*
 * Builds a code card as a column of child widgets: a header that stays for the block's lifetime,
 * then text, an optional sideways scroller and an optional expand row that are made anew each time
 * the content is laid out. The constructor and the expand action both go through the same fill
 * step, which decides folding, scrolling and colouring from the stored code. The children keep
 * little state of their own: the header reads style and copied state from the block when it
 * paints, and the block paints the bands behind them.
 */
#include "Corvane/Views/Markdown/CodeBlock.h"

#include <QApplication>
#include <QClipboard>
#include <QMouseEvent>
#include <QPainter>
#include <QPainterPath>
#include <QPointer>
#include <QScrollArea>
#include <QScrollBar>
#include <QTimer>
#include <QVBoxLayout>
#include <cmath>

#include "Ludrel/Util/CodeShape.h"
#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/LayoutHeight.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Markdown/InlineMD.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Corvane/Views/Markdown/MarkdownLabel.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {

// The header row: the language label at the left, the copy button at the right.
class CodeHeader final : public QWidget {
public:
    // The block's `style_` must already be initialised here, since the header takes its height
    // from it; the block's constructor creates the header in its body, after the initialiser list
    // has run.
    CodeHeader(QString label, CodeBlock* block) : QWidget(block), label_(std::move(label)), block_(block) {
        setFixedHeight(block->style_.headerHeight);
        setCursor(Qt::ArrowCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        const CodeBlockStyle& s = block_->style_;
        p.setFont(s.labelFont);
        p.setPen(t.muted.in(a));
        const int pad = int(s.pad);
        p.drawText(rect().adjusted(pad, 0, -pad, 0), Qt::AlignVCenter | Qt::AlignLeft, label_);
        const bool copied = block_->copied();
        const QString title = copied ? QStringLiteral("Copied") : QStringLiteral("Copy");
        const QColor colour = copied ? t.success.in(a) : t.muted.in(a);
        p.setFont(s.copyFont);
        // The title is measured so that its right edge stays at the pad while its left edge moves
        // with the wording. In a header 400 wide with a pad of 12, a title 30 wide starts at 358
        // and, with the default offset of 15, its symbol at 343.
        const double w = QFontMetricsF(s.copyFont).horizontalAdvance(title);
        const QRectF textRect(width() - s.pad - w, 0, w, height());
        p.drawText(textRect, Qt::AlignVCenter | Qt::AlignLeft, title);
        Symbols::draw(p, QRectF(textRect.left() - s.copySymbolOffset, (height() - s.copySymbolBox) / 2.0, s.copySymbolBox, s.copySymbolBox),
                      copied ? "checkmark" : "doc.on.doc", s.copySymbolSize, Weight::medium, colour);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // The hit area is a strip at the right end, wider than the drawn title: with the default
        // 90 in a header 400 wide, a release beyond x = 310 copies.
        if (e->button() == Qt::LeftButton && e->position().x() > width() - block_->style_.copyHitWidth) block_->copy();
    }

private:
    QString label_;
    CodeBlock* block_;
};

namespace {

// The "Show all N lines" row of a folded block.
class ExpandRow final : public QWidget {
public:
    ExpandRow(int64_t lines, std::function<void()> action, const CodeBlockStyle& style, QWidget* parent)
        : QWidget(parent), text_(QStringLiteral("Show all %1 lines").arg(lines)), action_(std::move(action)),
          font_(style.expandFont), symbolSize_(style.expandSymbolSize), indent_(style.expandIndent) {
        // Rounded up, because a fixed height is a whole number of pixels and rounding down could
        // clip the text.
        setFixedHeight(int(std::ceil(QFontMetricsF(font_).height() + 2 * style.expandPadY)));
        setCursor(Qt::PointingHandCursor);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        p.setFont(font_);
        p.setPen(t.accent.in(a));
        // The width includes the indent, so chevron and text are centred as one group. In a row
        // 400 wide, text of 104 with an indent of 16 gives a box 120 wide from x = 140, with the
        // text starting at 156.
        const double w = QFontMetricsF(font_).horizontalAdvance(text_) + indent_;
        const QRectF box((width() - w) / 2, 0, w, height());
        Symbols::draw(p, QRectF(box.left(), (height() - symbolSize_) / 2.0, symbolSize_, symbolSize_), "chevron.down",
                      symbolSize_, Weight::medium, t.accent.in(a));
        p.drawText(box.adjusted(indent_, 0, 0, 0), Qt::AlignVCenter | Qt::AlignLeft, text_);
    }
    void mouseReleaseEvent(QMouseEvent* e) override {
        // A release after dragging off the row does nothing. The action schedules this row's own
        // deletion, so nothing here may depend on the row remaining in use afterwards.
        if (e->button() == Qt::LeftButton && rect().contains(e->position().toPoint())) action_();
    }

private:
    QString text_;
    std::function<void()> action_;
    QFont font_;
    double symbolSize_;
    double indent_;
};

}  // namespace

// A budget of 200 gives 12 lines (12.5 rounded down); a budget of 100 would give 6 and is raised
// to 8.
int64_t CodeBlock::previewLines(double maxHeight) { return std::max<int64_t>(8, int64_t(std::floor(maxHeight / 16))); }

CodeBlock::CodeBlock(std::string code, std::optional<QString> language, std::optional<QString> highlight,
                     std::optional<double> maxHeight, QWidget* parent, CodeBlockStyle style)
    : QWidget(parent), code_(std::move(code)), language_(std::move(language)), highlight_(std::move(highlight)),
      maxHeight_(maxHeight), style_(std::move(style)) {
    layout_ = new QVBoxLayout(this);
    layout_->setContentsMargins(0, 0, 0, 0);
    layout_->setSpacing(0);
    header_ = new CodeHeader(label(), this);
    layout_->addWidget(header_);
    fill();
}

QString CodeBlock::label() const { return language_ ? language_->toLower() : QStringLiteral("code"); }

QString CodeBlock::shownText() const { return text_ ? text_->styled().text : QString(); }

// The static empty text gives the returned reference something lasting to point to when there is
// no label. While the block is folded, this is the preview's text, not the whole code.
const StyledText& CodeBlock::shownStyled() const {
    static const StyledText none;
    return text_ ? text_->styled() : none;
}

// Runs again on expanding, so it resets the fold state and replaces everything below the header.
// The header was added to the layout first and is never removed, so appending keeps the order
// header, text, expand row.
void CodeBlock::fill() {
    const ludrel::CodeShape::Info info = ludrel::CodeShape::of(code_);
    std::string_view shown = code_;
    folded_ = false;
    if (!expanded_ && maxHeight_) {
        const int64_t preview = previewLines(*maxHeight_);
        // With a preview of 12 lines, a text of 16 is shown whole and one of 17 is folded. Without
        // a height budget this is never reached.
        if (info.lines > preview + 4) {
            shown = ludrel::CodeShape::prefix(code_, preview);
            folded_ = true;
        }
    }
    // Judged on the whole code, so a long line hidden by the fold already makes the preview
    // scroll, and expanding doesn't switch between wrapping and scrolling.
    scrolls_ = info.longestLine >= 111;

    // Deletion is deferred because expanding starts inside the expand row's own mouse handler;
    // deleting the row at once would destroy the object and the callback still running.
    if (text_) text_->deleteLater();
    if (scroller_) scroller_->deleteLater();
    if (expandRow_) expandRow_->deleteLater();
    text_ = nullptr;
    scroller_ = nullptr;
    expandRow_ = nullptr;

    // The size is passed explicitly because a view of the preview need not end at a terminator.
    const QString text = QString::fromUtf8(shown.data(), qsizetype(shown.size()));
    // Created without a parent; the scroll area or the block adopts it below.
    text_ = new MarkdownLabel();
    const int pad = int(style_.pad);
    text_->setContentsMargins(pad, pad, pad, pad);
    text_->setFont(Fonts::mono(style_.codeSize));
    MarkdownCache& cache = MarkdownCache::shared();
    const AgentTheme& theme = themeOf(this);
    const auto plain = [&] {
        TextStyle base;
        base.face = TextStyle::Face::mono;
        base.size = style_.codeSize;
        base.foreground = Tone::text;
        StyledText out = StyledText::plain(text, base);
        if (highlight_ && !highlight_->isEmpty()) InlineMD::mark(out, *highlight_);
        return out;
    };
    // Cached colours are used whatever the length, so only a long text not yet in the cache goes
    // through the plain stage.
    if (std::optional<StyledText> ready = cache.cachedCode(text, theme, highlight_)) {
        text_->setStyled(*ready);
    } else if (text.size() < MarkdownCache::backgroundLength) {
        text_->setStyled(cache.code(text, theme, highlight_));
    } else {
        // Plain (marks included) now, colours once a worker has made them.
        text_->setStyled(plain());
        // The label may be destroyed before the worker finishes, for example when the block is
        // expanded; the guarded pointer then turns null and the result is dropped.
        QPointer<MarkdownLabel> label(text_);
        cache.codeLater(text, theme, highlight_, text_, [label](const StyledText& coloured) {
            if (label) label->setStyled(coloured);
        });
    }
    if (scrolls_) {
        // Without wrapping, and with the scroll area not resizing its widget, the label keeps the
        // width of its longest line, which is what gives the scroll area something to scroll.
        text_->setWordWrap(false);
        scroller_ = new QScrollArea(this);
        scroller_->setFrameShape(QFrame::NoFrame);
        scroller_->setWidget(text_);
        text_->setAutoFillBackground(false);  // setWidget turns it on: the block's own fill shows through
        scroller_->setWidgetResizable(false);
        scroller_->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
        scroller_->setHorizontalScrollBarPolicy(Qt::ScrollBarAsNeeded);
        installThemedScroller(scroller_);
        scroller_->viewport()->setAutoFillBackground(false);
        text_->adjustSize();
        // The vertical bar is off, so the height has to hold all the text, plus room for the
        // horizontal bar below it.
        scroller_->setFixedHeight(text_->sizeHint().height() + scroller_->horizontalScrollBar()->sizeHint().height());
        layout_->addWidget(scroller_);
    } else {
        text_->setParent(this);
        text_->setWordWrap(true);
        layout_->addWidget(text_);
    }
    if (folded_) {
        // The count is that of the whole code, not of the hidden lines.
        expandRow_ = new ExpandRow(info.lines, [this] { expand(); }, style_, this);
        layout_->addWidget(expandRow_);
    }
    keepFixedHeight(this);
    updateGeometry();
}

void CodeBlock::expand() {
    if (expanded_) return;
    // Set before refilling, since `fill` reads it to skip the fold. Nothing sets it back, so a
    // block stays expanded.
    expanded_ = true;
    fill();
}

void CodeBlock::copy() {
    QApplication::clipboard()->setText(QString::fromStdString(code_));
    copied_ = true;
    // The header looks up the copied state only when painting, so the changed flag shows only
    // after a repaint.
    header_->update();
    // Each copy's reset runs 1.2 s after it; an earlier one is not cancelled by a later copy.
    QPointer<CodeBlock> self(this);
    QTimer::singleShot(1200, this, [self] {
        if (!self) return;
        self->copied_ = false;
        self->header_->update();
    });
}

int CodeBlock::heightForWidth(int width) const { return layoutHeight(layout_, width); }

void CodeBlock::paintEvent(QPaintEvent*) {
    QPainter p(this);
    p.setRenderHint(QPainter::Antialiasing);
    const AgentTheme& t = themeOf(this);
    const Appearance a = appearanceOf(this);
    // The footer band runs from the top of the expand row to the bottom of the block: a row at y =
    // 272 in a block 300 high gives 28. Without a row it is 0.
    const CodeBlockStyle& s = style_;
    // The header's and the expand row's bands are painted here, clipped to the rounded corners.
    CardFrame::paint(p, QRectF(rect()),
                     {.radius = s.radius,
                      .fill = t.inset.in(a),
                      .border = t.border.in(a),
                      .borderWidth = s.borderWidth,
                      .headerHeight = double(header_->height()),
                      .headerFill = Paint::alpha(t.border.in(a), s.headerBand),
                      .footerHeight = expandRow_ ? double(height() - expandRow_->y()) : 0.0,
                      .footerFill = Paint::alpha(t.border.in(a), s.footerBand)});
}

}  // namespace corvane
