/*
 * Turns a transcript's shell calls into plain command text and finds the result of each. Callers
 * test an item with isShellCall, read its command with commandText and ask a Results object, built
 * once over the same items, for the outcome. normalizeSpaces gives texts a common form for
 * comparison.
 */
#include "Ludrel/Summary/ShellCalls.h"

#include <nlohmann/json.hpp>

#include "Ludrel/Util/Text.h"

namespace ludrel::ShellCalls {

bool isShellCall(const TranscriptItem& item) {
    return item.kind == TranscriptItem::Kind::toolCall && item.toolSummary && item.toolSummary->starts_with("$ ");
}

namespace {

std::optional<std::string> commandOfJSON(std::string_view input) {
    const std::string_view t = TextClean::trim(input);
    if (!t.starts_with('{')) return std::nullopt;
    // Parsing without exceptions gives a discarded value on malformed input, which fails the
    // object test, so the caller falls back to the raw input.
    const nlohmann::json j = nlohmann::json::parse(t, nullptr, false);
    if (!j.is_object()) return std::nullopt;
    for (const char* key : {"command", "cmd", "commandLine", "script"}) {
        const auto it = j.find(key);
        if (it == j.end()) continue;
        if (it->is_string()) return it->get<std::string>();
        // Joins the words of an argument list: ["git", "push"] becomes "git push". An empty list
        // does not end the search; the next key is tried.
        if (it->is_array()) {
            std::string joined;
            for (const auto& e : *it) {
                if (!e.is_string()) continue;
                if (!joined.empty()) joined += ' ';
                joined += e.get<std::string>();
            }
            if (!joined.empty()) return joined;
        }
    }
    // Whole command lines run one after another, read as the shell reads them on one line.
    if (const auto it = j.find("commands"); it != j.end() && it->is_array()) {
        std::string joined;
        for (const auto& e : *it) {
            if (!e.is_string()) continue;
            const std::string_view t = TextClean::trim(e.get_ref<const std::string&>());
            if (t.empty()) continue;
            if (!joined.empty()) joined += "; ";
            joined += t;
        }
        if (!joined.empty()) return joined;
    }
    return std::nullopt;
}

}  // namespace

std::string commandText(const TranscriptItem& call) {
    if (call.toolInput) {
        // A JSON input is searched on the command it holds: its quotes and escapes would otherwise
        // hide a command at the start of the value or join lines that the shell sees apart.
        if (auto fromJSON = commandOfJSON(*call.toolInput)) return *fromJSON;
        return *call.toolInput;
    }
    if (call.toolSummary && call.toolSummary->size() >= 2) return call.toolSummary->substr(2);
    return {};
}

// Stores pointers into the items and copies none, so the vector must outlive this object and stay
// unchanged. A later result with the same id replaces the earlier one.
Results::Results(const std::vector<TranscriptItem>& items) {
    for (const auto& item : items) {
        if (item.kind == TranscriptItem::Kind::toolResult && item.toolCallID) byID_[*item.toolCallID] = &item;
    }
}

const TranscriptItem* Results::of(const TranscriptItem& call) const {
    if (!call.toolCallID || byID_.empty()) return nullptr;
    const auto it = byID_.find(*call.toolCallID);
    return it == byID_.end() ? nullptr : it->second;
}

std::string normalizeSpaces(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    std::size_t i = 0;
    bool pendingSpace = false;
    while (i < text.size()) {
        const auto sc = TextClean::scalarAt(text, i);
        if (sc.valid && TextClean::isWhiteSpace(sc.value)) {
            // A space is only noted here and written before the next visible character, so none
            // leads or trails: "  a \n b " becomes "a b". Bytes that do not decode are copied as
            // they are.
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out += ' ';
            pendingSpace = false;
            out.append(text.substr(i, sc.length));
        }
        i += sc.length;
    }
    return out;
}

}  // namespace ludrel::ShellCalls
