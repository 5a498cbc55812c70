#pragma once
// One Markdown block as native, selectable widgets: a heading, paragraph, code block, list with
// markers and task boxes, quote, table or rule, in the theme's colours. Inline texts come from the
// Markdown cache's inline map, so drawing a block again renders nothing. Links open under
// MarkdownLabel's rules.

#include <QWidget>
#include <optional>
#include <vector>

#include "Ludrel/Util/MarkdownParser.h"

namespace corvane {

class MarkdownBlockView final : public QWidget {
    Q_OBJECT
public:
    MarkdownBlockView(const ludrel::MDBlock& block, std::optional<QString> highlight, double baseSize,
                      QWidget* parent = nullptr);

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
