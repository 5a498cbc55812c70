/*
 * Reads Aider's chat and input histories and breaks them into runs, blocks, prompts and usage
 * figures. forEachLine streams a file in chunks and hands over repaired lines with their offsets;
 * forEachRun groups them under header lines and inputEntries gathers prompts from them. A run's
 * lines then go through lineBlocks, which sorts them into user, output and reply blocks by
 * carrying a small state from line to line. usageReport, localDate and the collapse functions work
 * on single texts and keep nothing between calls. Size limits on lines and runs bound memory, and
 * Skipped tells what they cost.
 */
#include "Ludrel/Providers/Aider/AiderFormat.h"

#include <cerrno>
#include <cmath>
#include <cstring>
#include <span>
#include <system_error>

#include <unistd.h>

#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Numbers.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::AiderFormat {

namespace {

// One read asks for at most 1 MiB; a shorter file gets a buffer of just its remaining size.
constexpr std::size_t kChunk = 1 << 20;

bool isSpaceOrTab(char c) { return c == ' ' || c == '\t'; }

// The ASCII white space a regular expression's \s matches in the lines Aider writes.
bool isRegexSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\f' || c == '\v'; }

// The line's text: the bytes themselves when they are ASCII (most lines), else their repair in
// `out`, whose memory is reused from line to line.
std::string_view decodeLine(std::string_view bytes, std::string& out) {
    if (FastText::isASCII(bytes)) return bytes;
    out = JSONL::repairUTF8(bytes);
    return out;
}

// Removes one carriage return, so files with CRLF line ends give the same lines as those with LF.
std::string_view dropCR(std::string_view line) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    return line;
}

bool isUserMarker(std::string_view line) { return line.starts_with("#### ") || line == "####"; }
bool isQuoteMarker(std::string_view line) { return line.starts_with("> ") || line == ">"; }
// Two spaces at the end, Markdown's hard line break. lineBlocks uses it to tell real marker lines
// from reply text that merely looks like one.
bool hasHardBreak(std::string_view line) { return line.ends_with("  "); }

// "[0-9][0-9,]*(?:\.[0-9]+)?" at `i`: the end of the longest match, or `i` when none.
std::size_t numberAt(std::string_view s, std::size_t i) {
    if (i >= s.size() || !FastText::isASCIIDigit(s[i])) return i;
    std::size_t j = i + 1;
    while (j < s.size() && (FastText::isASCIIDigit(s[j]) || s[j] == ',')) ++j;
    // The dot belongs to the number only when a digit follows: "12,345.6" is taken whole, while
    // "5." stops before the dot.
    if (j + 1 < s.size() && s[j] == '.' && FastText::isASCIIDigit(s[j + 1])) {
        j += 2;
        while (j < s.size() && FastText::isASCIIDigit(s[j])) ++j;
    }
    return j;
}

std::size_t skipSpace(std::string_view s, std::size_t i) {
    while (i < s.size() && isRegexSpace(s[i])) ++i;
    return i;
}

// The number text without its commas, read as a decimal number.
std::optional<double> numberValue(std::string_view text) {
    std::string digits;
    digits.reserve(text.size());
    for (char c : text)
        if (c != ',') digits.push_back(c);
    return ReadNumber::fromText(digits);
}

// Whether `s` at `i` begins with one of `words`; its index and length when it does.
template <std::size_t N>
int wordAt(std::string_view s, std::size_t i, const std::string_view (&words)[N], std::size_t& length) {
    for (std::size_t w = 0; w < N; ++w) {
        if (s.substr(i).starts_with(words[w])) {
            length = words[w].size();
            return static_cast<int>(w);
        }
    }
    return -1;
}

// Every match of the count pattern "number [kKmM]? word" in the line, in order.
void readCounts(std::string_view s, UsageReport& report, bool& any) {
    static constexpr std::string_view words[] = {"sent", "cache write", "cache hit", "received"};
    std::size_t i = 0;
    while (i < s.size()) {
        if (!FastText::isASCIIDigit(s[i])) {
            ++i;
            continue;
        }
        const std::size_t numberEnd = numberAt(s, i);
        // Where the digits and commas end, without the fraction: the place to go on from when this
        // number turns out not to be a count.
        std::size_t integerEnd = i + 1;
        while (integerEnd < s.size() && (FastText::isASCIIDigit(s[integerEnd]) || s[integerEnd] == ',')) ++integerEnd;
        std::size_t j = skipSpace(s, numberEnd);
        const bool spaced = j > numberEnd;
        char unit = 0;
        bool ok = false;
        // The unit may touch the number but needs white space after it: "1.2k sent" is 1200. In
        // "10 message" the "m" is followed by a letter, so it is no unit and nothing matches.
        if (j < s.size() && (s[j] == 'k' || s[j] == 'K' || s[j] == 'm' || s[j] == 'M')) {
            const std::size_t after = skipSpace(s, j + 1);
            if (after > j + 1) {
                unit = s[j];
                j = after;
                ok = true;
            }
        } else {
            // Without a unit, white space must part number and word, so "12sent" is no count.
            ok = spaced;
        }
        std::size_t length = 0;
        const int word = ok ? wordAt(s, j, words, length) : -1;
        if (word < 0) {
            i = integerEnd;  // every start inside the same digits fails alike
            continue;
        }
        double multiplier = 1;
        if (unit == 'k' || unit == 'K') multiplier = 1000;
        if (unit == 'm' || unit == 'M') multiplier = 1000000;
        const double value = numberValue(s.substr(i, numberEnd - i)).value_or(0) * multiplier;
        // A number at or past the count bound is no count: the line's other counts are still read.
        const std::optional<int64_t> count =
            TokenCount::ofInteger(ReadNumber::reading(value, ReadNumber::Rounding::toNearestOrAwayFromZero));
        // Moves past the word before the count is judged, so a number out of range is left behind
        // and the loop still advances. If a word occurs twice, the later count replaces the
        // earlier.
        i = j + length;
        if (!count) continue;
        switch (word) {
            case 0: report.sent = *count; break;
            case 1: report.cacheWrite = *count; break;
            case 2: report.cacheHit = *count; break;
            default: report.received = *count; break;
        }
        any = true;
    }
}

// Every match of the cost pattern "$ number word" in the text, in order.
void readCosts(std::string_view s, UsageReport& report) {
    static constexpr std::string_view words[] = {"message", "request", "session"};
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] != '$') continue;
        const std::size_t start = skipSpace(s, i + 1);
        const std::size_t end = numberAt(s, start);
        if (end == start) continue;
        const std::size_t j = skipSpace(s, end);
        // At least one white-space character must part amount and word. In "$0.01 message, $0.05
        // session" the first amount becomes messageCost and the second sessionCost.
        if (j == end) continue;
        std::size_t length = 0;
        const int word = wordAt(s, j, words, length);
        if (word < 0) continue;
        const std::optional<double> amount = numberValue(s.substr(start, end - start));
        // Word 2 is "session"; "message" and "request" share one field, and the later match stays.
        if (word == 2) report.sessionCost = amount;
        else report.messageCost = amount;
        // Stops on the word's last character, because the loop's own increment takes the next
        // step.
        i = j + length - 1;
    }
}

// Looks ahead from a quote line for the end of a multi-line tool message: a line with a hard break
// before any blank or marker line, within 400 lines.
bool startsMultiline(std::span<const std::string_view> lines, std::size_t index) {
    // The bound keeps a long reply with many quote lines from being scanned to its end for each
    // one. `lines` must not be empty, or the subtraction would wrap; the caller passes the index
    // of an existing line.
    const std::size_t last = std::min(lines.size() - 1, index + 400);
    for (std::size_t k = index + 1; k <= last && k < lines.size(); ++k) {
        const std::string_view l = lines[k];
        if (isBlank(l)) return false;
        if (isUserMarker(l) || isQuoteMarker(l)) return false;
        if (hasHardBreak(l)) return true;
    }
    return false;
}

}  // namespace

bool isBlank(std::string_view line) {
    for (char c : line)
        if (!isSpaceOrTab(c)) return false;
    return true;
}

std::string_view trimEnd(std::string_view line) {
    while (!line.empty() && isSpaceOrTab(line.back())) line.remove_suffix(1);
    return line;
}

// Reads up to the size the file had when opened and returns that size, also when `body` stops
// early by returning false. The text handed to `body` may point into the buffer, the carry or the
// repaired string, all reused, so it must be copied to outlive the call. Throws system_error when
// the file does not open or `from` is negative.
int64_t forEachLine(const std::string& path, int64_t from, const LineBody& body, Skipped* skipped) {
    FS::InputFile file(path);
    if (!file.isOpen()) {
        std::error_code ec = file.error();
        if (!ec) ec = std::error_code(EIO, std::generic_category());
        throw std::system_error(ec, path);
    }
    const int64_t size = file.size();
    if (from < 0) throw std::system_error(std::error_code(ESPIPE, std::generic_category()), path);
    if (from >= size) return size;

    std::string buffer(std::min<int64_t>(kChunk, size - from), '\0');
    // The start of a line whose newline has not been read yet; empty whenever a line begins inside
    // the current chunk.
    std::string carry;
    std::string repaired;
    std::string_view text;
    int64_t pos = from;        // file offset of the next byte to read
    int64_t lineStart = from;  // file offset of the current line's first byte
    bool stopped = false;
    bool tooLong = false;      // the current line passed kMaxLineBytes: its bytes are dropped
    auto passOver = [&] {
        if (skipped) ++skipped->longLines;
        tooLong = false;
        carry.clear();
    };
    while (pos < size && !stopped) {
        const std::size_t want = static_cast<std::size_t>(std::min<int64_t>(buffer.size(), size - pos));
        ssize_t got;
        do {
            got = ::pread(file.fd(), buffer.data(), want, pos);
        } while (got < 0 && errno == EINTR);
        if (got <= 0) break;
        const std::string_view chunk(buffer.data(), static_cast<std::size_t>(got));
        // One look over the chunk spares a look over each of its lines, which are nearly always ASCII.
        const bool ascii = FastText::isASCII(chunk);
        std::size_t cursor = 0;
        while (cursor < chunk.size()) {
            const void* hit = std::memchr(chunk.data() + cursor, '\n', chunk.size() - cursor);
            if (!hit) break;
            const std::size_t nl = static_cast<std::size_t>(static_cast<const char*>(hit) - chunk.data());
            std::string_view bytes = chunk.substr(cursor, nl - cursor);
            bool deliver = true;
            // The limit applies to the whole line, carried part included. An overlong line is
            // counted once, when its newline or the end of the file is reached.
            if (tooLong || carry.size() + bytes.size() > static_cast<std::size_t>(kMaxLineBytes)) {
                passOver();
                deliver = false;
            } else if (!carry.empty()) {
                // The pieces are joined before decoding, as a character of several bytes may be
                // split between two chunks. The chunk's ASCII flag says nothing about the carried
                // part, so decodeLine looks again.
                carry.append(bytes);
                text = decodeLine(dropCR(carry), repaired);
            } else {
                text = ascii ? dropCR(bytes) : decodeLine(dropCR(bytes), repaired);
            }
            if (deliver && !body(lineStart, text)) {
                stopped = true;
                break;
            }
            carry.clear();
            cursor = nl + 1;
            // `pos` is still the offset of this chunk's first byte, so adding the cursor gives the
            // next line's place in the file. With pos 1048576 and a newline at index 9, the next
            // line starts at 1048586.
            lineStart = pos + static_cast<int64_t>(cursor);
        }
        if (stopped) break;
        const std::string_view rest = chunk.substr(cursor);
        if (tooLong || carry.size() + rest.size() > static_cast<std::size_t>(kMaxLineBytes)) {
            // From here the line's remaining bytes are dropped as they come, and the memory is
            // given back rather than held until the newline.
            tooLong = true;
            carry.clear();
            carry.shrink_to_fit();
        } else {
            carry.append(rest);
        }
        pos += got;
    }
    // The last line may lack its newline. It is delivered like the others, or counted when
    // overlong; a file that ends in a newline gives no extra empty line.
    if (!stopped && tooLong) passOver();
    else if (!stopped && !carry.empty()) {
        body(lineStart, decodeLine(dropCR(carry), repaired));
    }
    return size;
}

// Charges each line its bytes plus the size of a string object, so a run of countless empty lines
// meets the limit too. On false neither `lines` nor `held` has changed.
bool keepLine(std::vector<std::string>& lines, int64_t& held, std::string_view line) {
    const int64_t cost = static_cast<int64_t>(line.size() + sizeof(std::string));
    if (held + cost > kMaxRunBytes) return false;
    held += cost;
    lines.emplace_back(line);
    return true;
}

// Builds one sentence for each kind of loss, parted by a space, with the singular for a count of
// one; gives nothing when nothing was lost.
std::optional<std::string> skippedSentence(const std::string& path, const Skipped& skipped) {
    if (!skipped.any()) return std::nullopt;
    std::string out;
    const std::string shown = FS::displayPath(path);
    if (skipped.longLines > 0) {
        const int64_t n = skipped.longLines;
        out = std::to_string(n) + (n == 1 ? " line" : " lines") + " over " + std::to_string(kMaxLineBytes >> 20) +
              " MiB skipped in the aider chat history " + shown + ".";
    }
    if (skipped.cutRuns > 0) {
        if (!out.empty()) out += ' ';
        const int64_t n = skipped.cutRuns;
        out += std::to_string(n) + (n == 1 ? " run" : " runs") + " of the aider chat history " + shown +
               " read only up to " + std::to_string(kMaxRunBytes >> 20) + " MiB each.";
    }
    return out;
}

std::optional<std::string> headerText(std::string_view line) {
    if (!line.starts_with(kHeaderPrefix)) return std::nullopt;
    return std::string(TextClean::trim(line.substr(kHeaderPrefix.size())));
}

// A run is handed over when the next header arrives, and the last one after the file ends. Lines
// before the first header belong to no run and are dropped, so `from` should be the offset of a
// header.
int64_t forEachRun(const std::string& path, int64_t from, const std::function<void(Run&&)>& body, Skipped* skipped) {
    std::optional<Run> pending;
    int64_t held = 0;
    bool cut = false;
    const int64_t size = forEachLine(path, from, [&](int64_t offset, std::string_view line) {
        if (auto header = headerText(line)) {
            if (pending) body(std::move(*pending));
            pending.emplace();
            pending->offset = offset;
            // The date is read before the header text is moved into the run; the other way round
            // it would be parsed from a moved-from string.
            pending->start = localDate(*header);
            pending->header = std::move(*header);
            held = 0;
            cut = false;
        } else if (pending && !cut && !keepLine(pending->lines, held, line)) {
            // After the first line that does not fit, the rest of the run is dropped even if
            // shorter lines would fit, so what is kept is an unbroken beginning. The run counts as
            // cut once.
            cut = true;
            if (skipped) ++skipped->cutRuns;
        }
        return true;
    }, skipped);
    if (pending) body(std::move(*pending));
    return size;
}

int fenceLength(std::string_view line) {
    std::size_t i = 0;
    while (i < line.size() && line[i] == ' ') ++i;
    std::size_t n = 0;
    while (i + n < line.size() && line[i + n] == '`') ++n;
    // Fewer than three backticks are inline code, not a fence. The cap keeps the conversion to int
    // in range.
    return n >= 3 ? static_cast<int>(std::min<std::size_t>(n, 1 << 30)) : 0;
}

bool closesFence(std::string_view line, int length) {
    // Most lines inside a fence hold no backtick: they close nothing, whatever trimming would leave.
    if (line.find('`') == std::string_view::npos) return false;
    const std::string_view t = TextClean::trim(line);
    // A closing line needs at least as many backticks as the opening one: "```" does not close a
    // fence of four, but "````" closes one of three.
    if (t.empty() || t.size() < static_cast<std::size_t>(std::max(length, 0))) return false;
    for (char c : t)
        if (c != '`') return false;
    return true;
}

std::vector<Block> blocks(const std::vector<std::string>& lines) {
    // The views point into the caller's strings, and so do the blocks returned: `lines` must
    // outlive them and stay unchanged.
    const std::vector<std::string_view> views(lines.begin(), lines.end());
    return lineBlocks(views);
}

std::vector<Block> lineBlocks(std::span<const std::string_view> lines) {
    std::vector<Block> out;
    // `plain` means no marker line here ends in a hard break, so each marker is taken at its word
    // outside a fence. Once one has a hard break, a user marker without it is text, and so is a
    // quote after the first prompt unless it starts a multi-line message.
    bool plain = true;
    for (const std::string_view l : lines) {
        if (hasHardBreak(l) && (isUserMarker(l) || isQuoteMarker(l))) {
            plain = false;
            break;
        }
    }
    int fence = 0;
    // Four facts steer the loop: the length of the open fence (0 for none), whether the line
    // before was blank, whether a prompt has been seen, and whether an unmarked line still belongs
    // to the tool output above.
    bool blankBefore = true;
    bool userSeen = false;
    bool outputOpen = false;
    auto add = [&](Block::Kind kind, std::string_view text, bool newBlock) {
        // Joins the last block when it has the same kind, unless a new one is asked for; only
        // prompts ask for that.
        if (!newBlock && !out.empty() && out.back().kind == kind) out.back().lines.push_back(text);
        else out.push_back(Block{kind, {text}});
    };
    auto lastIs = [&](Block::Kind kind) { return !out.empty() && out.back().kind == kind; };
    auto outputContinues = [&](std::string_view text, bool hard) {
        add(Block::Kind::output, trimEnd(text), false);
        blankBefore = false;
        outputOpen = plain ? true : !hard;
    };

    for (std::size_t index = 0; index < lines.size(); ++index) {
        const std::string_view line = lines[index];
        const bool hard = hasHardBreak(line);
        const bool user = isUserMarker(line);
        const bool quote = isQuoteMarker(line);

        if (fence > 0) {
            // A fence the reply never closed must not swallow the next turn. With hard breaks in
            // use, a marker that has one ends it; in plain text a prompt does so only after a
            // blank line, as "#### " may be a heading inside the fenced text.
            const bool endsEarly = (plain && user && blankBefore) || ((user || quote) && hard);
            if (endsEarly) {
                fence = 0;
            } else {
                if (closesFence(line, fence)) fence = 0;
                add(Block::Kind::reply, line, false);
                blankBefore = isBlank(line);
                continue;
            }
        }

        // Prompt lines in a row form one block, while a blank line between two prompts starts
        // another. The text follows the five bytes of "#### ", so a bare "####" gives an empty
        // line.
        if (user && (plain || hard)) {
            const std::string_view text = line.size() > 5 ? line.substr(5) : std::string_view();
            const bool newBlock = out.empty() || blankBefore || !lastIs(Block::Kind::user);
            add(Block::Kind::user, trimEnd(text), newBlock);
            blankBefore = false;
            userSeen = true;
            outputOpen = false;
            continue;
        }

        if (quote) {
            const std::string_view text = line.size() > 2 ? line.substr(2) : std::string_view();
            // Before the first prompt a quote can only be tool output, whatever its line end.
            if (plain || !userSeen || hard) {
                add(Block::Kind::output, trimEnd(text), false);
                blankBefore = false;
                // With hard breaks in use, one marks the end of a message, so the next unmarked
                // line is reply text. Without it the message goes on below.
                outputOpen = plain ? true : !hard;
                continue;
            }
            if (startsMultiline(lines, index)) {
                add(Block::Kind::output, trimEnd(text), false);
                blankBefore = false;
                outputOpen = true;
                continue;
            }
            // Otherwise a non-blank line of its own, prefix included.
        }

        if (isBlank(line)) {
            blankBefore = true;
            outputOpen = false;
            // An empty view where the line stands, so that a reply's lines stay views of the file's
            // order when the blank line was empty there.
            if (lastIs(Block::Kind::reply)) out.back().lines.push_back(line.substr(0, 0));
            continue;
        }
        // Unmarked text is output before the first prompt or while a message is open; a blank line
        // closes the message, and what follows is the reply.
        if (!userSeen || (outputOpen && lastIs(Block::Kind::output))) {
            outputContinues(line, hard);
            continue;
        }
        add(Block::Kind::reply, line, false);
        // Set after the line is added, so the opening line is not itself tested for closing the
        // fence.
        fence = fenceLength(line);
        blankBefore = false;
    }

    // Blank lines that only part the reply from what follows are dropped from its end; the first
    // line always stays.
    for (Block& b : out) {
        if (b.kind != Block::Kind::reply) continue;
        while (b.lines.size() > 1 && TextClean::trim(b.lines.back()).empty()) b.lines.pop_back();
    }
    return out;
}

std::vector<InputEntry> inputEntries(const std::string& path, int64_t from, std::optional<double> since) {
    std::vector<InputEntry> out;
    std::optional<InputEntry> pending;
    std::vector<std::string> prompt;
    // Closes the entry being gathered and is harmless when there is none. `prompt` is cleared
    // either way, so no line leaks into the next entry.
    auto flush = [&] {
        if (pending) {
            std::string text;
            for (std::size_t i = 0; i < prompt.size(); ++i) {
                if (i) text.push_back('\n');
                text += prompt[i];
            }
            pending->text = std::move(text);
            // An entry exactly at `since` is kept.
            if (!since || pending->at >= *since) out.push_back(std::move(*pending));
            pending.reset();
        }
        prompt.clear();
    };
    try {
        forEachLine(path, from, [&](int64_t offset, std::string_view line) {
            // Lines with "+" continue the entry: "+a" and "+b" give the text "a\nb". Any other
            // line ends it, a blank one included.
            if (line.starts_with('+')) {
                if (pending) prompt.emplace_back(line.substr(1));
                return true;
            }
            flush();
            if (line.starts_with("# ")) {
                // A heading whose date cannot be read opens no entry, so the "+" lines below it
                // are ignored.
                if (auto at = localDate(TextClean::trim(line.substr(2)))) pending = InputEntry{*at, {}, offset};
            }
            return true;
        });
    } catch (const std::exception&) {
        // An unreadable history gives what was read.
    }
    flush();
    return out;
}

std::optional<UsageReport> usageReport(std::string_view line, std::optional<std::string_view> continuation) {
    if (!line.starts_with("Tokens: ")) return std::nullopt;
    UsageReport report;
    bool any = false;
    readCounts(line, report, any);
    // The opening word alone is no report; at least one count must have been read.
    if (!any) return std::nullopt;
    if (continuation) {
        std::string costText(line);
        costText.push_back(' ');
        // Costs are sought in both lines joined by a space, so an amount at the end of one and its
        // word at the start of the next still meet. Counts come from the first line only.
        costText.append(*continuation);
        readCosts(costText, report);
    } else {
        readCosts(line, report);
    }
    return report;
}

std::optional<double> localDate(std::string_view text, const Calendar& zone) {
    // A date and time to the second take 19 characters, as in "YYYY-MM-DD HH:MM:SS"; anything
    // shorter is no full time.
    if (text.size() < 19) return std::nullopt;
    const std::optional<double> d = DateParse::iso(text);
    if (!d) return std::nullopt;
    // `d` is the wall time read as if it were UTC. The first offset gives a near guess, and the
    // offset valid at that guess gives the answer. If a zone goes from +1 to +2 hours at 01:00
    // UTC, wall time 01:30 first takes +2 and lands on 23:30; there +1 holds, so the result is
    // 00:30 UTC.
    const double t1 = *d - static_cast<double>(zone.offsetAt(*d));
    return *d - static_cast<double>(zone.offsetAt(t1));
}

namespace {

// The length of the white-space scalar at `i`, or 0 when none stands there.
std::size_t spaceAt(std::string_view text, std::size_t i) {
    const unsigned char c = static_cast<unsigned char>(text[i]);
    if (c < 0x80) return (c == ' ' || (c >= '\t' && c <= '\r')) ? 1 : 0;
    const TextClean::Scalar s = TextClean::scalarAt(text, i);
    // Bytes that form no valid character are not white space, so they stay part of a word. `i`
    // must lie inside the text.
    return s.valid && TextClean::isWhiteSpace(s.value) ? s.length : 0;
}

// The next word (run of non-white-space) at or after `i`; empty at the end. `i` moves past it.
std::string_view nextWord(std::string_view text, std::size_t& i) {
    while (i < text.size()) {
        const std::size_t n = spaceAt(text, i);
        if (n == 0) break;
        i += n;
    }
    const std::size_t start = i;
    while (i < text.size() && spaceAt(text, i) == 0) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        i += c < 0x80 ? 1 : TextClean::scalarAt(text, i).length;
    }
    return text.substr(start, i - start);
}

}  // namespace

// Gives the answer of comparing both collapsed texts, but word by word, without building either
// and stopping at the first difference.
bool sameCollapsed(std::string_view a, std::string_view b) {
    std::size_t i = 0, j = 0;
    for (;;) {
        const std::string_view x = nextWord(a, i);
        const std::string_view y = nextWord(b, j);
        if (x != y) return false;
        // Both words are equal here, so an empty one means that both texts ended together. Had
        // only one ended, the test above would have failed.
        if (x.empty()) return true;
    }
}

std::string collapsed(std::string_view text) {
    std::string out;
    out.reserve(text.size());
    bool pendingSpace = false;
    std::size_t i = 0;
    while (i < text.size()) {
        const unsigned char c = static_cast<unsigned char>(text[i]);
        bool space;
        std::size_t length;
        if (c < 0x80) {
            space = c == ' ' || (c >= '\t' && c <= '\r');
            length = 1;
        } else {
            const TextClean::Scalar s = TextClean::scalarAt(text, i);
            space = s.valid && TextClean::isWhiteSpace(s.value);
            length = s.length;
        }
        if (space) {
            // A space is only noted here and written before the next word, so none is left at the
            // end; with nothing written yet it is dropped. "  a \t b " becomes "a b".
            pendingSpace = !out.empty();
        } else {
            if (pendingSpace) out.push_back(' ');
            pendingSpace = false;
            out.append(text.substr(i, length));
        }
        i += length;
    }
    return out;
}

}  // namespace ludrel::AiderFormat
