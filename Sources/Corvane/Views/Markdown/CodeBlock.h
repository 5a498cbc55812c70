#pragma once
// Code or tool text in the conversation: a header with the language label and a copy button, the
// coloured text (selectable, search term marked), sideways scrolling when a line reaches 111
// characters, and folding of long texts to a preview with a button that shows the rest.
//
// Folding: with a height budget the preview holds max(8, budget / 16) lines, and the text is folded
// only when at least five more lines would stay hidden. Copy always copies the whole text. Long texts
// are coloured on a worker (shown plain meanwhile), so no text can stall a frame. The label only names
// the text: every block is coloured by the same rules, whatever its language.

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"
#include "Corvane/Views/Markdown/StyledText.h"

class QLabel;
class QScrollArea;
class QVBoxLayout;

namespace corvane {

class MarkdownLabel;
class CodeHeader;

// The sizes of a code block; its fill, outline and bands are theme colours at these shares.
struct CodeBlockStyle {
    double codeSize = 12;
    double pad = Metrics::Space::l;  // around the text, and at the header's ends
    double radius = Metrics::Radius::row;
    double borderWidth = 0.5;
    double headerBand = 0.35;  // shares of the outline colour filling the header and the expand row
    double footerBand = 0.2;
    int headerHeight = 28;
    QFont labelFont = Fonts::mono(Metrics::Type::caption, Weight::semibold);
    QFont copyFont = Fonts::font(Metrics::Type::caption, Weight::medium);
    double copySymbolBox = Metrics::Icon::small;
    double copySymbolSize = 10.5;
    double copySymbolOffset = 15;  // from the symbol's left edge to the copy button's title
    double copyHitWidth = 90;      // at the header's right end
    QFont expandFont = Fonts::font(Metrics::Type::footnote, Weight::medium);
    double expandPadY = 6;
    double expandSymbolSize = Metrics::Icon::small;
    double expandIndent = 16;  // from the chevron's left edge to the expand row's text
};

class CodeBlock final : public QWidget {
    Q_OBJECT
public:
    CodeBlock(std::string code, std::optional<QString> language, std::optional<QString> highlight,
              std::optional<double> maxHeight, QWidget* parent = nullptr, CodeBlockStyle style = {});

    static int64_t previewLines(double maxHeight);
    bool folded() const { return folded_; }
    bool scrollsSideways() const { return scrolls_; }
    bool copied() const { return copied_; }
    QString label() const;
    QString shownText() const;
    const StyledText& shownStyled() const;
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
    CodeBlockStyle style_;
    bool expanded_ = false;
    bool folded_ = false;
    bool scrolls_ = false;
    bool copied_ = false;
    QVBoxLayout* layout_ = nullptr;
    CodeHeader* header_ = nullptr;
    MarkdownLabel* text_ = nullptr;
    QScrollArea* scroller_ = nullptr;
    QWidget* expandRow_ = nullptr;

    friend class CodeHeader;
};

}  // namespace corvane
