// Arbitrary bytes as the summary layer's outside inputs: git's log output, a model's answer, the
// summaries file and an agent's Markdown reply. What reads must write and read back equal; a
// preview never holds a line break.

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Summary/AIBrief.h"
#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Summary/SessionGit.h"
#include "Ludrel/Summary/SummariesFile.h"

using namespace ludrel;

namespace {

// The commits as git prints them with the log's format, without dates: they parse back whole, so a
// subject never swallows a record or loses a separator.
void logRoundTrip(const std::vector<GitCommit>& commits) {
    std::string again;
    for (const auto& c : commits) {
        if (c.files < 0 || c.added < 0 || c.removed < 0) __builtin_trap();
        if (c.subject.find('\n') != std::string::npos) __builtin_trap();
        again += '\x1e' + c.hash + '\x1f' + c.shortHash + '\x1f' + c.subject + "\x1f\n";
        again += " " + std::to_string(c.files) + " files changed, " + std::to_string(c.added) + " insertions(+), " +
                 std::to_string(c.removed) + " deletions(-)\n";
    }
    const std::vector<GitCommit> back = SessionGit::parseLog(again);
    if (back.size() != commits.size()) __builtin_trap();
    for (std::size_t i = 0; i < back.size(); ++i) {
        const GitCommit& a = commits[i];
        const GitCommit& b = back[i];
        if (a.hash != b.hash || a.shortHash != b.shortHash || a.subject != b.subject || a.files != b.files ||
            a.added != b.added || a.removed != b.removed)
            __builtin_trap();
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    const std::string_view bytes(reinterpret_cast<const char*>(data), size);

    logRoundTrip(SessionGit::parseLog(bytes));

    if (auto brief = AIBrief::fromAnswer(bytes)) {
        if (brief->goal.empty() || brief->done.size() > 8) __builtin_trap();
        if (AIBrief::fromAnswer("Here it is: " + brief->json()) != brief) __builtin_trap();
        AIBrief::cleanGoal(brief->goal);
        AIBrief::cleanStatus(brief->status);
        std::vector<std::string> kept;
        for (const auto& item : brief->done)
            if (auto clean = AIBrief::cleanItem(item)) kept.push_back(*clean);
        if (AIBrief::mergeDone({brief->done, kept}, 7).size() > 7) __builtin_trap();
    }
    // The cleaning rules also meet text that is not UTF-8.
    AIBrief::sentences(bytes, 2, 200);
    AIBrief::cleanItem(bytes);

    const SummariesFile::Decoded decoded = SummariesFile::decode(bytes);
    if (decoded.readable) {
        const SummariesFile::Decoded back = SummariesFile::decode(SummariesFile::encode(decoded.entries));
        if (!back.readable || back.skipped != 0 || back.entries != decoded.entries) __builtin_trap();
    } else if (!decoded.entries.empty()) {
        __builtin_trap();
    }

    const std::string line = MarkdownPreview::plain(bytes);
    if (line.find_first_of("\r\n") != std::string::npos) __builtin_trap();
    return 0;
}
