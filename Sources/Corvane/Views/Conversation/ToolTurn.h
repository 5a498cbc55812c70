#pragma once
// A tool call with its result as a foldable card: folded, one header line (an icon chosen from the
// tool's name, its summary or name, a status mark, a chevron); open, the input and the output as code
// blocks. A card built while the search term occurs in its input or output opens by itself.

#include <QWidget>
#include <optional>
#include <string>

#include "Ludrel/Model/Transcript.h"

class QVBoxLayout;

namespace corvane {

class ToolTurn final : public QWidget {
    Q_OBJECT
public:
    ToolTurn(std::optional<ludrel::TranscriptItem> call, std::optional<ludrel::TranscriptItem> result,
             std::optional<QString> highlight, QWidget* parent = nullptr);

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
    bool open_ = false;
    QVBoxLayout* layout_;
    QWidget* section_ = nullptr;

    friend class ToolHeader;
    friend class ToolCard;
};

}  // namespace corvane
