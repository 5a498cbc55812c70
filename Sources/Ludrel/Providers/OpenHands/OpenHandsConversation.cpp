// An OpenHands conversation folder read into TesselEvents (OpenHandsProvider's static operations).
#include <algorithm>
#include <unordered_map>

#include "Ludrel/Providers/Aider/AiderFormat.h"
#include "Ludrel/Providers/Codex/CodexTools.h"
#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Providers/Kit/WholeFileSession.h"
#include "Ludrel/Providers/OpenHands/OpenHandsProvider.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel {

namespace {

using EventKind = TesselEvent::Kind;

// Both names count as the editor tool, so displayName, fileOp and the argument trimming in
// Loader::action treat them alike.
bool isEditor(std::string_view raw) { return raw == "file_editor" || raw == "str_replace_editor"; }

// The digits right after "event-" ("event-00012-<id>.json" gives "12"), leading zeros dropped;
// empty when no digit follows.
std::string_view numberOf(std::string_view name) {
    // The name must already have passed isEventFile: substr throws on a name shorter than the six
    // characters of "event-".
    std::string_view rest = name.substr(6);
    size_t n = 0;
    while (n < rest.size() && rest[n] >= '0' && rest[n] <= '9') ++n;
    // One digit is kept, so "event-000-a.json" gives "0" and still counts as numbered rather than
    // as having no number.
    std::string_view digits = rest.substr(0, n);
    while (digits.size() > 1 && digits.front() == '0') digits.remove_prefix(1);
    return digits;
}

// "event-" and ".json" are 11 characters together, so the length test keeps out names too short to
// hold both. "event-.json" passes and is an unnumbered event file.
bool isEventFile(const FS::Entry& e) {
    return !e.isDir && e.name.size() >= 11 && e.name.starts_with("event-") && e.name.ends_with(".json");
}

// An ordering of event-file names: numbered ones by their number (as a whole number of any length),
// then by name; unnumbered ones after them, by name. `na` and `nb` are the names' numbers (empty for
// none).
bool readsBefore(std::string_view a, std::string_view na, std::string_view b, std::string_view nb) {
    // With leading zeros gone, a longer digit string is a larger number, and equal lengths compare
    // digit by digit. "9" sorts before "10" without a conversion that could overflow. Names with
    // the same number, such as event-2-a and event-02-b, fall back to the name, which keeps the
    // order strict for std::sort.
    if (!na.empty() && !nb.empty()) {
        if (na.size() != nb.size()) return na.size() < nb.size();
        if (na != nb) return na < nb;
        return a < b;
    }
    if (!na.empty() || !nb.empty()) return !na.empty();
    return a < b;
}

bool readsBefore(std::string_view a, std::string_view b) { return readsBefore(a, numberOf(a), b, numberOf(b)); }

// The arguments a scan needs: the editor's command and path (the rest, file texts included, is left
// out of a summary read).
JSONObject argumentsOf(const JSONView& object, TesselDetail detail) {
    // A value that is not an object gives empty arguments, which sends Loader::action to the
    // call's own argument text.
    if (detail == TesselDetail::full) return object.looseObject().value_or(JSONObject());
    JSONObject out;
    for (std::string_view key : {"command", "path"})
        if (auto v = object.str(key)) out.set(std::string(key), JSONValue(std::move(*v)));
    return out;
}

std::optional<std::string> stringOf(const JSONObject& o, std::string_view key) {
    if (auto v = o.strView(key)) return std::string(*v);
    return std::nullopt;
}

// Turns events into TesselEvents one at a time, in reading order. It writes into the caller's
// conversation by reference, so that object must outlive it.
struct Loader {
    OpenHandsProvider::Conversation& c;
    TesselDetail detail;
    // Tool call id to the call's position in c.events. A position stays right when the vector
    // grows and moves its elements, where a pointer would not; it relies on events only being
    // appended.
    std::unordered_map<std::string, size_t> calls;

    bool full() const { return detail == TesselDetail::full; }

    void add(TesselEvent e) { c.events.push_back(std::move(e)); }

    void message(const JSONView& o, std::optional<double> at) {
        const JSONView llm = o.dict("llm_message");
        std::string text(TextClean::trim(OpenHandsProvider::text(llm.find("content"))));
        if (text.empty()) return;
        const auto source = o.strView("source");
        // Either sign of a user is enough, and it is tested first: a message whose source is
        // "agent" but whose role is "user" becomes a user event. A message from any other source
        // without that role is dropped.
        if (source == "user" || llm.strView("role") == "user") add(TesselEvent{.kind = EventKind::user, .text = std::move(text), .at = at});
        else if (source == "agent") add(TesselEvent{.kind = EventKind::assistant, .text = std::move(text), .at = at, .model = c.model});
    }

    // One action can yield up to three events, in this order: thinking, the words said, then the
    // tool call.
    void action(const JSONView& o, std::optional<double> at) {
        // The thinking blocks, then the reasoning text, one paragraph each.
        std::string reasoning;
        bool any = false;
        auto paragraph = [&](std::string_view piece) {
            if (any) reasoning += "\n\n";
            reasoning += piece;
            any = true;
        };
        o.arr("thinking_blocks").eachObject([&](JSONView block) {
            if (auto t = block.strView("thinking")) paragraph(*t);
        });
        if (auto r = o.strView("reasoning_content")) paragraph(*r);
        if (std::string t(TextClean::trim(reasoning)); !t.empty())
            add(TesselEvent{.kind = EventKind::thinking, .text = std::move(t), .at = at});
        if (std::string words(TextClean::trim(OpenHandsProvider::text(o.find("thought")))); !words.empty())
            add(TesselEvent{.kind = EventKind::assistant, .text = std::move(words), .at = at, .model = c.model});

        const JSONView call = o.dict("tool_call");
        // An action that names no tool and carries no call or arguments is the agent's reasoning
        // alone: no call to show.
        if (!o.contains("tool_name") && !call && !o.contains("action")) return;
        std::string raw = o.nonEmpty("tool_name").value_or("");
        if (raw.empty()) raw = call.nonEmpty("name").value_or("");
        if (raw.empty()) raw = "tool";
        JSONObject args = argumentsOf(o.dict("action"), detail);
        // Reached when the action object is missing or gave nothing usable. The call's arguments
        // are then parsed from their JSON text; text that does not parse leaves the arguments
        // empty, and the call is still shown.
        if (args.empty()) {
            if (auto text = call.strView("arguments")) {
                if (auto parsed = JSONText::parseObject(*text)) {
                    if (full()) {
                        args = std::move(*parsed);
                    } else {
                        for (std::string_view key : {"command", "path"})
                            if (auto v = stringOf(*parsed, key)) args.set(std::string(key), JSONValue(std::move(*v)));
                    }
                }
            }
        }
        args.erase("kind");
        // With no working folder known yet, the folder of the first absolute path edited stands
        // in: "/a/b.txt" gives "/a" and "/b.txt" gives "/". This comes before fileOp, which
        // resolves paths against c.cwd.
        if (!c.cwd && raw == "file_editor")
            if (auto path = args.nonEmpty("path"); path && path->starts_with("/")) {
                const size_t slash = path->rfind('/');
                c.cwd = slash == 0 ? std::string("/") : path->substr(0, slash);
            }

        TesselEvent e{.kind = EventKind::tool, .at = at, .model = c.model};
        // The name and the file operation both read "command", so they must be worked out before
        // it is erased and the arguments are moved away below.
        e.toolName = OpenHandsProvider::displayName(raw, args);
        e.toolID = o.nonEmpty("tool_call_id");
        // Stays pending unless a later event with the same call id reaches result().
        e.toolStatus = TesselEvent::ToolStatus::pending;
        e.file = OpenHandsProvider::fileOp(raw, args, c.cwd, detail);
        if (full()) {
            e.toolInput = TesselRender::pretty(args, TesselRender::argumentClip);
            // The displayed name already carries the command, so it is left out of the structured
            // arguments; the printed input above keeps it.
            if (isEditor(raw)) args.erase("command");
            e.toolArgs = std::move(args);
        }
        // Taken before the event is added, so the current size is the position it will get. If an
        // id is used twice, later results go to the newer call.
        if (e.toolID) calls[*e.toolID] = c.events.size();
        add(std::move(e));
    }

    // Completes an earlier call in place instead of adding an event, so the call must have been
    // read before its result.
    void result(std::string_view kind, const JSONView& o, std::optional<double> at) {
        const JSONView observation = o.dict("observation");
        if (!c.cwd) c.cwd = observation.dict("metadata").nonEmpty("working_dir");
        const auto id = o.nonEmpty("tool_call_id");
        const auto found = id ? calls.find(*id) : calls.end();
        // Without a matching call, only an agent error with some text is kept, as a system event.
        // Other unmatched results are dropped.
        if (found == calls.end()) {
            if (kind == "AgentErrorEvent")
                if (std::string t(TextClean::trim(o.strView("error").value_or(""))); !t.empty())
                    add(TesselEvent{.kind = EventKind::system, .text = std::move(t), .at = at});
            return;
        }
        TesselEvent& call = c.events[found->second];
        // Agent errors and rejections are failures by their kind; only an observation says for
        // itself whether it failed.
        bool failed = true;
        if (kind == "ObservationEvent") failed = observation.find("is_error").flag();
        if (full()) {
            if (kind == "AgentErrorEvent") call.toolResult = o.str("error").value_or("");
            else if (kind == "UserRejectObservation") call.toolResult = "Rejected: " + o.str("rejection_reason").value_or("");
            else call.toolResult = OpenHandsProvider::text(observation.find("content"));
        }
        call.toolStatus = failed ? TesselEvent::ToolStatus::error : TesselEvent::ToolStatus::done;
        // A failed write or edit changed nothing; a failed view still shows what was looked at.
        if (failed && call.file && call.file->op != TesselFileOp::Op::read) call.file.reset();
    }

    // The time bookkeeping comes before the kind is looked at, so an event of a kind not shown
    // still moves lastAt and can give a response its time.
    void event(const JSONView& o) {
        std::optional<double> at;
        if (auto stamp = o.strView("timestamp")) at = OpenHandsProvider::date(*stamp);
        if (at) {
            // Keeps the latest time seen rather than that of the last file, since file order need
            // not be time order.
            if (!c.lastAt || *at > *c.lastAt) c.lastAt = at;
            if (auto response = o.nonEmpty("llm_response_id")) c.responseTimes.emplace(std::move(*response), *at);
        }
        const std::string_view kind = o.strView("kind").value_or("");
        if (kind == "MessageEvent") message(o, at);
        else if (kind == "ActionEvent") action(o, at);
        else if (kind == "ObservationEvent" || kind == "AgentErrorEvent" || kind == "UserRejectObservation") result(kind, o, at);
        else if (kind == "Condensation") add(TesselEvent{.kind = EventKind::system, .text = "Context condensed", .at = at});
    }
};

}  // namespace

std::optional<std::string> OpenHandsProvider::fingerprint(const std::string& dir, const std::vector<FS::Entry>& events) {
    return fingerprint(dir, events, [&] { return FileFingerprint::of(dir + "/base_state.json"); });
}

std::optional<std::string> OpenHandsProvider::fingerprint(const std::string& dir, const std::vector<FS::Entry>& events,
                                                          const std::function<std::optional<FileFingerprint>()>& state) {
    std::size_t count = 0;
    // This and lastNumber point into the entries of `events`, so nothing is copied while the
    // largest name is sought in a single pass without sorting.
    const std::string* last = nullptr;  // the one read last
    std::string_view lastNumber;
    for (const FS::Entry& e : events)
        if (isEventFile(e)) {
            ++count;
            const std::string_view number = numberOf(e.name);
            if (!last || readsBefore(*last, lastNumber, e.name, number)) {
                last = &e.name;
                lastNumber = number;
            }
        }
    // No event file was seen. That may mean an empty or vanished folder, which gives no key, or
    // one that exists but cannot be listed, which gives "unlisted".
    if (!last) {
        if (const std::error_code why = FS::listable(dir + "/events"); why && !FS::gone(why)) return "unlisted";
        return std::nullopt;
    }
    const std::optional<FileFingerprint> stateStamp = state();
    // Declared outside the expression that fills it because stateText may point into it until it
    // is appended.
    FileFingerprint::TextBuffer buffer;
    const std::string_view stateText = stateStamp ? stateStamp->text(buffer) : std::string_view("-");
    // Twelve event files and no state file give, for example, "12|event-00012-x.json|-". A new
    // event changes the first two parts, a rewritten state the third.
    std::string out = std::to_string(count);
    out.reserve(out.size() + 2 + last->size() + stateText.size());
    out += '|';
    out += *last;
    out += '|';
    out += stateText;
    return out;
}

std::vector<std::string> OpenHandsProvider::eventFiles(const std::string& dir) {
    const FS::Listing events = FS::listing(dir + "/events");
    std::vector<std::string> names;
    for (const FS::Entry& e : *events)
        if (isEventFile(e)) names.push_back(e.name);
    // The same order that fingerprint uses to pick its last name, so the file named in the key is
    // the last one load reads.
    std::sort(names.begin(), names.end(), [](const std::string& a, const std::string& b) { return readsBefore(a, b); });
    return names;
}

std::optional<double> OpenHandsProvider::date(std::string_view text) {
    if (text.size() < 19) return std::nullopt;
    // The search starts after the 19 characters of "2025-01-02T03:04:05", so the hyphens of the
    // date are not taken for an offset.
    if (text.substr(19).find_first_of("Z+-") != std::string_view::npos) return DateParse::iso(text);
    return AiderFormat::localDate(text);
}

std::string OpenHandsProvider::text(const JSONView& content) {
    if (auto s = content.str()) return std::move(*s);
    std::string out;
    bool first = true;
    content.eachElement([&](JSONView element) {
        std::optional<std::string_view> piece = element.strView();
        if (!piece && element.isObject()) {
            // An object with no type is accepted as text; one with another type is passed over
            // even if it has a "text" field.
            const JSONView type = element.find("type");
            if (!type || type.strView() == "text") piece = element.strView("text");
        }
        if (!piece) return;
        // A flag rather than a test for empty output, so an empty first part still counts: "" and
        // "a" give a line break followed by "a".
        if (!first) out.push_back('\n');
        out.append(*piece);
        first = false;
    });
    return out;
}

std::string OpenHandsProvider::displayName(std::string_view raw, const JSONObject& args) {
    const auto command = args.strView("command");
    if (!isEditor(raw) || !command) return std::string(raw);
    if (*command == "view") return "file_editor.read";
    if (*command == "create" || *command == "write") return "file_editor.create";
    if (*command == "str_replace" || *command == "insert" || *command == "append" || *command == "edit") return "file_editor.edit";
    // An unlisted command keeps its own name: "undo_edit" gives "file_editor.undo_edit".
    return "file_editor." + std::string(*command);
}

std::optional<TesselFileOp> OpenHandsProvider::fileOp(std::string_view raw, const JSONObject& args,
                                                      const std::optional<std::string>& cwd, TesselDetail detail) {
    const auto command = args.strView("command");
    const auto path = args.nonEmpty("path");
    if (!isEditor(raw) || !command || !path) return std::nullopt;
    // A summary read gets only the operation and its path; file texts and hunks are filled in for
    // a full read.
    const bool full = detail == TesselDetail::full;
    TesselFileOp op{.path = CodexTools::resolve(*path, cwd)};
    auto textOf = [&](std::string_view key) { return stringOf(args, key); };
    if (*command == "view") {
        op.op = TesselFileOp::Op::read;
    } else if (*command == "create" || *command == "write") {
        // In a full read "file_text" wins over "content", and with neither the content is an empty
        // string rather than unset.
        op.op = TesselFileOp::Op::write;
        if (full) op.content = textOf("file_text") ? textOf("file_text") : textOf("content").value_or("");
    } else if (*command == "str_replace") {
        op.op = TesselFileOp::Op::edit;
        if (full) op.hunks.push_back(EditPair{textOf("old_str").value_or(""), textOf("new_str").value_or("")});
    } else if (*command == "insert" || *command == "append") {
        // Added text is an edit with an empty old side, taken from "new_str" or else from
        // "file_text".
        op.op = TesselFileOp::Op::edit;
        if (full) {
            auto added = textOf("new_str");
            if (!added) added = textOf("file_text");
            op.hunks.push_back(EditPair{"", added.value_or("")});
        }
    } else {
        return std::nullopt;
    }
    return op;
}

std::optional<OpenHandsProvider::Conversation> OpenHandsProvider::load(const std::string& dir, TesselDetail detail) {
    if (!FS::isDir(dir)) return std::nullopt;
    Conversation c;
    const size_t slash = dir.rfind('/');
    // The id is the last part of the path, so "/x/conversations/abc" gives "abc"; a trailing slash
    // would leave it empty.
    c.id = slash == std::string::npos ? dir : dir.substr(slash + 1);
    // Read before the events, because the loader stamps c.model on replies and calls and resolves
    // file paths against c.cwd.
    if (const auto state = WholeFileSession::document(dir + "/base_state.json")) {
        const JSONView root = *state;
        c.model = root.dict("agent").dict("llm").nonEmpty("model");
        const JSONView workspace = root.dict("workspace");
        // The first key with a non-empty value wins. If none has one, c.cwd stays empty and the
        // events may still supply it.
        for (std::string_view key : {"working_dir", "cwd", "path", "mount_path", "root", "repo_path", "repo_root"})
            if ((c.cwd = workspace.nonEmpty(key))) break;
        c.status = root.nonEmpty("execution_status");
    }
    const std::vector<std::string> names = eventFiles(dir);
    c.events.reserve(tesselEventsToReserve(names.size(), 1));
    Loader loader{c, detail, {}};
    // The order matters here: results look up calls already read, and the first working folder
    // found is kept.
    for (const std::string& name : names)
        if (const auto document = WholeFileSession::document(dir + "/events/" + name)) loader.event(*document);
    // A folder without readable events still gives a conversation, with an empty event list.
    return c;
}

}  // namespace ludrel
