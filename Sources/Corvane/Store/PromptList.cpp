/*
 * Picks a transcript's user items once, keeping pointers to them beside their lower-cased texts,
 * and answers each change of filter or order from those two lists. The pointers and the entries
 * handed out hold as long as the transcript's items stay in place; the static texts need no list.
 */
#include "Corvane/Store/PromptList.h"

namespace corvane {

PromptList::PromptList(const ludrel::Transcript& transcript) {
    for (const ludrel::TranscriptItem& item : transcript.items) {
        if (item.kind != ludrel::TranscriptItem::Kind::user) continue;
        prompts_.push_back(&item);
        // Pushed together with the pointer, so one index serves both lists.
        lowered_.push_back(QString::fromStdString(item.text).toLower());
    }
}

std::vector<PromptList::Entry> PromptList::shown(const QString& filter, bool newestFirst) const {
    const QString lowered = filter.toLower();
    std::vector<Entry> out;
    out.reserve(prompts_.size());
    const int n = int(prompts_.size());
    for (int k = 0; k < n; ++k) {
        // With three prompts and newest first, k = 0 gives i = 2: the last prompt comes first and
        // still carries number 3.
        const int i = newestFirst ? n - 1 - k : k;
        if (lowered.isEmpty() || lowered_[size_t(i)].contains(lowered)) out.push_back({i + 1, prompts_[size_t(i)]});
    }
    return out;
}

QString PromptList::copyAllText() const {
    QString out;
    for (size_t i = 0; i < prompts_.size(); ++i) {
        if (i) out += QStringLiteral("\n\n---\n\n");
        out += QString::fromStdString(prompts_[i]->text);
    }
    return out;
}

size_t PromptList::characters(const std::string& text) { return ludrel::TextClean::characterCount(text); }

std::string PromptList::displayText(const std::string& text, bool expanded) {
    // Exactly 700 characters show whole; 701 show the first 700 and the ellipsis.
    if (expanded || !isLong(text)) return text;
    return std::string(ludrel::TextClean::prefixCharacters(text, foldAt)) + "…";
}

QString PromptList::foldLabel(const std::string& text, bool expanded, const QLocale& locale) {
    if (expanded) return QStringLiteral("Show less");
    return QStringLiteral("Show all ") + locale.toString(qulonglong(characters(text))) + QStringLiteral(" characters");
}

QString PromptList::emptyMessage(const QString& filter) {
    if (filter.isEmpty()) return QStringLiteral("This session has no typed prompts.");
    return QStringLiteral("No prompt matches “") + filter + QStringLiteral("”.");
}

QString PromptList::copiedAllMessage(size_t count) {
    return QStringLiteral("Copied ") + QString::number(count) + QStringLiteral(" prompts");
}

}  // namespace corvane
