/*
 * Turns one run's lines into a sequence of events (prompts, commands, replies, usage, edits,
 * commits) and makes from it the session's summary, its transcript and its report of written
 * files. A single pass, interpretOf, does the reading: it carries the turn's time, the last reply
 * and the expected repeats of a prompt from block to block, so the blocks must come in file order.
 * The three outputs each walk the finished events with a little state of their own, part of which
 * a new prompt resets. Prompt times come from the input history, which is matched forward only.
 */
#include "Ludrel/Providers/Aider/AiderSession.h"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <span>

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Kit/SessionTally.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::AiderSession {

namespace {

using AiderFormat::collapsed;
using EventKind = AiderEvent::Kind;

// With arguments, these become prompts; the log may then repeat the arguments as a user block of
// their own, which interpretOf skips.
constexpr std::array<std::string_view, 4> kEchoingCommands = {"ask", "code", "architect", "context"};
// The names an abbreviation is completed from. A name added here can make a prefix ambiguous that
// used to resolve, so the list affects more than the new command itself.
constexpr std::array<std::string_view, 44> kCommands = {
    "add",      "architect",      "ask",         "chat-mode",    "clear",     "clipboard",  "code",
    "commit",   "context",        "copy",        "copy-context", "diff",      "drop",       "edit",
    "editor",   "editor-model",   "exit",        "git",          "help",      "lint",       "load",
    "ls",       "map",            "map-refresh", "model",        "models",    "multiline-mode", "ok",
    "paste",    "quit",           "read-only",   "reasoning-effort", "report", "reset",     "run",
    "save",     "settings",       "test",        "think-tokens", "tokens",    "undo",       "voice",
    "weak-model", "web"};
// Tried in this order: the first tag of the list that occurs in the text is used, even when
// another one stands earlier in the text.
constexpr std::array<std::string_view, 4> kReasoningTags = {"thinking-content-7bbeb8e1441453ad999a0bbba8a46d4b",
                                                            "think", "thinking", "reasoning"};
constexpr std::array<std::string_view, 5> kMessageOptions = {"--message", "--msg", "-m", "--message-file", "-f"};
constexpr std::array<std::string_view, 3> kMessagePrefixes = {"--message=", "--msg=", "--message-file="};
constexpr std::string_view kOkPrompt = "Ok, please go ahead and make those changes.";

// Used in two places that must agree: the longest activity span one prompt is credited, and, per
// prompt, how far past the run's own times the file's modification time may lie.
constexpr double kSpanCap = 600;

std::string_view trimSpaces(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

template <class Line>
std::string joined(const std::vector<Line>& lines) {
    std::string out;
    for (std::size_t i = 0; i < lines.size(); ++i) {
        if (i) out.push_back('\n');
        out += lines[i];
    }
    return out;
}

// The lines joined with line feeds, in `storage` unless they follow each other in one buffer with a
// line feed between each and the next, as a run's lines read from its file do: then a view of them.
std::string_view joinedView(const std::vector<std::string_view>& lines, std::string& storage) {
    if (lines.empty()) return {};
    bool adjacent = true;
    for (std::size_t i = 1; i < lines.size() && adjacent; ++i) {
        const std::string_view before = lines[i - 1];
        // Compared as numbers: a view may be empty with no buffer at all.
        const auto end = reinterpret_cast<std::uintptr_t>(before.data()) + before.size();
        // The byte after a line is read only once the next line is known to begin right behind it.
        // The line feed test matters too: a std::string ends in a zero byte there, so separate
        // strings that happen to be neighbours are not taken for one buffer.
        adjacent = before.data() != nullptr && reinterpret_cast<std::uintptr_t>(lines[i].data()) == end + 1 &&
                   before.data()[before.size()] == '\n';
    }
    if (adjacent) {
        const std::string_view& last = lines.back();
        // Runs from the first line's first byte to the last line's last one, so the line feeds
        // between them are included and the one after the last is not. The result lives only as
        // long as the run's buffer; in the other case below, as long as `storage`.
        return {lines.front().data(), static_cast<std::size_t>(last.data() + last.size() - lines.front().data())};
    }
    storage = joined(lines);
    return storage;
}

std::vector<std::string_view> words(std::string_view s) {
    std::vector<std::string_view> out;
    std::size_t i = 0;
    while (i < s.size()) {
        while (i < s.size() && s[i] == ' ') ++i;
        const std::size_t start = i;
        while (i < s.size() && s[i] != ' ') ++i;
        if (i > start) out.push_back(s.substr(start, i - start));
    }
    return out;
}

bool isHex(char c) { return (c >= '0' && c <= '9') || (c >= 'a' && c <= 'f') || (c >= 'A' && c <= 'F'); }

// Tells a commit report from prose that begins with "Commit ": the first word must be seven or
// more hexadecimal digits. "1a2b3c4 fix parser" passes, while "message was empty" fails at its
// "m".
bool isCommitLine(std::string_view rest) {
    const auto w = words(rest);
    if (w.empty() || w[0].size() < 7) return false;
    return std::all_of(w[0].begin(), w[0].end(), isHex);
}

template <std::size_t N>
bool isOneOf(std::string_view s, const std::array<std::string_view, N>& list) {
    return std::find(list.begin(), list.end(), s) != list.end();
}

TokenUsage tokensOf(const AiderFormat::UsageReport& r) {
    TokenUsage t;
    // The sent count is taken to include the cached tokens, which are reported apart: 1000 sent
    // with 600 read from the cache and 100 written to it leaves 300 of plain input. Rounded
    // figures could make this negative, hence the floor of zero.
    const int64_t input = r.sent - r.cacheHit - r.cacheWrite;
    t.input = input > 0 ? input : 0;
    t.output = r.received;
    t.cacheRead = r.cacheHit;
    t.cacheWrite = r.cacheWrite;
    return t;
}

std::string_view withoutDotSlash(std::string_view p) {
    if (p.starts_with("./")) p.remove_prefix(2);
    return p;
}

// A reply and Aider's output may name one file from different folders, so either path may be the
// tail of the other, but only at a slash: "src/a.cpp" matches "a.cpp", and "data.cpp" does not.
bool pathsMatch(std::string_view block, std::string_view printed) {
    block = withoutDotSlash(block);
    printed = withoutDotSlash(printed);
    if (block == printed) return true;
    auto endsWithComponent = [](std::string_view longer, std::string_view tail) {
        return longer.size() > tail.size() && longer.ends_with(tail) && longer[longer.size() - tail.size() - 1] == '/';
    };
    return endsWithComponent(block, printed) || endsWithComponent(printed, block);
}

}  // namespace

// ---- small text operations ----

Command resolveCommand(std::string_view text) {
    // A "!" line is the short form of /run; everything behind the mark is its argument, without
    // any look-up in the command list.
    if (text.starts_with('!')) return {"run", std::string(trimSpaces(text.substr(1)))};
    const std::string_view t = trimSpaces(text);
    std::size_t headEnd = 0;
    while (headEnd < t.size()) {
        const TextClean::Scalar s = TextClean::scalarAt(t, headEnd);
        if (s.valid && TextClean::isWhiteSpace(s.value)) break;
        headEnd += s.length;
    }
    const std::string_view head = t.substr(0, headEnd);
    // The first character is dropped as the slash without being checked, so callers pass text that
    // starts with one. Lowercasing ASCII keeps the length, which lets the next step find the
    // arguments at word.size() + 1: "/ask why" gives "ask" and, from position 4, "why".
    const std::string word = asciiLowercased(head.empty() ? head : head.substr(1));
    Command out;
    out.args = std::string(TextClean::trim(t.substr(std::min(t.size(), word.size() + 1))));
    // Exact names go first, because some are prefixes of others: "model" also begins "models" and
    // would otherwise count as ambiguous.
    if (isOneOf(word, kCommands)) {
        out.name = word;
        return out;
    }
    std::optional<std::string_view> only;
    int found = 0;
    for (std::string_view c : kCommands) {
        if (c.starts_with(word)) {
            only = c;
            ++found;
        }
    }
    // A prefix counts only when a single command begins with it: "/und" becomes "undo", but "/re"
    // fits read-only, reasoning-effort, report and reset and leaves the name absent. A lone "/"
    // fits all of them and is left unnamed as well. The arguments are filled in either way.
    if (found == 1) out.name = std::string(*only);
    return out;
}

// Takes the first tagged section out of a reply and joins the text on both sides of it into the
// answer: "<think>a</think>b" gives the thinking "a" and the answer "b". Later sections stay in
// the answer. Without a tag the text comes back whole and untrimmed.
Reasoning splitReasoning(std::string_view text) {
    for (std::string_view tag : kReasoningTags) {
        const std::string open = "<" + std::string(tag) + ">";
        const std::size_t at = text.find(open);
        if (at == std::string_view::npos) continue;
        const std::string close = "</" + std::string(tag) + ">";
        const std::size_t bodyStart = at + open.size();
        const std::size_t end = text.find(close, bodyStart);
        std::string thinking;
        std::string answer(text.substr(0, at));
        if (end != std::string_view::npos) {
            thinking = std::string(text.substr(bodyStart, end - bodyStart));
            answer.append(text.substr(end + close.size()));
        } else {
            // No closing tag, as in a reply broken off while reasoning: the rest is all thinking,
            // and the answer is just what stood before the tag.
            thinking = std::string(text.substr(bodyStart));
        }
        Reasoning r;
        r.thinking = trimmedNonEmpty(thinking);
        r.answer = std::string(TextClean::trim(answer));
        return r;
    }
    return {std::nullopt, std::string(text)};
}

// Recognises the command line Aider was started with, by its first word without its folders
// ("/usr/local/bin/aider" counts as "aider") or by Python's module switch. interpretOf drops the
// line it accepts from the notes, so a banner taken for a launch would lose the version.
bool isLaunchLine(std::string_view line) {
    const auto w = words(line);
    if (w.empty()) return false;
    std::string_view first = w[0];
    if (const std::size_t slash = first.rfind('/'); slash != std::string_view::npos) first = first.substr(slash + 1);
    if (asciiLowercased(first).starts_with("aider")) {
        // Aider's own banner, "Aider v0.80.0", names the program too but carries its version.
        const bool banner = w[0] == "Aider" && w.size() > 1 && w[1].size() > 1 && w[1][0] == 'v' &&
                            w[1][1] >= '0' && w[1][1] <= '9';
        return !banner;
    }
    return FastText::contains(line, " -m aider");
}

bool launchIsExec(std::string_view line) {
    // Must precede the word loop: "-m" is among the message options, and Python's module switch
    // would be read as one.
    if (FastText::contains(line, " -m aider")) return false;
    for (std::string_view w : words(line)) {
        if (isOneOf(w, kMessageOptions)) return true;
        for (std::string_view p : kMessagePrefixes)
            if (w.starts_with(p)) return true;
    }
    return false;
}

std::optional<std::string> modelName(std::string_view rest) {
    const std::size_t with = rest.find(" with ");
    // "m1 with diff edit format" gives "m1"; a line without " with " is the name as a whole.
    const std::string_view name = trimSpaces(with == std::string_view::npos ? rest : rest.substr(0, with));
    if (name.empty()) return std::nullopt;
    return std::string(name);
}

std::optional<std::string> editFormat(std::string_view rest) {
    const std::size_t with = rest.find(" with ");
    if (with == std::string_view::npos) return std::nullopt;
    // The search starts behind the six characters of " with ". For "m1 with diff edit format", "
    // with " is found at 2 and the end at 12, leaving the four characters "diff".
    const std::size_t end = rest.find(" edit format", with + 6);
    if (end == std::string_view::npos) return std::nullopt;
    return std::string(rest.substr(with + 6, end - with - 6));
}

// ---- interpretation ----

namespace {

std::vector<std::string_view> viewsOf(const std::vector<std::string>& lines) { return {lines.begin(), lines.end()}; }

// A run's events of its start and lines.
Interpretation interpretOf(std::optional<double> start, std::span<const std::string_view> lines,
                           const std::vector<AiderFormat::InputEntry>& inputs) {
    Interpretation out;
    std::vector<AiderEvent>& events = out.events;
    AiderRunMeta& meta = out.meta;

    // The time given to every event as its turn's. It starts as the run's own and moves when a
    // prompt or command is found in the input history; one that is not found keeps the time of the
    // turn before.
    std::optional<double> turn = start;
    // The first input entry still open for matching. It never moves back, so a prompt typed twice
    // takes two entries in turn.
    std::size_t cursor = 0;
    std::vector<std::string> collapsedInputs;  // made on the first look-up
    // The event of the last reply; it and its answer, as written, are what an editor model's prompt
    // repeats. The answer is split out only when a prompt is compared with it.
    std::optional<std::size_t> recent;
    // The collapsed text the log is expected to repeat as the next user block. It holds through
    // replies and output, and the next user block that is recorded replaces or clears it.
    std::optional<std::string> pendingEcho;
    bool help = false;
    bool editor = false;
    bool launched = false;
    std::vector<std::string_view> notes;

    // Read at the moment an event is made: a model line later in the run changes the events after
    // it and leaves the earlier ones with the model they had.
    auto currentModel = [&]() -> std::optional<std::string> {
        if (editor && meta.editorModel) return meta.editorModel;
        return meta.model;
    };
    // The reference points into the vector and may dangle after the next emit, so callers fill in
    // the extra fields at once.
    auto emit = [&](EventKind kind, std::string text) -> AiderEvent& {
        AiderEvent e;
        e.kind = kind;
        e.text = std::move(text);
        e.turnAt = turn;
        events.push_back(std::move(e));
        return events.back();
    };
    // Called before each event made from an output line, so that the plain lines above it come
    // first and the events keep the log's order.
    auto flushNotes = [&] {
        if (notes.empty()) return;
        std::string text;
        for (std::size_t i = 0; i < notes.size(); ++i) {
            if (i) text.push_back('\n');
            text.append(notes[i]);
        }
        emit(EventKind::note, std::move(text));
        notes.clear();
    };
    auto match = [&](std::string_view text) -> std::optional<double> {
        if (collapsedInputs.empty() && !inputs.empty()) {
            collapsedInputs.reserve(inputs.size());
            for (const auto& entry : inputs) collapsedInputs.push_back(collapsed(entry.text));
        }
        const std::string c = collapsed(text);
        // Looks at 64 entries at most. A match at 5 with the cursor at 2 moves it to 6 and gives
        // up the entries between; a miss leaves it where it was, so one prompt without an entry
        // does not cost the later ones theirs.
        const std::size_t end = std::min(inputs.size(), cursor + 64);
        for (std::size_t k = cursor; k < end; ++k) {
            if (collapsedInputs[k] == c) {
                cursor = k + 1;
                return inputs[k].at;
            }
        }
        return std::nullopt;
    };

    for (const AiderFormat::Block& block : AiderFormat::lineBlocks(lines)) {
        switch (block.kind) {
            case AiderFormat::Block::Kind::reply: {
                std::string all;
                const std::string_view text = TextClean::trim(joinedView(block.lines, all));
                if (text.empty()) break;
                // Taken before the emit, when the size is the index the reply is about to get. An
                // index stays right when the vector grows, where a pointer would not.
                recent = events.size();
                emit(EventKind::reply, std::string(text)).model = currentModel();
                break;
            }
            case AiderFormat::Block::Kind::user: {
                const std::string all = joined(block.lines);
                const std::string text(TextClean::trim(all));
                // An empty entry makes no event and leaves the turn, the editor state and the
                // expected repeat alone; it only stops the last reply from being compared with a
                // later block.
                if (text.empty() || text == "<blank>") {
                    recent.reset();
                    break;
                }
                const std::string c = collapsed(text);
                // After "/ask why" the log may hold "why" as well. It is dropped before the input
                // history is consulted, so the question counts as one prompt and no entry is used
                // up for the repeat.
                if (pendingEcho && c == *pendingEcho) {
                    recent.reset();
                    pendingEcho.reset();
                    break;
                }
                // The counterpart for /help: what follows is recognised by its opening words,
                // since it is not the user's text word for word.
                if (help && text.starts_with("# Question:")) {
                    help = false;
                    recent.reset();
                    pendingEcho.reset();
                    break;
                }
                // A user block that repeats the last reply is the architect's plan being passed to
                // the editor model. The minimum of 20 characters keeps a short typed line, such as
                // "yes", from being taken for one. Output between the two does not matter, as only
                // user blocks and newer replies change `recent`.
                if (recent && TextClean::characterCount(c) >= 20 &&
                    (AiderFormat::sameCollapsed(events[*recent].text, c) ||
                     AiderFormat::sameCollapsed(splitReasoning(events[*recent].text).answer, c))) {
                    emit(EventKind::handoff, {}).model = meta.editorModel;
                    // Stays set until the next recorded user block, so the replies and usage that
                    // follow the handoff are credited to the editor model.
                    editor = true;
                    help = false;
                    recent.reset();
                    pendingEcho.reset();
                    break;
                }
                bool setHelp = false;
                std::optional<std::string> setEcho;
                // A confirmation question with its answer is kept as a note. It is not looked up
                // in the input history, so neither the turn's time nor the cursor moves, but it
                // still ends the previous turn's state below.
                if (FastText::contains(text, "(Y)es/(N)o")) {
                    emit(EventKind::note, text);
                } else {
                    // Looked up as typed, slash and all, before a command is reduced to its
                    // arguments. The turn is moved before the emit, so the event itself already
                    // carries the new time.
                    const std::optional<double> at = match(text);
                    if (at) turn = at;
                    AiderEvent* e = nullptr;
                    if (text.starts_with('/') || text.starts_with('!')) {
                        const Command cmd = resolveCommand(text);
                        const std::string name = cmd.name.value_or("");
                        // "/ask why" becomes the prompt "why" with "/ask why" kept for display.
                        // Without arguments there is no question, and the line falls through to a
                        // plain command.
                        if (!text.starts_with('!') && isOneOf(name, kEchoingCommands) && !cmd.args.empty()) {
                            e = &emit(EventKind::prompt, cmd.args);
                            e->display = text;
                            setEcho = collapsed(cmd.args);
                        } else if (!text.starts_with('!') && name == "ok") {
                            std::string prompt(kOkPrompt);
                            if (!cmd.args.empty()) prompt += " " + cmd.args;
                            // Collapsed before the text is moved into the event on the next line;
                            // afterwards `prompt` could no longer be relied on.
                            setEcho = collapsed(prompt);
                            e = &emit(EventKind::prompt, std::move(prompt));
                            e->display = text;
                        } else if (!text.starts_with('!') && name == "help" && !cmd.args.empty()) {
                            e = &emit(EventKind::prompt, cmd.args);
                            e->display = text;
                            setHelp = true;
                        } else {
                            e = &emit(EventKind::command, text);
                        }
                    } else {
                        e = &emit(EventKind::prompt, text);
                    }
                    // Absent when the history has no entry for it; the readers of the event then
                    // have just the turn's time to go by.
                    e->at = at;
                }
                recent.reset();
                editor = false;
                help = setHelp;
                pendingEcho = std::move(setEcho);
                break;
            }
            case AiderFormat::Block::Kind::output: {
                notes.clear();
                const auto& lines = block.lines;
                for (std::size_t i = 0; i < lines.size(); ++i) {
                    const std::string_view line = lines[i];
                    // Accepted once per run and only before a version has been seen, so a later
                    // line that happens to start with "aider" remains a note.
                    if (!launched && !meta.version && isLaunchLine(line)) {
                        meta.isExec = launchIsExec(line);
                        launched = true;
                        continue;
                    }
                    if (line.starts_with("Tokens: ")) {
                        std::optional<std::string_view> continuation;
                        // The cost may stand on a line of its own; stepping the index here keeps
                        // that line from being handled a second time as a note.
                        if (i + 1 < lines.size() && lines[i + 1].starts_with("Cost: ")) continuation = lines[++i];
                        if (auto report = AiderFormat::usageReport(line, continuation)) {
                            flushNotes();
                            std::string text(line);
                            if (continuation) text.append(" ").append(*continuation);
                            AiderEvent& e = emit(EventKind::usage, std::move(text));
                            e.model = currentModel();
                            e.report = *report;
                            continue;
                        }
                    }
                    if (line.starts_with("Aider v")) meta.version = trimmedNonEmpty(trimSpaces(line.substr(7)));
                    // These lines, like the version above and the other models below, set the
                    // run's facts and still go on to the notes, where the transcript shows them.
                    // The last one wins, and one without " with " clears the edit format too.
                    if (line.starts_with("Main model: ") || line.starts_with("Model: ")) {
                        const std::string_view rest = line.substr(line.starts_with("Main model: ") ? 12 : 7);
                        meta.model = modelName(rest);
                        meta.editFormat = editFormat(rest);
                    }
                    if (line.starts_with("Editor model: ")) meta.editorModel = modelName(line.substr(14));
                    if (line.starts_with("Weak model: ")) meta.weakModel = modelName(line.substr(12));

                    if (line.starts_with("Applied edit to ")) {
                        flushNotes();
                        emit(EventKind::edit, std::string(trimSpaces(line.substr(16))));
                    } else if (line.starts_with("Creating empty file ")) {
                        flushNotes();
                        emit(EventKind::create, std::string(trimSpaces(line.substr(20))));
                    } else if (line.starts_with("Commit ") && isCommitLine(line.substr(7))) {
                        flushNotes();
                        emit(EventKind::commit, std::string(line.substr(7)));
                    } else if (line.starts_with("Running ") && line.size() > 8) {
                        // The length test leaves a bare "Running " among the notes instead of
                        // making a shell call without a command.
                        flushNotes();
                        emit(EventKind::shell, std::string(line.substr(8)));
                    } else if (FastText::contains(line, "SEARCH/REPLACE block") && FastText::contains(line, "failed to match")) {
                        flushNotes();
                        emit(EventKind::editFailed, std::string(line));
                    } else {
                        notes.push_back(line);
                    }
                }
                flushNotes();
                break;
            }
        }
    }
    return out;
}

}  // namespace

Interpretation interpret(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs) {
    // The vector of views is a temporary that lasts until interpretOf returns, and the views point
    // into the run's strings, so the run must outlive the call.
    return interpretOf(run.start, viewsOf(run.lines), inputs);
}

Interpretation interpret(const AiderFormat::RunText& run, const std::vector<AiderFormat::InputEntry>& inputs) {
    return interpretOf(run.start, run.lines(), inputs);
}

// ---- summary ----

namespace {

// Aider appends to its log while it runs, so the file's modification time is the last run's last
// write, unless the file was copied, restored or touched since: a one-prompt run would then span
// the months up to the copy. A time later than the run's own times by more than its prompts could
// have kept Aider writing (the span one prompt's work is credited, each) is not the run's.
std::optional<double> fileTimeOfRun(const RunContext& context, std::optional<double> ownLatest, std::ptrdiff_t prompts) {
    if (!context.isLast || !context.fileMtime) return std::nullopt;
    // With the run's latest own time at 1000 and two prompts, the limit is 1000 + 2 * 600 = 2200:
    // a file time of 2100 is used and 2500 is refused. A run without prompts is allowed one span,
    // and one without times of its own takes the file's as it is.
    if (ownLatest && *context.fileMtime > *ownLatest + kSpanCap * static_cast<double>(std::max<std::ptrdiff_t>(prompts, 1)))
        return std::nullopt;
    return context.fileMtime;
}

std::optional<SessionSummary> summaryOf(std::optional<double> start, std::span<const std::string_view> lines,
                                        const std::vector<AiderFormat::InputEntry>& inputs, const RunContext& context) {
    const Interpretation interpretation = interpretOf(start, lines, inputs);
    const auto& events = interpretation.events;
    const AiderRunMeta& meta = interpretation.meta;

    // Decides how replies are counted: with usage lines, those carry the tokens and the model;
    // without any, each reply is entered below with zero tokens so that its model and time are
    // still recorded.
    const bool anyUsage = std::any_of(events.begin(), events.end(), [](const AiderEvent& e) { return e.kind == EventKind::usage; });

    // The run's own times: the header's, the prompts' and the input entries'.
    std::optional<double> earliest, latest = start;
    // `latest` begins at the run's start and `earliest` begins empty, because the creation date
    // takes the start first and turns to `earliest` only when the header gave no time.
    auto widen = [&](double t) {
        if (!earliest || t < *earliest) earliest = t;
        if (!latest || t > *latest) latest = t;
    };
    for (const AiderEvent& e : events)
        if (e.at) widen(*e.at);
    for (const auto& entry : inputs) widen(entry.at);
    const std::optional<double> fileEnd = fileTimeOfRun(context, latest,
        std::count_if(events.begin(), events.end(), [](const AiderEvent& e) { return e.kind == EventKind::prompt; }));

    // The moments at which a prompt's work may be taken to have ended: the next typed input or,
    // for the last run, the file's time.
    std::vector<double> known;
    known.reserve(inputs.size() + 1);
    for (const auto& entry : inputs) known.push_back(entry.at);
    if (fileEnd) known.push_back(*fileEnd);
    std::sort(known.begin(), known.end());
    auto spanEnd = [&](double after) -> std::optional<double> {
        // Strictly later, so a prompt is not ended by its own entry. With known times 100, 160 and
        // 2000, the prompt at 100 runs to 160, the one at 160 is capped at 760, and the one at
        // 2000 has no span.
        const auto it = std::upper_bound(known.begin(), known.end(), after);
        if (it == known.end()) return std::nullopt;
        return *it;
    };

    SessionTally tally;
    bool lastWasReply = false;
    bool anySessionCost = false;
    double highestSessionCost = 0;
    int64_t replies = 0;
    for (const AiderEvent& e : events) {
        switch (e.kind) {
            case EventKind::prompt:
                tally.notePrompt(e.text, e.at ? e.at : e.turnAt);
                lastWasReply = false;
                if (e.at) {
                    if (const auto end = spanEnd(*e.at)) tally.activity.addSpan(*e.at, std::min(*end, *e.at + kSpanCap));
                }
                break;
            case EventKind::reply:
                tally.noteMessage();
                ++replies;
                lastWasReply = true;
                if (!anyUsage) tally.usage.add(TokenUsage{}, e.model, e.turnAt, std::nullopt, true);
                break;
            case EventKind::usage:
                if (!e.report) break;
                {
                    std::optional<double> cost;
                    // A zero or non-finite cost is passed on as absent rather than as a price of
                    // nothing.
                    if (e.report->messageCost && std::isfinite(*e.report->messageCost) && *e.report->messageCost > 0)
                        cost = e.report->messageCost;
                    tally.usage.add(tokensOf(*e.report), e.model, e.turnAt, cost, true);
                    if (e.report->sessionCost) {
                        // The session's cost is repeated in each report, so the highest is kept
                        // instead of a sum: 0.01, 0.03 and 0.06 give 0.06. The kept value stands
                        // first in std::max, which returns it when the new one is not a number.
                        highestSessionCost = anySessionCost ? std::max(highestSessionCost, *e.report->sessionCost)
                                                            : std::max(0.0, *e.report->sessionCost);
                        anySessionCost = true;
                    }
                }
                break;
            case EventKind::edit:
            case EventKind::create:
                tally.noteTool(e.kind == EventKind::edit ? "edit" : "create");
                tally.noteFile(TesselRender::absolute(e.text, context.cwd));
                break;
            case EventKind::shell: tally.noteTool("shell"); break;
            case EventKind::commit: tally.noteTool("commit"); break;
            case EventKind::editFailed: tally.noteToolError(); break;
            case EventKind::command:
                if (resolveCommand(e.text).name == "web") tally.noteWebFetches();
                break;
            case EventKind::note:
            case EventKind::handoff: break;
        }
    }
    // A run that holds just notes or commands, such as one opened and left again, gives no
    // session.
    if (tally.promptCount == 0 && replies == 0) return std::nullopt;

    // Dates: the run's own times and, for the last run, the file's time when it is the run's.
    const std::optional<double> created = start ? start : earliest;
    std::optional<double> updated = latest;
    // The file's time can only move the end later, never before a time the run itself recorded.
    if (fileEnd) updated = updated ? std::max(*updated, *fileEnd) : *fileEnd;
    if (!updated) updated = created;
    tally.firstTs = created;
    tally.lastTs = updated;

    // Covers a run with prompts but neither a reply nor usage, which would otherwise name no
    // model.
    if (tally.usage.models().empty() && meta.model) tally.usage.noteModel(meta.model);

    StorageRef storage = StorageRef::file(context.path, context.inputPath ? std::vector<std::string>{*context.inputPath}
                                                                          : std::vector<std::string>{});
    storage.key = context.storageKey;
    SessionSummary s(AgentID::aider, context.nativeID, std::move(storage));
    tally.apply(s);
    if (anySessionCost && highestSessionCost > 0) s.recordedCost = highestSessionCost;
    s.cwd = context.cwd;
    s.source = meta.isExec ? "Exec" : "CLI";
    s.isProgrammatic = meta.isExec;
    s.agentVersion = meta.version;
    int64_t size = 0;
    // One byte is added per line for its line feed, so "ab" and an empty line make 4. The header
    // is not among the lines and is not counted, nor is text that was cut from an oversized run.
    for (const std::string_view line : lines) size += static_cast<int64_t>(line.size()) + 1;
    s.sizeBytes = size;
    // Usage, edits and commits after a reply leave this true; only a later prompt makes it false.
    s.endedOnAssistant = lastWasReply;
    if (meta.version) s.extras["Aider"] = *meta.version;
    if (meta.editFormat) s.extras["Edit format"] = *meta.editFormat;
    if (meta.editorModel) s.extras["Editor model"] = *meta.editorModel;
    if (meta.weakModel) s.extras["Weak model"] = *meta.weakModel;
    if (inputs.empty() && tally.promptCount > 0) s.extras["Timing"] = "No input history — times are the run's start";
    tally.corpus.add(context.cwd);
    tally.corpus.add(context.nativeID);
    // Taken after the folder and the identifier have been added, so that a search finds the
    // session by them too.
    s.searchText = tally.corpus.text();
    s.resolveTitle();
    return s;
}

}  // namespace

std::optional<SessionSummary> summary(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs,
                                      const RunContext& context) {
    return summaryOf(run.start, viewsOf(run.lines), inputs, context);
}

std::optional<SessionSummary> summary(const AiderFormat::RunText& run, const std::vector<AiderFormat::InputEntry>& inputs,
                                      const RunContext& context) {
    return summaryOf(run.start, run.lines(), inputs, context);
}

// ---- transcript ----

Transcript transcript(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs) {
    using IK = TranscriptItem::Kind;
    const Interpretation interpretation = interpret(run, inputs);
    TranscriptBuilder b;
    int64_t lastAssistant = 0;
    // True while the turn has no answer on display. Together with lastAssistant, the item that
    // receives token counts, it must be reset at each prompt, or a turn's usage would land on the
    // reply of the turn before.
    bool awaitingReply = true;
    for (const AiderEvent& e : interpretation.events) {
        switch (e.kind) {
            case EventKind::prompt:
                // Shows what the user typed, such as "/ask why", where the summary counts the bare
                // "why".
                b.add(IK::user, e.display ? *e.display : e.text, {.at = e.at});
                awaitingReply = true;
                lastAssistant = 0;
                break;
            case EventKind::command: b.add(IK::system, e.text, {.at = e.at}); break;
            case EventKind::note: b.add(IK::system, e.text); break;
            case EventKind::handoff:
                b.add(IK::system, e.model ? "Plan handed to the editor model (" + *e.model + ")"
                                          : std::string("Plan handed to the editor model"));
                break;
            case EventKind::reply: {
                const Reasoning split = splitReasoning(e.text);
                if (split.thinking) b.add(IK::thinking, *split.thinking, {.model = e.model});
                // A reply of nothing but reasoning adds no assistant item and leaves awaitingReply
                // set.
                if (!split.answer.empty()) {
                    lastAssistant = b.add(IK::assistant, split.answer, {.model = e.model});
                    awaitingReply = false;
                }
                break;
            }
            case EventKind::usage:
                if (!e.report) break;
                // With no answer to attach the tokens to, the report is shown as its own line of
                // text.
                if (awaitingReply) b.add(IK::system, e.text);
                else b.attachTokens(tokensOf(*e.report), lastAssistant);
                break;
            case EventKind::edit:
                b.add(IK::toolCall, "", {.toolName = "edit", .toolInput = e.text, .toolSummary = "Edit " + e.text});
                break;
            case EventKind::create:
                b.add(IK::toolCall, "", {.toolName = "create", .toolInput = e.text, .toolSummary = "Create " + e.text});
                break;
            case EventKind::commit:
                b.add(IK::toolCall, "",
                      {.toolName = "commit", .toolInput = e.text, .toolSummary = "Commit " + TextClean::oneLine(e.text, 90)});
                break;
            case EventKind::shell:
                b.add(IK::toolCall, "",
                      {.toolName = "shell",
                       .toolInput = e.text,
                       .toolSummary = ToolSummary::describe("shell", JSONObject{{"command", JSONValue(e.text)}})});
                break;
            case EventKind::editFailed: b.add(IK::toolResult, e.text, {.isError = true}); break;
        }
    }
    if (interpretation.events.empty()) b.notes.push_back("This aider run has no conversation.");
    return std::move(b).build();
}

ArtifactReport artifacts(const AiderFormat::Run& run, const std::vector<AiderFormat::InputEntry>& inputs,
                         const std::optional<std::string>& cwd) {
    const Interpretation interpretation = interpret(run, inputs);
    ArtifactCollector collector;
    // The edits that replies proposed and no "Applied edit to" line has confirmed yet. A proposal
    // alone does not count as a written file.
    std::vector<EditBlock> pending;
    for (const AiderEvent& e : interpretation.events) {
        switch (e.kind) {
            // Blocks not applied by the time of the next prompt are dropped, so that a later edit
            // of the same file is not credited with them.
            case EventKind::prompt: pending.clear(); break;
            case EventKind::reply: {
                // Only the answer is searched; a block the model drafted while reasoning is no
                // proposal.
                auto found = editBlocks(splitReasoning(e.text).answer);
                pending.insert(pending.end(), std::make_move_iterator(found.begin()), std::make_move_iterator(found.end()));
                break;
            }
            case EventKind::edit: {
                const std::string path = TesselRender::absolute(e.text, cwd);
                std::vector<EditBlock> rest;
                bool any = false;
                for (EditBlock& b : pending) {
                    // One applied line takes all pending blocks for its file, in the order they
                    // were proposed. The others wait for their own line, and a block without a
                    // path matches none and lasts until the next prompt.
                    if (!b.path || !pathsMatch(*b.path, e.text)) {
                        rest.push_back(std::move(b));
                        continue;
                    }
                    any = true;
                    switch (b.kind) {
                        case EditBlock::Kind::replace: collector.edit(path, {{b.old, b.new_}}, e.turnAt); break;
                        case EditBlock::Kind::whole: collector.write(path, b.new_, e.turnAt); break;
                        case EditBlock::Kind::udiff: collector.patch(path, b.new_, e.turnAt); break;
                    }
                }
                pending = std::move(rest);
                // The log says the file was changed although no block explains how; an edit
                // without contents keeps it in the report.
                if (!any) collector.edit(path, {}, e.turnAt);
                break;
            }
            case EventKind::create:
                collector.write(TesselRender::absolute(e.text, cwd), std::string_view(), e.turnAt, true);
                break;
            default: break;
        }
    }
    return collector.build(true);
}

}  // namespace ludrel::AiderSession
