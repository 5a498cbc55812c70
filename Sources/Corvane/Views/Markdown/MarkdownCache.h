#pragma once
// The process-wide memo of the viewer's text work: block lists of Markdown texts, coloured code and
// rendered inline texts. A conversation is drawn again on every scroll, live update and keystroke of
// find; this keeps each text parsed, coloured and rendered once.
//
// Keys: a 64-bit hash of the inputs plus the main text's length (MemoKey); the theme's id and the
// search term (absent and empty apart) are part of the keys of coloured code and inline texts. Each
// map is emptied whole when a new entry arrives while it holds more than its limit (block lists
// 4000, code 1500, inline texts 6000). Any thread; the work runs outside the lock (MemoCache).

#include <QObject>
#include <QPointer>
#include <QString>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/MarkdownParser.h"
#include "Ludrel/Util/MemoCache.h"
#include "Corvane/Views/Markdown/StyledText.h"

namespace corvane {

class AgentTheme;

class MarkdownCache final {
public:
    static constexpr std::size_t blockLimit = 4000;
    static constexpr std::size_t codeLimit = 1500;
    static constexpr std::size_t inlineLimit = 6000;
    // Code at least this long is coloured off the GUI thread by views (codeLater).
    static constexpr int backgroundLength = 2000;

    static MarkdownCache& shared();
    MarkdownCache() = default;

    std::vector<ludrel::MDBlock> blocks(std::string_view text);
    StyledText code(const QString& code, const AgentTheme& theme, const std::optional<QString>& highlight);
    // The coloured code when it is cached, without colouring it.
    std::optional<StyledText> cachedCode(const QString& code, const AgentTheme& theme,
                                         const std::optional<QString>& highlight) const;
    // Colours the code on a worker thread and hands the result to `done` on `receiver`'s thread,
    // unless the receiver is gone by then.
    void codeLater(const QString& code, const AgentTheme& theme, const std::optional<QString>& highlight,
                   QObject* receiver, std::function<void(const StyledText&)> done);
    StyledText inlineText(const QString& text, const AgentTheme& theme, const std::optional<QString>& highlight,
                          double size);

    std::size_t blockCount() const { return blocks_.size(); }
    std::size_t codeCount() const { return code_.size(); }
    std::size_t inlineCount() const { return inlines_.size(); }

private:
    ludrel::MemoCache<std::vector<ludrel::MDBlock>> blocks_{blockLimit};
    ludrel::MemoCache<StyledText> code_{codeLimit};
    ludrel::MemoCache<StyledText> inlines_{inlineLimit};
};

}  // namespace corvane
