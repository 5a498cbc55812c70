#pragma once
// Aider's own files, read without interpretation: the Markdown chat log (".aider.chat.history.md")
// cut into lines, runs and blocks; the input history (".aider.input.history") cut into timed
// entries; the token and cost lines Aider prints; and the zone-less local times both files carry.
//
// Aider appends a run to its chat log every time it starts; a run begins with the header line
// "# aider chat started at <local time>". Inside a run, "#### " marks what the user typed, "> "
// marks Aider's own output, and everything else is the model's Markdown reply. Newer versions end
// user and output lines with two spaces (a Markdown hard break); older ones do not ("plain layout").
//
// Everything here is stateless and may run on any thread. The line reader never loads a whole
// file: it reads 1 MiB chunks and copies only the lines that span two chunks. `localDate` is a
// free function because other readers of zone-less local times use it too.

#include <cstdint>
#include <functional>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "Ludrel/Util/Dates.h"

namespace ludrel::AiderFormat {

// The header prefix of a run, 24 bytes, its last a space.
inline constexpr std::string_view kHeaderPrefix = "# aider chat started at ";

struct Run {
    // Byte offset of the header line's first byte.
    int64_t offset = 0;
    // The header line after the prefix, trimmed: the run's local start time as written.
    std::string header;
    // `header` read as local time in the process's zone; absent when it does not read.
    std::optional<double> start;
    // Every line after the header line up to the next header line or the end of the file.
    std::vector<std::string> lines;

    bool operator==(const Run&) const = default;
};

// A block's lines are views of the lines given to `blocks` (or of parts of them): valid while those live.
struct Block {
    enum class Kind { user, reply, output };
    Kind kind = Kind::reply;
    std::vector<std::string_view> lines;

    bool operator==(const Block&) const = default;
};

struct InputEntry {
    double at = 0;
    // The entry's "+" lines without the "+", joined with line feeds.
    std::string text;
    // Byte offset of the entry's timestamp line.
    int64_t offset = 0;

    bool operator==(const InputEntry&) const = default;
};

struct UsageReport {
    int64_t sent = 0;
    int64_t cacheWrite = 0;
    int64_t cacheHit = 0;
    int64_t received = 0;
    std::optional<double> messageCost;
    std::optional<double> sessionCost;

    bool operator==(const UsageReport&) const = default;
};

// Receives a line's offset and text (invalid UTF-8 replaced by U+FFFD, without its line feed and one
// carriage return before it); answers false to stop.
using LineBody = std::function<bool(int64_t offset, std::string_view line)>;

// Lines longer than this are passed over (never handed to a body), so that a log of one endless
// line (a file of zeros) costs a chunk of memory, not its size.
inline constexpr int64_t kMaxLineBytes = int64_t{4} << 20;
// A run's lines are kept up to this many bytes (each line's text and its bookkeeping); the lines
// past it are passed over, so that one run of a huge log is held in bounded memory.
inline constexpr int64_t kMaxRunBytes = int64_t{64} << 20;

// What a read passed over for the caps above; the reader says so in a sentence.
struct Skipped {
    int64_t longLines = 0;
    // Runs whose later lines were left out.
    int64_t cutRuns = 0;
    bool any() const { return longLines > 0 || cutRuns > 0; }
};

// Calls `body` for every line from byte `from` on, in file order, up to the size the file had when
// it was opened; a last line without a line feed is delivered too. Returns that size, also when the
// body stopped early or `from` lies at or past it. Throws std::system_error when the file cannot be
// opened (FIFOs, folders and other non-regular files are refused) or inspected, and ESPIPE for a
// negative `from`; a read error part-way ends the pass as if the file ended there. Lines longer
// than kMaxLineBytes are passed over and counted in `skipped` when given.
int64_t forEachLine(const std::string& path, int64_t from, const LineBody& body, Skipped* skipped = nullptr);

// Calls `body` once per complete run from byte `from` on (the last one at the end of the file).
// Lines before the first header line belong to no run. A run keeps its lines up to kMaxRunBytes.
// Returns and throws as forEachLine.
int64_t forEachRun(const std::string& path, int64_t from, const std::function<void(Run&&)>& body,
                   Skipped* skipped = nullptr);

// Adds a line to a run's lines unless the run's `held` bytes would pass kMaxRunBytes; answers
// whether it was kept. `held` counts what the run's lines cost.
bool keepLine(std::vector<std::string>& lines, int64_t& held, std::string_view line);

// The sentence for what a read of `path` passed over; none when nothing was.
std::optional<std::string> skippedSentence(const std::string& path, const Skipped& skipped);

// Whether the line is a run's header line; its header text (after the prefix, trimmed) when it is.
std::optional<std::string> headerText(std::string_view line);

// The run's lines as user, reply and output blocks. Any list of texts is accepted.
std::vector<Block> blocks(const std::vector<std::string>& lines);
// The same of views of the lines.
std::vector<Block> lineBlocks(std::span<const std::string_view> lines);

// The length of the code fence the line opens (three or more backticks after leading spaces), or 0.
int fenceLength(std::string_view line);
// Whether the trimmed line is only backticks, at least `length` of them.
bool closesFence(std::string_view line, int length);

// The entries of the input history from byte `from` on, in file order; entries before `since` are
// left out. Never fails: an unreadable file gives what was read, possibly nothing.
std::vector<InputEntry> inputEntries(const std::string& path, int64_t from, std::optional<double> since);

// The figures of a "Tokens: " line, with the costs also looked for on `continuation` (the next
// output line, when it carries them). Absent for any other line or one without a count.
std::optional<UsageReport> usageReport(std::string_view line, std::optional<std::string_view> continuation);

// A zone-less wall-clock time ("2025-03-14 09:26:53", a fraction allowed) read as local time in
// `zone`: the offset is looked up twice, so a time on a daylight-saving change day takes the offset
// in force at that time. Absent for texts under 19 bytes or that do not read.
std::optional<double> localDate(std::string_view text, const Calendar& zone = Calendar::current());

// The text with every run of white space (line breaks included) made one space, and no white space
// at either end.
std::string collapsed(std::string_view text);
// Whether the two texts are equal once collapsed, without making either: the comparison stops at
// the first word that differs, so a short prompt is compared with a long reply at little cost.
bool sameCollapsed(std::string_view a, std::string_view b);

// Whether the line is empty or only spaces and tabs.
bool isBlank(std::string_view line);
// The line without the spaces and tabs at its end.
std::string_view trimEnd(std::string_view line);

}  // namespace ludrel::AiderFormat
