#pragma once
// Code or tool text in the conversation: a header with the language label and a copy button, the
// coloured text (selectable, search term marked), sideways scrolling when a line reaches 111
// characters, and folding of long texts to a preview with a button that shows the rest.
//
// Folding: with a height budget the preview holds max(8, budget / 16) lines, and the text is folded
// only when at least five more lines would stay hidden. Copy always copies the whole text. Long texts
// are coloured on a worker (shown plain meanwhile), so no text can stall a frame.

#include <QWidget>
#include <optional>
#include <string>

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class MarkdownLabel;
class CodeHeader;

class CodeBlock final : public QWidget {
    Q_OBJECT
public:
    CodeBlock(std::string code, std::optional<QString> language, std::optional<QString> highlight,
              std::optional<double> maxHeight, QWidget* parent = nullptr);

    static int64_t previewLines(double maxHeight);
    bool folded() const { return folded_; }
    bool scrollsSideways() const { return scrolls_; }
    bool copied() const { return copied_; }
    QString label() const;
    QString shownText() const;
    void expand();
    void copy();

    bool hasHeightForWidth() const override { return true; }
    int heightForWidth(int width) const override;

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fill();

    std::string code_;
    std::optional<QString> language_;
    std::optional<QString> highlight_;
    std::optional<double> maxHeight_;
    bool expanded_ = false;
    bool folded_ = false;
    bool scrolls_ = false;
    bool copied_ = false;
    QVBoxLayout* layout_ = nullptr;
    CodeHeader* header_ = nullptr;
    MarkdownLabel* text_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* expandRow_ = nullptr;
};

}  // namespace corvane
