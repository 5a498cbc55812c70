/*
 * Each lookup hashes its inputs into a key and hands the memo a closure that does the parsing,
 * colouring or rendering if the key has no entry. Block lists depend on the text alone, styled
 * results also on theme and search term. Background colouring takes the same path on a worker, so
 * its result is cached even when the receiver has gone.
 */
#include "Corvane/Views/Markdown/MarkdownCache.h"

#include <QMetaObject>
#include <QThreadPool>
#include <cstring>

#include "CorvaneTheme/AgentTheme.h"
#include "CorvaneTheme/WorkerPool.h"
#include "Corvane/Views/Markdown/InlineMD.h"
#include "Corvane/Views/Markdown/SyntaxHighlighter.h"

namespace corvane {
namespace {

// A view of the string's own UTF-16 storage, two bytes per unit, valid only while the string lives
// unchanged.
std::string_view bytesOf(const QString& s) {
    return {reinterpret_cast<const char*>(s.constData()), std::size_t(s.size()) * sizeof(QChar)};
}

// The 1 or 0 mixed in before the term gives an empty term a different key from no term.
ludrel::MemoKey keyOf(const QString& text, const AgentTheme& theme, const std::optional<QString>& highlight) {
    ludrel::MemoKey key = ludrel::MemoKey::of(bytesOf(text)).with(theme.id);
    return highlight ? key.with(uint64_t(1)).with(bytesOf(*highlight)) : key.with(uint64_t(0));
}

}  // namespace

MarkdownCache& MarkdownCache::shared() {
    static MarkdownCache cache;
    return cache;
}

std::vector<ludrel::MDBlock> MarkdownCache::blocks(std::string_view text) {
    return blocks_.get(ludrel::MemoKey::of(text), [&] { return ludrel::MarkdownParser::parse(text); });
}

StyledText MarkdownCache::code(const QString& code, const AgentTheme& theme, const std::optional<QString>& highlight) {
    return code_.get(keyOf(code, theme, highlight), [&] { return SyntaxHighlighter::highlight(code, highlight); });
}

std::optional<StyledText> MarkdownCache::cachedCode(const QString& code, const AgentTheme& theme,
                                                    const std::optional<QString>& highlight) const {
    return code_.find(keyOf(code, theme, highlight));
}

void MarkdownCache::codeLater(const QString& code, const AgentTheme& theme, const std::optional<QString>& highlight,
                              QObject* receiver, std::function<void(const StyledText&)> done) {
    // The task may outlive the caller's arguments, so it copies the strings and watches the
    // receiver through a QPointer.
    QPointer<QObject> target(receiver);
    const AgentTheme* themeRef = &theme;  // themes live for the whole process
    workerPool().start([this, code, themeRef, highlight, target, done = std::move(done)] {
        StyledText result = this->code(code, *themeRef, highlight);
        if (!target) return;
        QMetaObject::invokeMethod(
            target.data(),
            [target, done, result] {
                if (target) done(result);
            },
            Qt::QueuedConnection);
    });
}

StyledText MarkdownCache::inlineText(const QString& text, const AgentTheme& theme,
                                     const std::optional<QString>& highlight, double size) {
    const double z = size == 0 ? 0.0 : size;  // negative zero keys as zero
    uint64_t bits;
    // The size's exact bits join the key, so the same text at 13 and 13.5 has two entries.
    std::memcpy(&bits, &z, sizeof bits);
    return inlines_.get(keyOf(text, theme, highlight).with(bits), [&] { return InlineMD::render(text, size, highlight); });
}

}  // namespace corvane
