/*
 * Turns one parsed Markdown block into a small tree of child widgets, built once in the
 * constructor by a switch on the block's kind. Running text goes through one helper that puts
 * cached styled text into a MarkdownLabel, while bars, list markers and the table frame paint
 * themselves and look up theme and appearance at each paint. List markers are worked out for the
 * whole list before its rows are built, since a number depends on the items before it. After that
 * the view only answers height queries from its layout; new content needs a new view.
 */
#include "Corvane/Views/Markdown/MarkdownBlockView.h"

#include <QGridLayout>
#include <QHBoxLayout>
#include <QLabel>
#include <QPainter>
#include <QPainterPath>
#include <QScrollArea>
#include <QVBoxLayout>

#include "CorvaneTheme/AgentTheme.h"
#include "Corvane/Views/Components/CardFrame.h"
#include "Corvane/Views/Components/LayoutHeight.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "CorvaneTheme/Symbols.h"
#include "Corvane/Views/Components/Paint.h"
#include "Corvane/Views/Markdown/CodeBlock.h"
#include "Corvane/Views/Markdown/MarkdownCache.h"
#include "Corvane/Views/Markdown/MarkdownLabel.h"
#include "Corvane/Views/Components/ThemedScroller.h"

namespace corvane {
namespace {

using ludrel::MDBlock;

// Past these, a table shows its first rows and columns only: a reply with a 10,000-column table
// must not build 10,000 labels per row.
constexpr std::size_t maxTableColumns = 64;
constexpr std::size_t maxTableRows = 500;
// Nesting beyond this is drawn at this depth (a 1,000-deep list would otherwise start off screen).
constexpr int maxIndent = 12;

// `size` is part of the cache key and the base from which code spans and strong runs are sized;
// `font` is the label's own font, so it carries the weight, italics or heading size.
MarkdownLabel* inlineLabel(const std::string& text, const std::optional<QString>& highlight, double size,
                           const QFont& font, Tone tone, QWidget* parent) {
    auto* label = new MarkdownLabel(parent);
    label->setFont(font);
    label->setBaseTone(tone);
    // Font and tone go in before the text: setStyled renders at once with the tone it finds, and a
    // tone set later would force a second render at the next paint.
    label->setStyled(MarkdownCache::shared().inlineText(QString::fromStdString(text), themeOf(parent), highlight, size));
    return label;
}

// A painted bar: the quote's accent bar or the rule's line.
class Bar final : public QWidget {
public:
    Bar(bool quote, const MarkdownBlockStyle& style, QWidget* parent)
        : QWidget(parent), quote_(quote), radius_(style.quoteBarRadius), share_(style.quoteBar) {
        // Only one dimension is fixed: a quote's bar keeps its width and stretches to the height
        // of the text beside it, a rule keeps its height and stretches across the column.
        if (quote) setFixedWidth(style.quoteBarWidth);
        else setFixedHeight(style.ruleWidth);
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        if (quote_) {
            p.fillPath(Paint::rounded(QRectF(rect()), radius_), Paint::alpha(t.accent.in(a), share_));
        } else {
            p.fillRect(rect(), t.border.in(a));
        }
    }

private:
    bool quote_;
    double radius_;
    double share_;
};

// A task box or a list number/bullet.
class Marker final : public QWidget {
public:
    // A `checked` that holds a value selects the task box, even when that value is false; `text`
    // is then neither measured nor drawn.
    Marker(QString text, std::optional<bool> checked, bool ordered, double size, double boxPad, QWidget* parent)
        : QWidget(parent), text_(std::move(text)), checked_(checked), ordered_(ordered), size_(size) {
        QFontMetricsF fm(Fonts::font(size));
        // The spare unit and the rounding up keep the last glyph from being cut: an advance of
        // 10.3 gives 11.3, so 12 pixels.
        const double w = checked_ ? size + boxPad : fm.horizontalAdvance(text_) + 1;
        setFixedSize(int(std::ceil(w)), int(std::ceil(fm.height())));
    }

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        if (checked_) {
            const QColor c = *checked_ ? t.success.in(a) : t.muted.in(a);
            // The box is a square of the text size, centred in the line height: size 14 in a
            // height of 19 starts at y = 2.5. It begins at x = 0, so the box padding lies to its
            // right.
            Symbols::draw(p, QRectF(0, (height() - size_) / 2, size_, size_), *checked_ ? "checkmark.square.fill" : "square",
                          size_, Weight::regular, c);
            return;
        }
        QFont f = Fonts::font(size_);
        if (ordered_) f.setStyleHint(QFont::Monospace);
        p.setFont(f);
        p.setPen(ordered_ ? t.muted.in(a) : t.accent.in(a));
        p.drawText(rect(), Qt::AlignLeft | Qt::AlignTop, text_);
    }

private:
    QString text_;
    std::optional<bool> checked_;
    bool ordered_;
    double size_;
};

// A table grid: header row on inset, odd body rows striped, a rounded border over all.
class TableGrid final : public QWidget {
public:
    TableGrid(const MarkdownBlockStyle& style, QWidget* parent)
        : QWidget(parent), radius_(style.tableRadius), borderWidth_(style.tableBorderWidth), stripe_(style.tableStripe) {}
    // Null until tableView has created the layout, which is why painting checks it.
    QGridLayout* grid = nullptr;
    // The header plus the body rows shown. While it is 0, the header height passed to the frame is
    // 0 too.
    int rowCount = 0;

protected:
    void paintEvent(QPaintEvent*) override {
        QPainter p(this);
        p.setRenderHint(QPainter::Antialiasing);
        const AgentTheme& t = themeOf(this);
        const Appearance a = appearanceOf(this);
        // QRect::bottom() is the last pixel row inside, hence the + 1 below: a header cell 28 high
        // from y = 0 has its bottom at 27 and gives a header height of 28.
        const QRect head = grid && rowCount > 0 ? grid->cellRect(0, 0) : QRect();
        CardFrame::paint(p, QRectF(rect()),
                         {.radius = radius_,
                          .border = t.border.in(a),
                          .borderWidth = borderWidth_,
                          .headerHeight = head.isValid() ? double(head.bottom() + 1) : 0.0,
                          .headerFill = t.inset.in(a)},
                         [&](QPainter& q) {
                             // Row 0 is the header and row 1 the first body row. With five body
                             // rows rowCount is 6, so rows 2 and 4 are filled: the second and
                             // fourth of the body.
                             for (int r = 2; r < rowCount && grid; r += 2) {
                                 const QRect cell = grid->cellRect(r, 0);
                                 // Only the top and height of the first column's cell are used;
                                 // the stripe runs the full width of the table, whatever the
                                 // number of cells in the row.
                                 if (cell.isValid())
                                     q.fillRect(QRectF(0, cell.top(), width(), cell.height()), Paint::alpha(t.inset.in(a), stripe_));
                             }
                         });
    }

private:
    double radius_;
    double borderWidth_;
    double stripe_;
};

// The table keeps its natural size in a scroll area of the same height, so a wide table overflows
// sideways instead of squeezing its columns. The grid must be filled before it is measured,
// because the fixed height comes from its size hint.
QWidget* tableView(const MDBlock& block, const std::optional<QString>& highlight, const MarkdownBlockStyle& s,
                   QWidget* parent) {
    auto* scroller = new QScrollArea(parent);
    scroller->setFrameShape(QFrame::NoFrame);
    scroller->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    scroller->setWidgetResizable(false);
    installThemedScroller(scroller);
    scroller->viewport()->setAutoFillBackground(false);
    auto* table = new TableGrid(s, scroller);
    auto* grid = new QGridLayout(table);
    grid->setSpacing(0);
    grid->setContentsMargins(0, 0, 0, 0);
    table->grid = grid;
    // The column cap applies row by row: a row of 100 cells shows 64, and a row shorter than the
    // others leaves its last grid cells empty.
    auto addRow = [&](const std::vector<std::string>& cells, int row, bool header) {
        const std::size_t n = std::min(cells.size(), maxTableColumns);
        for (std::size_t c = 0; c < n; ++c) {
            MarkdownLabel* cell = inlineLabel(cells[c], highlight, s.tableTextSize,
                                              Fonts::font(s.tableTextSize, header ? Weight::semibold : Weight::regular), Tone::text, table);
            // Without word wrap MarkdownLabel falls back to QLabel's own size hint, so a cell's
            // height doesn't depend on its width. The fixed height of the scroll area relies on
            // that.
            cell->setWordWrap(false);
            const int padX = int(s.cellPadX);
            const int padY = int(header ? s.headerCellPadY : s.cellPadY);
            cell->setContentsMargins(padX, padY, padX, padY);
            // Header text can't be selected, but its links still answer the mouse.
            cell->setSelectable(!header);
            grid->addWidget(cell, row, int(c), Qt::AlignLeft | Qt::AlignVCenter);
        }
    };
    addRow(block.header, 0, true);
    const std::size_t rows = std::min(block.rows.size(), maxTableRows);
    // Body row r lands in grid row r + 1, below the header: 800 rows are cut to 500, fill grid
    // rows 1 to 500 and make rowCount 501.
    for (std::size_t r = 0; r < rows; ++r) addRow(block.rows[r], int(r) + 1, false);
    table->rowCount = int(rows) + 1;
    // The scroll area doesn't resize its widget here, so the table takes its size from its own
    // hint, once the rows are in.
    table->adjustSize();
    scroller->setWidget(table);
    table->setAutoFillBackground(false);  // setWidget turns it on: the reply's background shows through
    scroller->setFixedHeight(table->sizeHint().height());
    return scroller;
}

}  // namespace

// The clamp keeps the index inside the array: level 3 gives 15.5, level 0 gives 19 and level 9
// gives 13.5.
double MarkdownBlockView::headingSize(int level) {
    static constexpr double sizes[] = {19, 17, 15.5, 14.5, 14, 13.5};
    return sizes[std::clamp(level, 1, 6) - 1];
}

// Gives exactly one entry per item, in order, because the constructor pairs markers with items by
// index.
std::vector<QString> MarkdownBlockView::listMarkers(const MDBlock& list) {
    std::vector<QString> out;
    out.reserve(list.items.size());
    // A numbered list counts its numbered items, nested ones and task items included, from its start.
    // Numbers nested under a bullet count from 1 under that bullet: one count per depth, dropped when
    // an item less deep comes.
    int64_t next = list.start;
    // Example: bullet, two numbered items one level deeper, bullet, one numbered item deeper
    // again. The markers are •, 1., 2., •, 1., as the second bullet drops the count of depth 1.
    std::vector<std::pair<int, int64_t>> under;  // (depth, numbers so far), deepest last
    for (const ludrel::MDItem& item : list.items) {
        int64_t number = 0;
        if (list.ordered) {
            // A bullet inside a numbered list takes no number: with start 3, numbered, bullet,
            // numbered gives 3., •, 4.
            if (item.ordered) number = next++;
        } else {
            while (!under.empty() && under.back().first > item.indent) under.pop_back();
            if (item.ordered) {
                // Deeper counts are gone by now, so the last entry is this depth or a shallower
                // one. A bullet at the same depth doesn't end a count; the next number there goes
                // on from it.
                if (under.empty() || under.back().first != item.indent) under.emplace_back(item.indent, 0);
                number = ++under.back().second;
            }
        }
        // The empty entry keeps the indexes in step. A numbered task item has already used up its
        // number: if the second of three is a task, the others show 1. and 3.
        if (item.checked) out.emplace_back();
        else if (item.ordered) out.push_back(QString::number(number) + ".");
        else out.push_back(item.indent == 0 ? QStringLiteral("\u2022") : QStringLiteral("\u25E6"));
    }
    return out;
}

// `baseSize` sets the text of paragraphs, list items and quotes; a heading's font follows its
// level, and table text takes its size from the style.
MarkdownBlockView::MarkdownBlockView(const MDBlock& block, std::optional<QString> highlight, double baseSize,
                                     QWidget* parent, const MarkdownBlockStyle& s)
    : QWidget(parent), block_(block) {
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    layout->setSpacing(0);
    const AgentTheme& theme = themeOf(this);
    switch (block.kind) {
    case MDBlock::Kind::heading: {
        layout->addSpacing(int(block.level <= 2 ? s.headingSpace : s.subheadingSpace));
        layout->addWidget(inlineLabel(block.text, highlight, baseSize,
                                      Fonts::font(headingSize(block.level), Weight::semibold, theme.displayFont), Tone::text,
                                      this));
        break;
    }
    case MDBlock::Kind::paragraph:
        layout->addWidget(inlineLabel(block.text, highlight, baseSize, Fonts::font(baseSize), Tone::text, this));
        break;
    case MDBlock::Kind::code: {
        std::optional<QString> language;
        if (block.language) language = QString::fromStdString(*block.language);
        layout->addWidget(new CodeBlock(block.text, language, highlight, s.codeMaxHeight, this));
        break;
    }
    case MDBlock::Kind::list: {
        // The layout holds one row per item here, so its spacing becomes the gap between items.
        // Other kinds leave it at 0 and add space explicitly where they need it.
        layout->setSpacing(int(s.listSpacing));
        const std::vector<QString> markers = listMarkers(block);
        for (std::size_t i = 0; i < block.items.size(); ++i) {
            const ludrel::MDItem& item = block.items[i];
            auto* row = new QHBoxLayout();
            row->setSpacing(int(s.markerGap));
            // Only the drawing is capped. listMarkers works with the real depth, so items 13 and
            // 20 deep share a left edge but keep separate counts.
            row->setContentsMargins(std::min(item.indent, maxIndent) * int(s.indentStep), 0, 0, 0);
            row->addWidget(new Marker(markers[i], item.checked, item.ordered, baseSize, s.taskBoxPad, this), 0, Qt::AlignTop);
            // The stretch gives the text the width left over by the fixed-size marker, which stays
            // at the top beside the first line.
            row->addWidget(inlineLabel(item.text, highlight, baseSize, Fonts::font(baseSize), Tone::text, this), 1);
            layout->addLayout(row);
        }
        break;
    }
    case MDBlock::Kind::quote: {
        auto* row = new QHBoxLayout();
        row->setSpacing(int(s.quoteGap));
        row->addWidget(new Bar(true, s, this));
        QFont f = Fonts::font(baseSize);
        f.setItalic(true);
        row->addWidget(inlineLabel(block.text, highlight, baseSize, f, Tone::text2, this), 1);
        layout->addLayout(row);
        break;
    }
    case MDBlock::Kind::table: layout->addWidget(tableView(block, highlight, s, this)); break;
    case MDBlock::Kind::rule:
        layout->addSpacing(int(s.ruleSpace));
        layout->addWidget(new Bar(false, s, this));
        layout->addSpacing(int(s.ruleSpace));
        break;
    }
    keepFixedHeight(this);
}

// Wrapped text grows taller as the column narrows, so the height is worked out from the layout for
// the width asked about.
int MarkdownBlockView::heightForWidth(int width) const { return layoutHeight(layout(), width); }

}  // namespace corvane
