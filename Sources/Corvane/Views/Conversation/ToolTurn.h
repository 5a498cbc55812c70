#pragma once
// A tool call with its result as a foldable card: folded, one header line (an icon chosen from the
// tool's name, its summary or name, a status mark, a chevron); open, the input and the output as code
// blocks. A card built while the search term occurs in its input or output opens by itself.

#include <QFont>
#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"
#include "CorvaneTheme/Fonts.h"
#include "CorvaneTheme/Metrics.h"

class QVBoxLayout;

namespace corvane {

// The sizes of a tool card; the card's fill, outline and the success mark are theme colours at these
// shares.
struct ToolTurnStyle {
    QFont titleFont = Fonts::mono(Metrics::Type::subheadline);
    double headerPadY = 7;  // above and below the title
    double padX = 10;  // the header's ends and the open section's sides and bottom
    double gap = Metrics::Space::m;
    double iconSize = 10.5;
    double iconWidth = 14;
    double statusSize = Metrics::Icon::small;
    double chevronSize = 9;
    double radius = Metrics::Radius::chip;
    double borderWidth = 0.6;
    double fill = 0.75;
    double failedFill = 0.1;
    double border = 0.7;
    double successInk = 0.8;
    double inputMaxHeight = 280;  // the height budgets the input's and the output's code blocks fold to
    double outputMaxHeight = 320;
};

class ToolTurn final : public QWidget {
    Q_OBJECT
public:
    ToolTurn(std::optional<ludrel::TranscriptItem> call, std::optional<ludrel::TranscriptItem> result,
             std::optional<QString> highlight, QWidget* parent = nullptr, ToolTurnStyle style = {});

    // The symbol for a tool name, by the first keyword group its lower-cased name contains.
    static std::string icon(const std::optional<std::string>& toolName);
    static QString title(const std::optional<ludrel::TranscriptItem>& call);

    bool isOpen() const { return open_; }
    void setOpen(bool open);
    bool failed() const { return result_ && result_->isError; }
    std::string statusSymbol() const;

Q_SIGNALS:
    void openChanged(bool open);

private:
    std::optional<ludrel::TranscriptItem> call_;
    std::optional<ludrel::TranscriptItem> result_;
    std::optional<QString> highlight_;
    ToolTurnStyle style_;
    bool open_ = false;
    QVBoxLayout* layout_;
    QWidget* section_ = nullptr;

    friend class ToolHeader;
    friend class ToolCard;
};

}  // namespace corvane
