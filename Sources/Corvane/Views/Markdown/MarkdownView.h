#pragma once
// A Markdown text as a column of MarkdownBlockViews. The block list comes from the Markdown cache,
// so drawing a text again parses nothing.

#include <QWidget>
#include <optional>
#include <string>

class QVBoxLayout;

namespace corvane {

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
