// The files a Claude Code session read, wrote and edited, and the pages it published, from the tool
// calls recorded in its log.

#include <algorithm>
#include <cctype>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Model/HostedArtifact.h"
#include "Ludrel/Providers/Claude/ClaudeBuilder.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONL.h"

namespace ludrel {

namespace {

// White space other than line breaks, at both ends.
std::string_view trimBlanks(std::string_view s) {
    const auto blank = [](char c) { return c == ' ' || c == '\t' || c == '\v' || c == '\f'; };
    while (!s.empty() && blank(s.front())) s.remove_prefix(1);
    while (!s.empty() && blank(s.back())) s.remove_suffix(1);
    return s;
}

// Feeds one log, in order, into two collectors: file tools called by the assistant go to `files`,
// published pages to `pages`. A page needs both halves, the call from an assistant record and its
// result from a later user record, joined by the call's id, so records must arrive in log order.
struct Collect {
    ArtifactCollector files;
    HostedArtifactCollector pages;

    void record(const JSONObject& r) {
        auto type = r.strView("type");
        if (!type || (*type != "assistant" && *type != "user")) return;
        const JSONObject* message = r.dict("message");
        if (!message) return;
        std::optional<double> at;
        // The record's time stands for all its blocks; without a timestamp it stays empty and the
        // block is still recorded.
        if (auto ts = r.strView("timestamp")) at = DateParse::iso(*ts);
        if (*type == "assistant") {
            for (const JSONObject* block : message->dicts("content")) {
                if (block->strView("type") != std::string_view("tool_use")) continue;
                auto name = block->strView("name");
                const JSONObject* input = block->dict("input");
                if (name && input) call(*name, block->strView("id"), *input, at);
            }
        } else {
            const JSONObject* toolUseResult = r.dict("toolUseResult");
            for (const JSONObject* block : message->dicts("content")) {
                if (block->strView("type") != std::string_view("tool_result")) continue;
                auto id = block->strView("tool_use_id");
                if (!id) continue;
                // `toolUseResult` sits on the record, not on the block, so several results in one
                // record are all handed the same object. A missing `is_error` counts as success.
                pages.result(*id, block->bool_("is_error").value_or(false), toolUseResult, at);
            }
        }
    }

    void call(std::string_view name, std::optional<std::string_view> id, const JSONObject& input,
              std::optional<double> at) {
        if (name == "Artifact") {
            // Without an id no result could be matched to the call, so it is dropped.
            if (id) pages.call(*id, input);
            return;
        }
        // Notebook tools name their file in `notebook_path`; `file_path` wins when both are
        // present. A call whose path is missing or blank is ignored, whatever the tool.
        std::optional<std::string_view> raw = input.strView("file_path");
        if (!raw) raw = input.strView("notebook_path");
        const std::string_view path = trimBlanks(raw.value_or(""));
        if (path.empty()) return;
        if (ClaudeBuilder::readTools().count(name)) {
            files.read(path);
        } else if (name == "Write") {
            files.write(path, input.strView("content"), at, std::nullopt);
        } else if (name == "Edit") {
            files.edit(path, {{input.str("old_string").value_or(""), input.str("new_string").value_or("")}}, at);
        } else if (name == "MultiEdit") {
            std::vector<EditPair> hunks;
            for (const JSONObject* edit : input.dicts("edits"))
                hunks.emplace_back(edit->str("old_string").value_or(""), edit->str("new_string").value_or(""));
            files.edit(path, hunks, at);
        } else if (name == "NotebookEdit") {
            // A notebook edit becomes one old/new pair. With `new_source` "x = 1", mode "insert"
            // gives ("", "x = 1"), while "delete" without an `old_string` gives ("x = 1", ""), so
            // the text shows as removed and not as added. Other modes keep both sides. The mode is
            // lower-cased first, so "Delete" works too.
            std::string mode = input.str("edit_mode").value_or("");
            std::transform(mode.begin(), mode.end(), mode.begin(), [](unsigned char c) { return std::tolower(c); });
            std::string oldSide = input.str("old_string").value_or("");
            std::string newSide;
            if (auto s = input.str("new_string")) newSide = *s;
            else newSide = input.str("new_source").value_or("");
            if (mode == "delete") {
                if (oldSide.empty()) oldSide = newSide;
                newSide.clear();
            } else if (mode == "insert") {
                oldSide.clear();
            }
            files.edit(path, {{oldSide, newSide}}, at);
        }
    }
};

}  // namespace

ArtifactReport ClaudeProvider::artifacts(const SessionSummary& session, const ProviderContext&) const {
    Collect collect;
    JSONL::ReadResult read = JSONL::forEachLine(session.storage.path, 0, [&](std::string_view line) {
        if (auto record = JSONL::object(line)) collect.record(*record);
        return true;
    });
    // The read hands back an unfinished last line apart from the ones given to the callback. It is
    // recorded last, which keeps log order, and skipped if it does not parse as an object.
    if (read.trailing) {
        if (auto record = JSONL::object(*read.trailing)) collect.record(*record);
    }
    ArtifactReport report = collect.files.build(true);
    report.hosted = collect.pages.build(true);
    return report;
}

}  // namespace ludrel
