/*
 * Builds the request texts by making each turn a numbered block of capped length and fitting the
 * blocks into a character budget. The piece list and both requests go through chunksNumbered,
 * which packs blocks into pieces and starts again with smaller caps while there are too many. When
 * the smallest caps still leave more than one piece, briefPrompt falls back to the opening turns
 * plus as many closing turns as fit. The budget covers the text of the turns alone: facts,
 * headings and the JSON demand come on top.
 */
#include "Ludrel/Summary/SummaryPrompts.h"

#include <algorithm>

#include "Ludrel/Summary/MarkdownPreview.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::SummaryPrompts {
namespace {

// A tool handed the request as one argument reads it as a C string, which would end at the first NUL
// of a prompt: every text the requests take from a session has its NULs made spaces.
void spaceNULs(std::string& text) { std::replace(text.begin(), text.end(), '\0', ' '); }

// Ends both requests, so a first brief and an updated one are asked for in the same form.
constexpr std::string_view kJSONDemand = "Reply with only JSON: {\"goal\": string, \"done\": [string, up to 7], \"status\": string}";

// The numbered blocks of the turns at one pair of caps, made once each and measured once each:
// the text of a run of turns is their blocks joined by "\n", so lengths add up and a piece grows
// without writing its text again.
class Blocks {
public:
    // Keeps references to turns and plainReports, so both must outlive the object, and
    // plainReports needs one slot per turn. A length of -1 marks a block not made yet.
    Blocks(const std::vector<SessionDigest::Turn>& turns, std::vector<std::optional<std::string>>& plainReports,
           int64_t askCap, int64_t reportCap, int64_t numberOffset)
        : turns_(turns), plain_(plainReports), askCap_(askCap), reportCap_(reportCap), offset_(numberOffset),
          text_(turns.size()), length_(turns.size(), -1) {}

    // Makes block i on first use: index 0 with an offset of 1 starts "[1] USER: ". The reference
    // stays good as long as the object, since text_ has its full size from the constructor and a
    // finished block is not written again.
    const std::string& text(std::size_t i) {
        if (length_[i] < 0) {
            std::string block = "[" + std::to_string(static_cast<int64_t>(i) + offset_) + "] USER: ";
            TextClean::appendOneLine(block, turns_[i].ask, askCap_);
            if (turns_[i].report) {
                // The plain text does not depend on the caps, so it is kept in the shared vector,
                // where a later Blocks with other caps finds it instead of converting the report
                // again.
                if (!plain_[i]) plain_[i] = MarkdownPreview::plain(*turns_[i].report);
                block += "\nAGENT: ";
                TextClean::appendOneLine(block, *plain_[i], reportCap_);
            }
            // Done before the count, so that the length is that of the text as stored.
            spaceNULs(block);
            length_[i] = static_cast<int64_t>(TextClean::characterCount(block));
            text_[i] = std::move(block);
        }
        return text_[i];
    }
    int64_t length(std::size_t i) {
        // Called for its effect: it fills length_[i], which would still be -1 on a first reading.
        text(i);
        return length_[i];
    }
    // An empty range gives an empty string, which briefPrompt relies on when no closing turn fits.
    std::string join(std::size_t from, std::size_t to) {
        std::string out;
        for (std::size_t i = from; i < to; ++i) {
            if (i > from) out += '\n';
            out += text(i);
        }
        return out;
    }

private:
    const std::vector<SessionDigest::Turn>& turns_;
    std::vector<std::optional<std::string>>& plain_;
    int64_t askCap_, reportCap_, offset_;
    std::vector<std::string> text_;
    std::vector<int64_t> length_;
};

// Tries one pair of caps per pass: 400/500, 266/250, 177/125, then 120/120, whose pieces are
// returned even when there are more than maxChunks. A range holds indexes from 0 while the text
// numbers from 1, so {0, 3} covers [1] to [3]. No turns give no pieces.
std::vector<Piece> chunksNumbered(const std::vector<SessionDigest::Turn>& turns, int64_t maxChars, int64_t maxChunks,
                                  std::vector<std::optional<std::string>>& plain) {
    std::vector<Piece> pieces;
    if (turns.empty()) return pieces;
    int64_t askCap = 400, reportCap = 500;
    for (;;) {
        pieces.clear();
        Blocks blocks(turns, plain, askCap, reportCap, 1);
        std::size_t i = 0;
        while (i < turns.size()) {
            // A piece takes at least one turn, so i moves on even when that turn alone is over
            // maxChars.
            std::size_t end = i + 1;
            int64_t length = blocks.length(i);
            // The 1 is the newline that join puts between blocks. With maxChars 1000, blocks of
            // 600 and 399 fill a piece exactly, while 600 and 400 go into two.
            while (end < turns.size() && length + 1 + blocks.length(end) <= maxChars) {
                length += 1 + blocks.length(end);
                ++end;
            }
            std::string text = blocks.join(i, end);
            // Only a piece of a single turn can be too long here, as the loop above adds no turn
            // that would pass maxChars. Its end is cut off.
            if (length > maxChars) text = std::string(TextClean::prefixCharacters(text, static_cast<std::size_t>(maxChars)));
            pieces.push_back({{static_cast<int64_t>(i), static_cast<int64_t>(end)}, std::move(text)});
            i = end;
        }
        if (static_cast<int64_t>(pieces.size()) <= maxChunks || (askCap <= 120 && reportCap <= 120)) return pieces;
        // The caps land on 120 and not below: two thirds of 179 and half of 239 would both be 119,
        // so smaller values than 180 and 240 go straight to 120.
        askCap = askCap < 180 ? 120 : askCap * 2 / 3;
        reportCap = reportCap < 240 ? 120 : reportCap / 2;
    }
}

std::string turnsHeading() {
    return "\n\nThe session, turn by turn (the person's prompt, then the agent's report at the end of that turn):\n";
}

}  // namespace

// Writes one line per fact and leaves out those without data, except the project, which then reads
// "unknown". NULs are replaced once over the joined text, so a line added here is covered too.
std::string facts(const SessionSummary& session, const SessionDigest& digest, const std::string& agentName) {
    std::vector<std::string> lines;
    lines.push_back("Agent: " + agentName);
    lines.push_back("Project: " + (session.cwd ? PathDisplay::abbreviate(*session.cwd) : std::string("unknown")));
    lines.push_back("Prompts: " + std::to_string(digest.prompts));
    if (session.gitBranch) lines.push_back("Branch: " + std::string(*session.gitBranch));
    if (digest.files) {
        std::string top;
        for (const auto& name : digest.files->top) top += (top.empty() ? "" : ", ") + name;
        lines.push_back("Files changed: " + std::to_string(digest.files->changed) + " (" +
                        std::to_string(digest.files->created) + " new), most edited: " + top);
    }
    if (digest.git && !digest.git->commits.empty()) {
        std::string subjects;
        // Only the first 12 subjects are named, in the order of the list.
        for (std::size_t i = 0; i < digest.git->commits.size() && i < 12; ++i)
            subjects += (i ? "; " : "") + digest.git->commits[i].subject;
        lines.push_back("Commits: " + subjects);
    }
    if (digest.tests) {
        // Tests first whether there is a value and then the value itself, so that an unknown
        // outcome is not told as a failure.
        const char* last = !digest.tests->lastPassed ? "unknown" : *digest.tests->lastPassed ? "passed" : "failed";
        lines.push_back("Test runs: " + std::to_string(digest.tests->runs) + ", last " + last);
    }
    if (digest.lastReply)
        lines.push_back("The agent's last reply: " + TextClean::oneLine(MarkdownPreview::plain(*digest.lastReply), 500));
    std::string out;
    for (const auto& l : lines) out += (out.empty() ? "" : "\n") + l;
    spaceNULs(out);
    return out;
}

std::vector<Piece> chunks(const std::vector<SessionDigest::Turn>& turns, int64_t maxChars, int64_t maxChunks) {
    // These plain texts last for this call only; briefPrompt calls chunksNumbered itself to reuse
    // them in its head and tail.
    std::vector<std::optional<std::string>> plain(turns.size());
    return chunksNumbered(turns, maxChars, maxChunks, plain);
}

// Takes all turns when they fit at some pair of caps. Otherwise it keeps turns 1 to 8 and fills up
// from the last turn backwards. With 50 turns and room for the last 20, f ends at 30: the marker
// names turns 9–30 and the tail starts at [31].
std::string briefPrompt(const SessionSummary& session, const Transcript& transcript, const SessionDigest& digest,
                        const std::string& agentName, int64_t limit) {
    const auto turns = SessionDigest::turns(transcript);
    const std::size_t n = turns.size();
    std::vector<std::optional<std::string>> plain(n);
    const auto pieces = chunksNumbered(turns, limit, 1, plain);
    std::string text;
    if (pieces.size() == 1) {
        text = pieces.front().text;
    } else if (pieces.size() > 1) {
        Blocks headBlocks(turns, plain, 400, 300, 1);
        // With 8 turns or fewer the head holds them all, the loop below does not run and the tail
        // is empty.
        const std::size_t headEnd = std::min<std::size_t>(n, 8);
        const std::string head = headBlocks.join(0, headEnd);
        const int64_t headLength = static_cast<int64_t>(TextClean::characterCount(head));
        // Turn numbers of the tail are their own (index + 1) in both forms below.
        Blocks tailBlocks(turns, plain, 200, 200, 1);
        std::size_t f = n;
        // Starts at -1 because the first turn counted has no newline before it within the tail: -1
        // + 1 + its length.
        int64_t tailLength = -1;  // the joined length of turns f-1 .. n
        while (f > 8) {
            tailLength += 1 + tailBlocks.length(f - 1);
            // f goes down only after a turn has fitted, so the turn that ends the loop stays out.
            // The 200 characters held back leave room for the marker line, which the lengths do
            // not count.
            if (headLength + tailLength >= limit - 200) break;
            --f;
        }
        text = head;
        // Turns 9 to f are left out; none are when the tail reaches back to turn 9.
        if (f >= 9) text += "\n[… turns 9–" + std::to_string(f) + " left out …]\n";
        else if (f < n) text += "\n";
        text += tailBlocks.join(f, n);
    }
    return facts(session, digest, agentName) + turnsHeading() + text + "\n\n" + std::string(kJSONDemand);
}

std::string briefUpdatePrompt(const AIBrief& previous, int64_t since, const SessionSummary& session,
                              const Transcript& transcript, const SessionDigest& digest, const std::string& agentName,
                              int64_t limit) {
    const auto turns = SessionDigest::turns(transcript);
    // Clamped before it moves an iterator: a since beyond the number of turns gives no fresh turns
    // rather than a start past the end.
    const auto held = static_cast<std::size_t>(std::clamp<int64_t>(since, 0, static_cast<int64_t>(turns.size())));
    const std::vector<SessionDigest::Turn> fresh(turns.begin() + static_cast<std::ptrdiff_t>(held), turns.end());
    const auto pieces = chunks(fresh, limit, 1);
    const std::string freshText = pieces.empty() ? std::string() : pieces.front().text;
    return facts(session, digest, agentName) + "\n\nThe summary of the session up to turn " + std::to_string(since) +
           ":\n" + previous.json() + "\n\nWhat happened since (turn " + std::to_string(since + 1) +
           " on: the person's prompt, then the agent's report at the end of that turn):\n" + freshText +
           "\n\nUpdate the summary to cover the whole session: keep what still holds, add what's new, and say where "
           "it stands now.\n" +
           std::string(kJSONDemand);
}

// The limit of 8 lines is only asked of the model; nothing here cuts its answer.
std::string notesInstructions(const std::string& name) {
    return "You read part of a coding session between a person and the coding agent " + name +
           ": the person's prompts and the agent's report at the end of each turn. Write short notes in plain lines: "
           "what the person asked for (requirements, decisions, changes of mind) and what " +
           name + " got done or found. One fact per line, at most 8 lines, no preamble. Only what the text says.";
}

// The names goal, done and status must stay the keys of kJSONDemand, which alone states the limit
// of 7 done items.
std::string briefInstructions(const std::string& name) {
    return "You sum up a whole coding session for the person who ran it, from the facts and notes given. goal: what "
           "they wanted overall, including requirements they added later (1–2 sentences, \"You asked " +
           name +
           " to …\"). done: what got done, most important first, short items. status: where it stands now — anything "
           "unfinished or failing; a next step only if the notes say one. Speak to the person as \"you\"; never write "
           "as the agent. Use the session's own names for files and features. Only state what the facts and notes say.";
}

}  // namespace ludrel::SummaryPrompts
