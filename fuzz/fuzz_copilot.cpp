// Arbitrary bytes through every Copilot reader: as a command-line log (the summary builder, its
// stored form read back, and the transcript parser), as workspace YAML, as a JSONC workspace file,
// pruned as a chat document, as a VS Code chat change log (folded into the compact state, whose
// stored form must read back, and replayed into the document that is rendered), as a chat document
// loaded whole, and as JetBrains partitions (the bytes split in three files of one conversation,
// scanned, transcribed and their written files collected). Traps when a transcript's item ids are
// not their positions or a stored form does not read back as it was.

#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <string_view>

#include "FuzzCounts.h"
#include "FuzzLines.h"
#include "Ludrel/Providers/Copilot/CopilotCLIBuilder.h"
#include "Ludrel/Providers/Copilot/CopilotCLITranscriptParser.h"
#include "Ludrel/Providers/Copilot/CopilotJSONPrune.h"
#include "Ludrel/Providers/Copilot/CopilotJetBrains.h"
#include "Ludrel/Providers/Copilot/CopilotVSCode.h"
#include "Ludrel/Providers/Copilot/CopilotVSCodeTranscript.h"
#include "Ludrel/Providers/Copilot/CopilotYAML.h"
#include "Ludrel/Providers/Copilot/VSCodeChatState.h"
#include "Ludrel/Util/JSONC.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"

using namespace ludrel;

namespace {

void checkIDs(const Transcript& t) {
    for (size_t i = 0; i < t.items.size(); ++i)
        if (t.items[i].id != static_cast<int64_t>(i)) __builtin_trap();
}

template <class Fn>
void eachLine(std::string_view bytes, Fn&& fn) {
    for (size_t start = 0; start <= bytes.size();) {
        size_t end = bytes.find('\n', start);
        if (end == std::string_view::npos) end = bytes.size();
        fn(bytes.substr(start, end - start));
        start = end + 1;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    CopilotCLIBuilder builder("/tmp/session-state/s/events.jsonl");
    CopilotCLITranscriptParser parser("/tmp/session-state/s/events.jsonl", "s");
    fuzzing::feedLines(bytes, builder, parser);
    const int64_t bound = fuzzing::countBound(bytes);
    fuzzing::checkCounts(builder.summary(std::map<std::string, std::string>{}, std::nullopt, {}, int64_t(size), 1.7e9), bound);

    (void)CopilotYAML::parse(bytes);
    (void)JSONText::parseObject(JSONC::strip(bytes));
    (void)CopilotJSONPrune::prune(bytes, CopilotVSCode::summaryPrune());
    if (auto doc = JSONText::parseObject(CopilotVSCode::prunedForSummary(bytes))) {
        VSCodeChatState whole;
        whole.load(*doc);
        fuzzing::checkCounts(whole.summary("/tmp/chatSessions/x.json", "VS Code", std::nullopt, int64_t(size), 1.7e9), bound);
        checkIDs(CopilotVSCode::render(*doc));
    }

    // The scan folds each line from a view of its parse; the tree of the same line folds alike.
    VSCodeChatState state, viewed;
    CopilotVSCode::Replay replay;
    size_t lines = 0;
    eachLine(bytes, [&](std::string_view line) {
        if (!CopilotVSCode::skipForSummary(line)) {
            if (auto record = JSONL::object(line)) state.apply(*record);
            if (auto record = JSONLine::parse(line, false)) viewed.apply(*record);
            if (!(viewed == state)) __builtin_trap();
        }
        if (auto record = JSONL::object(line)) replay.ingest(*record);
        if (++lines == 3) fuzzing::roundTrip(state);
    });
    fuzzing::checkCounts(state.summary("/tmp/chatSessions/x.jsonl", "VS Code", "/w", int64_t(size), 1.7e9), bound);
    checkIDs(replay.transcript());

    char dir[] = "/tmp/copilot-fuzz-XXXXXX";
    if (!::mkdtemp(dir)) return 0;
    const std::string conv = std::string(dir) + "/jb/c";
    std::filesystem::create_directories(conv);
    const size_t third = size / 3;
    std::ofstream(conv + "/partition-10.jsonl", std::ios::binary) << bytes.substr(2 * third);
    std::ofstream(conv + "/partition-2.jsonl", std::ios::binary) << bytes.substr(third, third);
    std::ofstream(conv + "/partition-1.jsonl", std::ios::binary) << bytes.substr(0, third);
    const auto parsed = CopilotJetBrains::parse(conv, "k", dir);
    SessionSummary session(AgentID::copilot, "c", StorageRef{});
    session.storage.kind = StorageRef::Kind::directory;
    session.storage.path = conv;
    if (parsed.source && !parsed.source->summaries->empty()) session = parsed.source->summaries->front();
    fuzzing::checkCounts(session, bound);
    checkIDs(CopilotJetBrains::transcript(session));
    (void)CopilotJetBrains::artifacts(session);

    std::ofstream(std::string(dir) + "/x.json", std::ios::binary) << bytes;
    try {
        checkIDs(CopilotVSCode::render(CopilotVSCode::loadFullState(std::string(dir) + "/x.json")));
    } catch (const std::exception&) {
        // A document that is not JSON is refused; that is the expected answer.
    }
    std::error_code ec;
    std::filesystem::remove_all(dir, ec);
    return 0;
}
