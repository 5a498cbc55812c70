// Fuzzes the Cline-family readers on arbitrary bytes, split at 0xFF bytes into three parts: a task's
// UI message log, a second log read both as the task's API history and as a command-line session's
// message log, and a text read as settings (JSONC) and as an edit body. Each goes through the
// format layer (messages, requests, tool operations, edit bodies), the task summary builder, the
// renderers and the command-line transcript. Traps when a session counts more tokens than its log
// holds, when a transcript's item ids are not their positions, or when stripping comments from
// JSON that has none changes it.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "Ludrel/Providers/Cline/ClineFormat.h"
#include "Ludrel/Providers/Cline/ClineRender.h"
#include "Ludrel/Providers/Cline/ClineSDK.h"
#include "Ludrel/Providers/Cline/ClineTasks.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/JSONC.h"

using namespace ludrel;

namespace {

void checkIDs(const Transcript& t) {
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
}

std::string_view part(std::string_view bytes, size_t n) {
    for (size_t i = 0; i < n; ++i) {
        const size_t cut = bytes.find('\xff');
        if (cut == std::string_view::npos) return {};
        bytes.remove_prefix(cut + 1);
    }
    return bytes.substr(0, bytes.find('\xff'));
}

void uiLog(std::string_view text, const ClineTasks::Ref& ref) {
    const std::optional<JSONValue> doc = JSONText::parse(text);
    if (!doc || !doc->array()) return;
    const std::vector<ClineFormat::Message> messages = ClineFormat::messages(*doc->array());
    (void)ClineFormat::requests(messages);
    for (const ClineFormat::Message& m : messages) {
        if (std::optional<JSONObject> payload = JSONText::parseObject(m.text)) {
            std::vector<TesselFileOp> ops = ClineFormat::ops(*payload);
            ClineFormat::apply(ops, std::string("/w"), TesselDetail::full);
        }
        (void)ClineFormat::cleanPrompt(m.text);
        (void)ClineFormat::workspaceDirectory(m.text);
    }
    ClineTasks::Builder builder(ref, std::nullopt, ClineTasks::Metadata{});
    builder.ingest(messages);
    fuzzing::checkCounts(builder.summary(AgentID::roo), fuzzing::countBound(text));

    ClineRender::Images images;
    std::vector<TesselEvent> events = ClineRender::events(messages, std::string("/w"), TesselDetail::full, &images);
    (void)TesselRender::artifacts(events);
    checkIDs(ClineRender::transcript(std::move(events), {}, std::move(images)));
    (void)ClineRender::events(messages, std::nullopt, TesselDetail::summary);
}

void apiHistory(std::string_view text, const ClineTasks::Ref& ref) {
    const std::optional<JSONValue> doc = JSONText::parse(text);
    if (!doc || !doc->array()) return;
    const std::vector<const JSONObject*> entries = doc->dicts();
    ClineTasks::Builder builder(ref, std::nullopt, ClineTasks::Metadata{});
    builder.ingestAPIHistory(entries);
    fuzzing::checkCounts(builder.summary(AgentID::cline), fuzzing::countBound(text));
    checkIDs(ClineRender::transcript(ClineRender::events(entries, std::nullopt, TesselDetail::full)));
}

void commandLine(std::string_view text, const std::string& root) {
    const std::string dir = root + "/s";
    std::filesystem::create_directories(dir);
    std::ofstream(dir + "/s.json", std::ios::binary) << R"({"cwd": "/w", "model": "m"})";
    std::ofstream(dir + "/s.messages.json", std::ios::binary) << text;
    const ClineSDK::File file{"s", dir, dir + "/s.json", dir + "/s.messages.json", std::nullopt};
    const FileScanner::ParseOutcome parsed = ClineSDK::parse(file, "f");
    if (parsed.source)
        for (const SessionSummary& s : *parsed.source->summaries) fuzzing::checkCounts(s, fuzzing::countBound(text));
    ClineSDK::Loaded loaded = ClineSDK::load(file, TesselDetail::full);
    (void)TesselRender::artifacts(loaded.events);
    checkIDs(ClineSDK::transcript(std::move(loaded)));
}

void textForms(std::string_view text) {
    const std::string stripped = JSONC::strip(text);
    if (text.find('/') == std::string_view::npos && text.find(',') == std::string_view::npos && stripped != text)
        __builtin_trap();
    (void)JSONText::parse(stripped);
    (void)ClineFormat::kind(text);
    (void)ClineFormat::searchReplaceHunks(text);
    (void)ClineFormat::interpret(text, "/w/a.ts", "apply_diff");
    (void)ClineFormat::interpret(text, "/w/a.ts", "apply_patch");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    char dir[] = "/tmp/cline-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string root(dir);
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    ClineTasks::Ref ref;
    ref.id = "t";
    ref.dir = root + "/t";
    ref.uiName = "ui_messages.json";
    ref.root = std::make_shared<const ClineStores::Root>();
    uiLog(part(bytes, 0), ref);
    apiHistory(part(bytes, 1), ref);
    commandLine(part(bytes, 1), root);
    textForms(part(bytes, 2));

    std::error_code ec;
    std::filesystem::remove_all(root, ec);
    return 0;
}
