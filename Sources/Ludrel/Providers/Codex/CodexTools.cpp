/*
 * Turns recorded tool calls into display text, one-line summaries and file operations, and their
 * outputs into text with an error flag. patchText decides whether a call carries a patch;
 * inputText and summary ask it first and fall back to the command, then to the arguments or free
 * text. patchOps parses a patch and passes each path through resolve, which rests on the same
 * joining code as standardize. Nothing is kept between calls.
 */
#include "Ludrel/Providers/Codex/CodexTools.h"

#include <charconv>
#include <utf8proc.h>
#include <vector>

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Codex/CodexPatch.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CodexTools {

namespace {
constexpr std::string_view kBegin = "*** Begin Patch";
constexpr std::string_view kEnd = "*** End Patch";

bool contains(std::string_view text, std::string_view needle) { return text.find(needle) != std::string_view::npos; }
}  // namespace

bool isShell(std::string_view p) {
    return p == "bash" || p == "sh" || p == "zsh" || p == "/bin/bash" || p == "/bin/sh" || p == "/bin/zsh" ||
           p == "/usr/bin/bash" || p == "/usr/bin/zsh";
}

namespace {

// The parts of `path` written after the `parts` parts already in `out`, as standardize takes them: a
// ".." of an absolute path takes back the part written last. Every file a patch names passes here,
// so the path is built in the one string it ends in. Parts kept follow each other in `path` with one
// "/" between them, as they do in `out`: each run of them is appended at once, a part left out or
// taken back ending the run. The parts are short, so each is found by a plain loop over its bytes,
// where a search call costs more than the part.
void addParts(std::string& out, size_t& parts, bool absolute, std::string_view path) {
    // Offsets into `path`; equal values mean that no run is open. For "a/b/./c" the run "a/b" is
    // appended when "." is met, then a "/" and the new run "c" follow.
    size_t runStart = 0, runEnd = 0;  // the kept parts not yet appended
    auto flush = [&] {
        out.append(path.data() + runStart, runEnd - runStart);
        runStart = runEnd;
    };
    size_t pos = 0;
    for (;;) {
        size_t end = pos;
        while (end < path.size() && path[end] != '/') ++end;
        const size_t slash = end < path.size() ? end : std::string_view::npos;
        const std::string_view part = path.substr(pos, end - pos);
        if (part.empty() || part == ".") {
            flush();
        } else if (part == ".." && absolute) {
            // The part to take back may still be waiting in the run, so it has to reach `out`
            // before `out` is cut.
            flush();
            // At the root there is nothing to take back, and the ".." is dropped. Otherwise "/a/b"
            // is cut at its last "/" to "/a", and "/a" to "/".
            if (parts > 0) {
                // Parts hold no "/": the one before the last part separates it, or is the root's.
                out.resize(parts == 1 ? 1 : out.rfind('/'));
                --parts;
            }
        } else {
            // A ".." of a relative path lands here too and is kept, as nothing is known of the
            // folder it starts from.
            if (runStart == runEnd) {
                // The "/" before a run is written here, because the run itself starts at its first
                // part. With no parts yet, `out` is empty or already holds the root's "/".
                if (parts > 0) out += '/';
                runStart = pos;
            }
            runEnd = end;
            ++parts;
        }
        if (slash == std::string_view::npos) break;
        pos = slash + 1;
    }
    // The offsets belong to this `path` alone, so the last run must be written before a second
    // call goes on with another string.
    flush();
}

// standardize(first + "/" + second) without joining them; of `first` alone when `second` is absent.
std::string standardizeJoined(std::string_view first, std::optional<std::string_view> second) {
    // An empty `first` with a `second` stands for "/" + second, which is absolute.
    const bool absolute = first.empty() ? second.has_value() : first.front() == '/';
    std::string out;
    out.reserve(first.size() + (second ? second->size() + 1 : 0) + 1);
    if (absolute) out = "/";
    size_t parts = 0;
    addParts(out, parts, absolute, first);
    if (second) addParts(out, parts, absolute, *second);
    // A relative path whose parts all vanish, such as "./", becomes "."; only an empty path on its
    // own stays empty.
    if (out.empty()) return std::string(!second && first.empty() ? "" : ".");
    return out;
}

}  // namespace

std::string standardize(std::string_view path) { return standardizeJoined(path, std::nullopt); }

std::string resolve(std::string_view path, const std::optional<std::string>& cwd) {
    std::string_view p = TextClean::trim(path);
    if (p.starts_with("/")) return standardize(p);
    // The home folder and the rest are standardised as one path, so a ".." in the rest can climb
    // out of home: with home "/h", "~/../x" gives "/x". The working folder plays no part.
    if (p.starts_with("~/")) return standardizeJoined(PathDisplay::home(), p.substr(2));
    if (cwd && !cwd->empty()) return standardizeJoined(*cwd, p);
    return std::string(p);
}

std::optional<std::string> command(const JSONObject* args) {
    if (!args) return std::nullopt;
    if (auto cmd = args->nonEmpty("cmd")) return cmd;
    if (auto cmd = args->nonEmpty("command")) return cmd;
    const JSONArray* list = args->arr("command");
    if (!list) return std::nullopt;
    std::vector<std::string_view> words;
    // Elements that are not texts are skipped, and the wrapper test below sees only the words
    // kept.
    for (const auto& v : *list)
        if (const std::string* s = v.string()) words.push_back(*s);
    if (words.empty()) return std::nullopt;
    size_t from = 0;
    // Three words are required so that a bare "bash -lc" keeps its words. ["bash", "-lc", "git
    // status"] starts at index 2 and gives "git status". Words are joined without quoting, so the
    // result cannot be reliably split back into the list.
    if (words.size() >= 3 && isShell(words[0]) && (words[1] == "-lc" || words[1] == "-c")) from = 2;
    std::string out;
    for (size_t i = from; i < words.size(); ++i) {
        if (i > from) out += ' ';
        out += words[i];
    }
    return out;
}

std::optional<std::string> extractPatch(std::string_view text) {
    size_t begin = text.find(kBegin);
    if (begin == std::string_view::npos) return std::nullopt;
    size_t end = text.find(kEnd, begin + kBegin.size());
    // A patch without its end marker, such as one cut short, is still taken, up to the end of the
    // text.
    if (end == std::string_view::npos) return std::string(text.substr(begin));
    return std::string(text.substr(begin, end + kEnd.size() - begin));
}

namespace {
// A text that starts with the marker comes back whole, with whatever follows its end marker; one
// with the marker further in is cut to the patch; one without it is unchanged.
std::string envelopeOrWhole(const std::string& text) {
    if (text.starts_with(kBegin)) return text;
    if (auto p = extractPatch(text)) return *p;
    return text;
}
}  // namespace

std::optional<std::string> patchText(std::string_view name, const JSONObject* args, const std::optional<std::string>& input) {
    if (name == "apply_patch" || name == "applypatch") {
        if (input && input->starts_with(kBegin)) return input;
        // For the patch tools a "*** " anywhere is enough, so an input with file headers but no
        // begin marker still passes as a patch, whole.
        if (input && contains(*input, "*** ")) return envelopeOrWhole(*input);
        if (args) {
            auto text = args->nonEmpty("input");
            if (!text) text = args->nonEmpty("patch");
            if (text) return envelopeOrWhole(*text);
        }
    }
    // Also reached by the patch tools when neither their input nor their arguments gave a text.
    // Here the full begin marker is required, and the command is tried before the input.
    if (args) {
        if (auto cmd = command(args); cmd && contains(*cmd, kBegin)) return extractPatch(*cmd);
    }
    if (input && contains(*input, kBegin)) return extractPatch(*input);
    return std::nullopt;
}

// The raw argument text is used only when there are no parsed arguments and no free-text input.
std::string inputText(std::string_view name, const JSONObject* args, const std::optional<std::string>& rawArgs,
                      const std::optional<std::string>& input) {
    if (auto p = patchText(name, args, input)) return *p;
    if (args) {
        if (auto cmd = command(args)) return *cmd;
        return JSONText::pretty(*args);
    }
    if (input) return *input;
    if (rawArgs) return *rawArgs;
    return {};
}

std::string summary(std::string_view name, const JSONObject* args, const std::optional<std::string>& input) {
    if (auto patch = patchText(name, args, input)) {
        auto paths = CodexPatch::headerPaths(*patch);
        if (paths.empty()) return "Apply patch";
        std::string shown = PathDisplay::abbreviate(paths[0], PathDisplay::home());
        // The length is measured on the abbreviated path, in characters, not bytes. From 71 on,
        // only the file name is shown, after "…/".
        if (TextClean::characterCount(shown) >= 71) shown = "…/" + PathName::lastComponent(paths[0]);
        std::string out = "Patch " + shown;
        // The path already shown is not counted: three paths give "(+2 more)".
        if (paths.size() >= 2) out += " (+" + std::to_string(paths.size() - 1) + " more)";
        return out;
    }
    if (args) {
        if (auto cmd = command(args)) return "$ " + TextClean::oneLine(*cmd, 90);
    }
    if (name == "update_plan") return "Update plan";
    if (args) return ToolSummary::describe(name, *args);
    // ToolSummary reads an object, so free text is handed over under the key "input"; without any,
    // the object is empty.
    JSONObject wrapped;
    if (input) wrapped.set("input", JSONValue(*input));
    return ToolSummary::describe(name, wrapped);
}

Output output(const JSONValue* value) {
    if (!value) return {};
    if (const std::string* s = value->string()) {
        // Only a text whose very first character is "{" is parsed. One that fails to parse, or has
        // no "output" text, goes on to the header test below as plain text.
        if (s->starts_with("{")) {
            if (auto obj = JSONText::parseObject(*s)) {
                if (auto out = obj->str("output")) {
                    bool err = false;
                    // Without metadata or a readable exit code, the output does not count as an
                    // error.
                    if (const JSONObject* meta = obj->dict("metadata"))
                        if (auto code = meta->int_("exit_code")) err = *code != 0;
                    return {std::move(*out), err};
                }
            }
        }
        // The header is only read for its code and stays in the returned text.
        auto code = exitCodeHeader(*s);
        return {*s, code && *code != 0};
    }
    if (const JSONArray* list = value->array()) {
        std::string text;
        // A flag, since testing `text` for emptiness would lose the break after an empty first
        // piece: "" and "b" give "\nb".
        bool first = true;
        for (const auto& e : *list) {
            std::optional<std::string_view> piece;
            if (const JSONObject* part = e.object()) {
                if (auto type = part->strView("type")) {
                    if (*type == "input_text" || *type == "output_text" || *type == "text") piece = part->strView("text");
                    else if (*type == "input_image") piece = std::string_view("[image]");
                }
            } else if (const std::string* str = e.string()) {
                piece = *str;
            }
            if (!piece) continue;
            if (!first) text += '\n';
            text += *piece;
            first = false;
        }
        // A list is never flagged as an error, whatever its texts say.
        return {std::move(text), false};
    }
    if (const JSONObject* obj = value->object()) {
        // Only an explicit false is an error; a missing "success" is not.
        bool err = obj->bool_("success") == std::optional<bool>(false);
        if (auto c = obj->str("content")) return {std::move(*c), err};
        if (auto o = obj->str("output")) return {std::move(*o), err};
        return {JSONText::pretty(*obj), err};
    }
    return {};
}

std::optional<int64_t> exitCodeHeader(std::string_view text) {
    constexpr std::string_view kHeader = "Exit code: ";
    if (!text.starts_with(kHeader)) return std::nullopt;
    std::string_view rest = text.substr(kHeader.size());
    // Length in bytes of the leading run of "-" and numeric characters. "Exit code: 1\nOutput" has
    // a run of 1 and gives 1; "12a" stops at the "a" and gives 12.
    size_t run = 0;
    while (run < rest.size()) {
        utf8proc_int32_t scalar = 0;
        auto n = utf8proc_iterate(reinterpret_cast<const utf8proc_uint8_t*>(rest.data() + run),
                                  static_cast<utf8proc_ssize_t>(rest.size() - run), &scalar);
        // Invalid UTF-8 ends the run like any other character that is not numeric.
        if (n <= 0) break;
        bool numeric = scalar == '-';
        if (!numeric) {
            auto cat = utf8proc_category(scalar);
            // Numerals of other scripts are let into the run on purpose of the check below:
            // from_chars stops at them, so "1" followed by such a digit gives none instead of 1.
            numeric = cat == UTF8PROC_CATEGORY_ND || cat == UTF8PROC_CATEGORY_NL || cat == UTF8PROC_CATEGORY_NO;
        }
        if (!numeric) break;
        run += static_cast<size_t>(n);
    }
    if (run == 0) return std::nullopt;
    std::string_view digits = rest.substr(0, run);
    int64_t value = 0;
    auto [ptr, ec] = std::from_chars(digits.data(), digits.data() + digits.size(), value);
    // The whole run must be one number. "1-2" is read up to the "-" and refused, and so is a value
    // that does not fit.
    if (ec != std::errc() || ptr != digits.data() + digits.size()) return std::nullopt;
    return value;
}

bool patchFailed(std::string_view text, bool isError) {
    if (isError) return true;
    // Trimmed first, so that a leading line break cannot hide one of the prefixes.
    std::string_view t = TextClean::trim(text);
    // Only the head decides the prefixes; "patch rejected" may sit anywhere.
    std::string lower = SearchText::lowercased(t);
    for (std::string_view p : {"apply_patch verification failed", "failed to apply patch", "invalid patch", "error:"})
        if (lower.starts_with(p)) return true;
    return contains(lower, "patch rejected");
}

std::vector<TesselFileOp> patchOps(std::string_view patch, const std::optional<std::string>& cwd, TesselDetail detail) {
    const bool full = detail == TesselDetail::full;
    std::vector<TesselFileOp> out;
    // Taken by reference so that each file's text can be moved into its operation instead of
    // copied; `file.text` must not be read after that.
    for (CodexPatch::File& file : CodexPatch::parse(patch)) {
        TesselFileOp op;
        switch (file.kind) {
            case CodexPatch::File::Kind::add:
                op.op = TesselFileOp::Op::write;
                op.path = resolve(file.path, cwd);
                if (full) op.content = std::move(file.text);
                break;
            case CodexPatch::File::Kind::update:
                op.op = TesselFileOp::Op::patch;
                // A moved file is recorded under its new path only; the old one does not appear in
                // the operation.
                op.path = resolve(file.moveTo.value_or(file.path), cwd);
                if (full) op.diff = std::move(file.text);
                break;
            case CodexPatch::File::Kind::delete_:
                op.op = TesselFileOp::Op::delete_;
                op.path = resolve(file.path, cwd);
                break;
        }
        out.push_back(std::move(op));
    }
    return out;
}

}  // namespace ludrel::CodexTools
