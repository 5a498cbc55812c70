#pragma once
// A Markdown text as native, selectable blocks: headings, paragraphs, code blocks, lists with
// markers and task boxes, quotes, tables and rules, in the theme's colours. Block lists come from the
// Markdown cache and inline texts from its inline map, so drawing a text again parses and renders
// nothing. Links open under MarkdownLabel's rules.

#include <QWidget>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Util/MarkdownParser.h"

class QVBoxLayout;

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

class MarkdownView final : public QWidget {
    Q_OBJECT
public:
    MarkdownView(const std::string& text, std::optional<QString> highlight, double baseSize, QWidget* parent = nullptr);
    int blockCount() const { return count_; }

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

private:
    QVBoxLayout* layout_;
    int count_ = 0;
};

}  // namespace corvane
