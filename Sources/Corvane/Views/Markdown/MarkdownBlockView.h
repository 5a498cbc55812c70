#pragma once
// One Markdown block as native, selectable widgets: a heading, paragraph, code block, list with
// markers and task boxes, quote, table or rule, in the theme's colours. Inline texts come from the
// Markdown cache's inline map, so drawing a block again renders nothing. Links open under
// MarkdownLabel's rules.

#include <QWidget>
#include <optional>
#include <vector>

#include "Ludrel/Util/MarkdownParser.h"
#include "CorvaneTheme/Metrics.h"

namespace corvane {

// The sizes of a Markdown block beyond its text size; the quote's bar, the rule and the table are
// theme colours at these shares.
struct MarkdownBlockStyle {
    double headingSpace = Metrics::Space::xs;  // above headings of levels 1 and 2
    double subheadingSpace = Metrics::Space::hairline;  // above the others
    double codeMaxHeight = 460;  // the height budget a code block folds to
    double listSpacing = Metrics::Space::xs;  // between items
    double markerGap = 7;
    double indentStep = Metrics::Space::xl;  // per level of nesting
    double taskBoxPad = 2;  // added to the task box's width
    double quoteGap = 10;
    int quoteBarWidth = 3;
    double quoteBarRadius = 2;
    double quoteBar = 0.6;
    double ruleSpace = Metrics::Space::xs;  // above and below a rule
    int ruleWidth = 1;
    double tableTextSize = Metrics::Type::label;
    double tableRadius = Metrics::Radius::button;
    double tableBorderWidth = 0.5;
    double tableStripe = 0.45;  // the share of the inset colour on odd body rows
    double cellPadX = 10;
    double headerCellPadY = 6;
    double cellPadY = 5;
};

class MarkdownBlockView final : public QWidget {
    Q_OBJECT
public:
    MarkdownBlockView(const ludrel::MDBlock& block, std::optional<QString> highlight, double baseSize,
                      QWidget* parent = nullptr, const MarkdownBlockStyle& style = {});

    static double headingSize(int level);
    // The marker of each list item ("3.", "•", "◦"; empty for a task item, which shows its box): a
    // number for an item written with one, else a bullet, whatever the list's first item was.
    static std::vector<QString> listMarkers(const ludrel::MDBlock& list);

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    ludrel::MDBlock block_;
};

}  // namespace corvane
