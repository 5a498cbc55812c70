// The Cursor Agent command-line tool's chat store: a SQLite database whose "meta" row holds the
// chat's JSON metadata (often as hexadecimal text) and whose "blobs" table holds the conversation as
// protobuf messages named by 32-byte references.

#include "Ludrel/Providers/Cursor/CursorAgentCLI.h"

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

#include <unordered_map>

namespace ludrel::CursorAgentCLI {

namespace {

// Both bounds are exclusive and in epoch milliseconds. An end stored in seconds, such as
// 1700000000, falls below the lower one, so open drops its span.
constexpr uint64_t kMinEndMs = 1000000000000ULL;
constexpr uint64_t kMaxEndMs = 4102444800000ULL;

// The blobs of one open store, fetched by reference through one statement: a chat's turns are
// a few lookups each.
class Blobs {
public:
    Blobs(SQLiteDB& db, bool memo) : memo_(memo) {
        try {
            byID_.emplace(db.statement("SELECT data FROM blobs WHERE id = ?"));
        } catch (const std::exception&) {
            // No blob can be fetched: the metadata alone is read.
        }
    }

    // The key is text: 32 raw bytes become their 64 hexadecimal digits, and a reference of another
    // length is taken as a textual key. None means a missing blob, a failed query or a statement
    // that could not be prepared.
    std::optional<std::string> fetch(std::string_view reference) {
        const std::string key = reference.size() == 32 ? ProtobufLite::hex(reference) : JSONL::repairUTF8(reference);
        if (auto hit = seen_.find(key); hit != seen_.end()) return hit->second;
        std::optional<std::string> data;
        if (!byID_) return std::nullopt;
        try {
            byID_->query({SQLiteDB::Param(key)}, [&](const SQLiteDB::Row& row) {
                if (std::optional<std::string_view> b = row.dataView(0)) data = std::string(*b);
                return false;
            });
        } catch (const std::exception&) {
            return std::nullopt;
        }
        if (data && memo_) seen_.emplace(key, *data);
        return data;
    }

    // A 32-byte reference whose blob exists names that blob; anything else is the message itself.
    std::optional<std::string> bytesOf(std::string_view reference) {
        if (reference.size() == 32)
            if (std::optional<std::string> blob = fetch(reference)) return blob;
        // A 32-byte value without a blob also ends here, since an inline message can happen to be
        // that long. The caller's parse then decides whether the bytes make sense.
        return std::string(reference);
    }

    std::optional<ProtobufLite> resolve(const std::optional<std::string>& reference) {
        if (!reference) return std::nullopt;
        const std::optional<std::string> bytes = bytesOf(*reference);
        return bytes ? ProtobufLite::parse(*bytes) : std::nullopt;
    }

private:
    std::optional<SQLiteDB::Statement> byID_;
    bool memo_;
    std::unordered_map<std::string, std::string> seen_;
};

std::optional<JSONObject> metadata(SQLiteDB& db) {
    std::optional<std::string> value;
    try {
        value = db.scalarString("SELECT value FROM meta WHERE key = '0'");
    } catch (const std::exception&) {
        return std::nullopt;
    }
    if (!value) return std::nullopt;
    // JSON objects start with a brace, which is no hexadecimal digit, so plain JSON fails the
    // decoding and is parsed as it stands.
    const std::optional<std::string> bytes = ProtobufLite::fromHex(*value);
    return JSONText::parseObject(bytes ? *bytes : *value);
}

// Gives the root's key as text whichever way the metadata writes it: a string is returned
// unchanged, and a JSON array of byte values is packed and written in hexadecimal, so [1, 16]
// becomes "0110". Other types give none.
std::optional<std::string> rootKey(const JSONObject& meta) {
    const JSONValue* v = meta.find("latestRootBlobId");
    if (!v) return std::nullopt;
    if (const std::string* s = v->string()) return *s;
    if (const JSONArray* a = v->array()) {
        std::string bytes;
        for (const JSONValue& e : *a) {
            if (!e.isNumber()) continue;
            const std::optional<double> d = e.double_();
            const std::optional<int64_t> i = e.int_();
            // The cast keeps the low eight bits, so a byte written as -1 and one written as 255
            // give the same result.
            bytes.push_back(static_cast<char>(static_cast<uint8_t>(i ? *i : static_cast<int64_t>(d.value_or(0)))));
        }
        return ProtobufLite::hex(bytes);
    }
    return std::nullopt;
}

// The prompt's event without its text: when it was sent, and whether the tool put it in.
TesselEvent promptEvent(const ProtobufLite& message) {
    TesselEvent e{.kind = TesselEvent::Kind::user};
    e.at = message.epochMs(25);
    if (!e.at) e.at = message.epochMs(26);
    // Comparing two optionals makes an absent field false, and a value other than 1 false as well.
    e.injected = message.varint(5) == std::optional<uint64_t>(1);
    return e;
}

void readPromptTime(const ProtobufLite& turn, Blobs& blobs, StoreInfo& info) {
    if (std::optional<ProtobufLite> message = blobs.resolve(turn.bytes(1))) info.events.push_back(promptEvent(*message));
}

// Appends the prompt, then the turn's parts in stored order. A prompt or part that does not parse
// is skipped without dropping the rest. info.model and info.cwd must be set already, as open does,
// because the events are built from them.
void readUserTurn(const ProtobufLite& turn, Blobs& blobs, StoreInfo& info, TesselDetail detail) {
    if (std::optional<ProtobufLite> message = blobs.resolve(turn.bytes(1))) {
        std::string text = message->string(1).value_or("");
        // The text may sit in a blob of its own instead. fetch is used here and not bytesOf, so
        // that a missing blob leaves the text empty and does not show the reference's raw bytes as
        // the prompt.
        if (text.empty())
            if (std::optional<std::string> ref = message->bytes(18))
                if (std::optional<std::string> blob = blobs.fetch(*ref)) text = JSONL::repairUTF8(*blob);
        TesselEvent e = promptEvent(*message);
        e.text = std::move(text);
        info.events.push_back(std::move(e));
    }
    for (const std::string& reference : turn.allBytes(2)) {
        const std::optional<std::string> bytes = blobs.bytesOf(reference);
        if (!bytes) continue;
        const std::optional<ProtobufLite> part = ProtobufLite::parse(*bytes);
        if (!part) continue;
        if (std::optional<ProtobufLite> reply = part->message(1)) {
            TesselEvent e{.kind = TesselEvent::Kind::assistant, .text = reply->string(1).value_or("")};
            e.at = reply->epochMs(2);
            e.model = info.model;
            info.events.push_back(std::move(e));
        } else if (std::optional<ProtobufLite> call = part->message(2)) {
            TesselEvent e = toolEvent(*call, info.cwd, detail);
            e.model = info.model;
            info.events.push_back(std::move(e));
        } else if (std::optional<ProtobufLite> thought = part->message(3)) {
            TesselEvent e{.kind = TesselEvent::Kind::thinking, .text = thought->string(1).value_or("")};
            e.at = thought->epochMs(4);
            if (!e.at) e.at = thought->epochMs(3);
            // Whole milliseconds, as the turn spans store them (a double would come as fixed64).
            if (std::optional<uint64_t> ms = thought->varint(2)) e.durationMs = static_cast<double>(*ms);
            info.events.push_back(std::move(e));
        }
    }
}

void readShell(const ProtobufLite& shell, Blobs& blobs, StoreInfo& info, TesselDetail detail) {
    // Each side is either a message, inline or in a blob, with its text in field 1, or plain text
    // in the field itself. The message is tried first; without such a text the field is read as a
    // string.
    auto side = [&](int64_t number) -> std::optional<std::string> {
        if (std::optional<ProtobufLite> m = blobs.resolve(shell.bytes(number)))
            if (std::optional<std::string> text = m->string(1)) return text;
        return shell.string(number);
    };
    TesselEvent e{.kind = TesselEvent::Kind::tool};
    e.toolName = "Shell";
    e.toolArgs.set("command", side(1).value_or(""));
    if (detail == TesselDetail::full) e.toolResult = side(2);
    info.events.push_back(std::move(e));
}

}  // namespace

// StoreReader::open compares the trimmed name with these, and the empty entry makes a name of
// blanks count as no name.
const std::set<std::string, std::less<>>& placeholderNames() {
    static const std::set<std::string, std::less<>> names{"", "New Agent", "New Chat", "New chat", "Untitled"};
    return names;
}

// Member order matters: reading and the statement in blobs depend on db, and members are destroyed
// in reverse, so db must stay declared first. The state lives on the heap, so moving a StoreReader
// leaves these addresses unchanged.
struct StoreReader::State {
    State(const std::string& path, TesselDetail detail) : db(SQLiteDB::openForReading(path)), reading(db), detail(detail) {}
    SQLiteDB db;
    // A chat is read in some sixty statements: under one lock of the store, and from one state of it.
    SQLiteDB::ReadTransaction reading;
    TesselDetail detail;
    // Made by open before root is parsed: whenever root is set, blobs is too, and readConversation
    // relies on that.
    std::optional<Blobs> blobs;
    std::optional<ProtobufLite> root;  // none without a root that reads
    StoreInfo info;
    bool conversationRead = false;
};

StoreReader::StoreReader(std::unique_ptr<State> state) : state_(std::move(state)) {}
bool StoreReader::lockedOut() const { return state_->db.lockedOut(); }
StoreReader::StoreReader(StoreReader&&) noexcept = default;
StoreReader& StoreReader::operator=(StoreReader&&) noexcept = default;
StoreReader::~StoreReader() = default;

const StoreInfo& StoreReader::info() const { return state_->info; }
StoreInfo& StoreReader::info() { return state_->info; }

// Three results are possible. An exception while opening or checking the schema gives none and
// fills failure. A file without both tables, or with metadata that does not read, gives none and
// leaves failure untouched. Once the metadata reads, a reader is returned even when the
// conversation's root cannot be found.
std::optional<StoreReader> StoreReader::open(const std::string& path, TesselDetail detail, std::string* failure) {
    std::unique_ptr<State> state;
    try {
        state = std::make_unique<State>(path, detail);
        // The schema is the first thing read: a file that is no database fails here. Names are
        // unique among a schema's tables and views, so two rows are both tables.
        if (state->db.scalarInt("SELECT count(*) FROM sqlite_master WHERE type IN ('table','view') AND name IN ('meta','blobs')") != 2)
            return std::nullopt;
    } catch (const SQLiteError& e) {
        if (failure) *failure = e.message();
        return std::nullopt;
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
        return std::nullopt;
    }
    const std::optional<JSONObject> meta = metadata(state->db);
    if (!meta) return std::nullopt;

    StoreInfo& info = state->info;
    if (std::optional<std::string> name = meta->str("name")) {
        std::string trimmed(TextClean::trim(*name));
        if (!placeholderNames().contains(trimmed)) info.name = std::move(trimmed);
    }
    info.mode = meta->str("mode");
    info.createdAt = DateParse::epoch(DateParse::value(meta->find("createdAt")));
    if (std::optional<std::string> model = trimmedNonEmpty(meta->str("lastUsedModel")))
        info.model = *model == "default" ? "auto" : *model;

    const std::optional<std::string> key = rootKey(*meta);
    // From here on a failed lookup or parse costs only the conversation: the reader keeps the
    // metadata, root stays empty and readConversation returns at once.
    if (!key) return StoreReader(std::move(state));
    Blobs& blobs = state->blobs.emplace(state->db, detail == TesselDetail::full);
    // A key in hexadecimal is decoded first and fetch encodes it again, so 64 digits become 32
    // bytes and then 64 digits. A key that does not decode is looked up as text.
    const std::optional<std::string> rootRef = ProtobufLite::fromHex(*key);
    const std::optional<std::string> rootBytes = blobs.fetch(rootRef ? *rootRef : *key);
    if (!rootBytes) return StoreReader(std::move(state));
    state->root = ProtobufLite::parse(*rootBytes);
    if (!state->root) return StoreReader(std::move(state));
    const ProtobufLite& root = *state->root;

    // Only the first folder is taken. It becomes the directory against which toolEvent resolves
    // relative paths, so it must be set before the conversation is read.
    for (const std::string& folder : root.strings(9)) {
        info.cwd = TesselRender::fileURLPath(folder).value_or(folder);
        break;
    }
    if (std::optional<std::string> branch = trimmedNonEmpty(root.string(19))) info.branch = branch;
    else
        for (const ProtobufLite& record : root.messages(21)) {
            // The loop stops at the first record even if its branch is blank; later records are
            // not consulted.
            info.branch = trimmedNonEmpty(record.string(2));
            break;
        }
    info.startedAt = root.epochMs(26);
    if (std::optional<ProtobufLite> context = root.message(5)) {
        info.contextUsed = context->int_(1);
        info.contextMax = context->int_(2);
    }
    for (const ProtobufLite& span : root.messages(14)) {
        const std::optional<uint64_t> end = span.varint(2);
        if (!end || *end <= kMinEndMs || *end >= kMaxEndMs) continue;
        const std::optional<uint64_t> duration = span.varint(1);
        if (!duration || *duration == 0) continue;
        // The end becomes seconds while the duration stays in milliseconds: an end of
        // 1700000000500 and a duration of 2500 give {1700000000.5, 2500}.
        info.turnSpans.push_back({static_cast<double>(*end) / 1000.0, static_cast<double>(*duration)});
    }
    return StoreReader(std::move(state));
}

void StoreReader::readConversation(Entries entries) {
    State& s = *state_;
    // Events are appended and turns counted up, so a second pass would double them. The first
    // call's choice of entries therefore stands, and a later call with another one does nothing.
    if (s.conversationRead || !s.root) return;
    s.conversationRead = true;
    const std::vector<std::string> references = s.root->allBytes(8);
    s.info.events.reserve(tesselEventsToReserve(references.size(), entries == Entries::all ? 3 : 1));
    for (const std::string& reference : references) {
        const std::optional<std::string> bytes = s.blobs->bytesOf(reference);
        if (!bytes) continue;
        const std::optional<ProtobufLite> entry = ProtobufLite::parse(*bytes);
        if (!entry) continue;
        // Counted before the entry's kind is known, so the number of turns is the same whether all
        // entries or only prompts are read. Shell entries count too.
        ++s.info.turns;
        if (std::optional<ProtobufLite> turn = entry->message(1)) {
            if (entries == Entries::all) readUserTurn(*turn, *s.blobs, s.info, s.detail);
            else readPromptTime(*turn, *s.blobs, s.info);
        } else if (entries == Entries::all) {
            if (std::optional<ProtobufLite> shell = entry->message(2)) readShell(*shell, *s.blobs, s.info, s.detail);
        }
    }
}

std::optional<StoreInfo> readStore(const std::string& path, TesselDetail detail, std::string* failure) {
    std::optional<StoreReader> reader = StoreReader::open(path, detail, failure);
    if (!reader) return std::nullopt;
    reader->readConversation(StoreReader::Entries::all);
    return std::move(reader->info());
}

// Keyed by the number of the field that holds the tool inside a call. toolEvent names a number
// missing here "tool_" plus the number, such as "tool_40".
const std::map<int64_t, std::string>& toolNames() {
    static const std::map<int64_t, std::string> names{
        {1, "Shell"},        {3, "Delete"},        {4, "Glob"},             {5, "Grep"},
        {8, "Read"},         {9, "TodoWrite"},     {10, "ReadTodos"},       {12, "Edit"},
        {13, "LS"},          {14, "ReadLints"},    {15, "MCP"},             {16, "SemanticSearch"},
        {17, "CreatePlan"},  {18, "WebSearch"},    {19, "Task"},            {20, "ListMcpResources"},
        {21, "ReadMcpResource"}, {22, "ApplyAgentDiff"}, {23, "AskQuestion"}, {24, "Fetch"},
        {25, "SwitchMode"},  {28, "GenerateImage"}, {29, "RecordScreen"},   {30, "ComputerUse"},
        {31, "WriteShellStdin"}, {32, "Reflect"},  {37, "WebFetch"},        {42, "Await"},
    };
    return names;
}

// Reads a call in layers: the call holds a tool field, the tool holds arguments in field 1 and a
// result in field 2, and the result holds the outcome, whose field number tells success from
// failure. Status and arguments are read at every detail; result text and changed contents only at
// full.
TesselEvent toolEvent(const ProtobufLite& call, const std::optional<std::string>& cwd, TesselDetail detail) {
    TesselEvent e{.kind = TesselEvent::Kind::tool};
    e.at = call.epochMs(59);
    if (!e.at) e.at = call.epochMs(60);
    e.toolID = call.string(57);

    const ProtobufLite::Field* toolField = nullptr;
    // The tool is the first bytes field below 59 apart from 54 and 57; 57 is the call's id, and
    // the times lie at 59 and 60.
    for (const ProtobufLite::Field& f : call.fields())
        if (f.wire == ProtobufLite::Field::Wire::bytes && f.number < 59 && f.number != 54 && f.number != 57) {
            toolField = &f;
            break;
        }
    const std::optional<ProtobufLite> tool = toolField ? ProtobufLite::parse(toolField->payload) : std::nullopt;
    if (!tool) {
        e.toolName = "tool";
        return e;
    }
    const int64_t number = toolField->number;
    const auto named = toolNames().find(number);
    e.toolName = named != toolNames().end() ? named->second : "tool_" + std::to_string(number);

    const ProtobufLite args = tool->message(1).value_or(ProtobufLite{});
    const std::optional<ProtobufLite> result = tool->message(2);
    std::optional<ProtobufLite> outcome;
    int64_t outcomeNumber = 0;
    if (!result) {
        e.toolStatus = TesselEvent::ToolStatus::pending;
    } else {
        for (const ProtobufLite::Field& f : result->fields())
            if (f.wire == ProtobufLite::Field::Wire::bytes && f.number < 100) {
                outcomeNumber = f.number;
                // Field 1 is success and every other outcome an error. The status is set before
                // the payload is parsed, so an unreadable failure still shows as one.
                if (f.number != 1) e.toolStatus = TesselEvent::ToolStatus::error;
                outcome = ProtobufLite::parse(f.payload);
                break;
            }
    }

    auto text = [](const ProtobufLite& m, int64_t n) { return m.string(n).value_or(""); };
    auto absolute = [&](const std::string& p) { return TesselRender::absolute(p, cwd); };
    auto fileOf = [&](TesselFileOp::Op op, const std::string& p) {
        if (!p.empty()) e.file = TesselFileOp{.op = op, .path = p};
    };
    std::string editPath;
    switch (number) {
    case 1:
        e.toolArgs.set("command", text(args, 1));
        e.toolArgs.set("description", text(args, 15));
        break;
    case 3: {
        const std::string raw = text(args, 1);
        // An empty path stays empty and is not resolved against the working directory; fileOf then
        // records no file operation.
        const std::string p = raw.empty() ? raw : absolute(raw);
        e.toolArgs.set("path", p);
        fileOf(TesselFileOp::Op::delete_, p);
        break;
    }
    // The order of fields differs between the two searches: here the path is field 1 and the
    // pattern field 2, for number 5 the reverse.
    case 4:
        e.toolArgs.set("glob", text(args, 2));
        e.toolArgs.set("path", text(args, 1));
        break;
    case 5:
        e.toolArgs.set("pattern", text(args, 1));
        e.toolArgs.set("path", text(args, 2));
        break;
    case 8: {
        const std::string raw = text(args, 1);
        const std::string p = raw.empty() ? raw : absolute(raw);
        e.toolArgs.set("path", p);
        fileOf(TesselFileOp::Op::read, p);
        break;
    }
    case 12: {
        // The outcome's path wins over the requested one when it has any. The resolved path is
        // kept outside the switch because the result below needs it.
        std::string raw = outcome ? text(*outcome, 1) : "";
        if (raw.empty()) raw = text(args, 1);
        editPath = raw.empty() ? raw : absolute(raw);
        e.toolArgs.set("path", editPath);
        fileOf(TesselFileOp::Op::edit, editPath);
        break;
    }
    case 13: {
        const std::string raw = text(args, 1);
        e.toolArgs.set("path", raw.empty() ? raw : absolute(raw));
        break;
    }
    case 15: {
        std::string name = text(args, 5);
        e.toolArgs.set("name", name.empty() ? text(args, 1) : name);
        break;
    }
    case 18: e.toolArgs.set("query", text(args, 1)); break;
    case 19:
        e.toolArgs.set("description", text(args, 1));
        e.toolArgs.set("prompt", text(args, 2));
        break;
    case 24:
    case 37: e.toolArgs.set("url", text(args, 1)); break;
    default: break;
    }

    if (detail != TesselDetail::full || !outcome) return e;
    // A successful edit says what it changed: the texts before and after, a diff, or neither.
    if (number == 12 && outcomeNumber == 1 && !editPath.empty()) {
        if (std::optional<std::string> after = outcome->string(7)) {
            const std::optional<std::string> before = outcome->string(6);
            if (before && !before->empty()) {
                // e.file is set here, because the non-empty editPath checked above made fileOf
                // fill it.
                e.file->hunks.push_back(TesselRender::middleDiff(*before, *after));
            } else {
                // With no earlier text, or an empty one, the edit counts as creating the file, and
                // the whole new text replaces the plain edit recorded before.
                e.file = TesselFileOp{.op = TesselFileOp::Op::write, .path = editPath, .content = *after, .isCreate = true};
            }
        } else if (std::optional<std::string> diff = outcome->string(5)) {
            e.file = TesselFileOp{.op = TesselFileOp::Op::patch, .path = editPath, .diff = *diff};
        }
    }

    if (number == 1) {
        if (outcomeNumber == 4) {
            e.toolResult = "Rejected: " + text(*outcome, 3);
        } else {
            std::string out;
            for (int64_t n : {10, 5, 6})
                if (std::optional<std::string> t = trimmedNonEmpty(outcome->string(n))) {
                    out = std::move(*t);
                    break;
                }
            // The exit code follows the output for outcomes 1 and 2 only, zero included: "ok" with
            // code 1 becomes "ok", a line break and "(exit 1)".
            if (outcomeNumber == 1 || outcomeNumber == 2)
                if (std::optional<int64_t> code = outcome->int_(3)) out += "\n(exit " + std::to_string(*code) + ")";
            e.toolResult = std::move(out);
        }
    } else if (number == 12) {
        if (outcomeNumber == 1 && !editPath.empty()) {
            std::string line = trimmedNonEmpty(outcome->string(8)).value_or("Edited " + PathDisplay::abbreviate(editPath));
            const std::optional<uint64_t> added = outcome->varint(3);
            const std::optional<uint64_t> removed = outcome->varint(4);
            // Counts of 3 and 1 give the suffix " (+3 −1)", written with a true minus sign. A
            // count that is absent is left out, not shown as zero.
            if (added && removed) line += " (+" + std::to_string(*added) + " \u2212" + std::to_string(*removed) + ")";
            else if (added) line += " (+" + std::to_string(*added) + ")";
            else if (removed) line += " (\u2212" + std::to_string(*removed) + ")";
            e.toolResult = std::move(line);
        }
    } else {
        e.toolResult = ProtobufLite::firstText(*outcome, 0);
    }
    return e;
}

}  // namespace ludrel::CursorAgentCLI
