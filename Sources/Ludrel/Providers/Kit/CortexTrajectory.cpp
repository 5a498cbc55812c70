/*
 * Rebuilds a session from a database of numbered steps whose columns hold protobuf messages.
 * read() first loads the session's metadata, the executors and the generations, then passes the
 * steps in order to a Reader, which appends events to Info. A planner step announces tool calls,
 * and a later step with the same call id fills in their outcome. A scan and a full read take the
 * same path; the scan leaves out most text but keeps the token counts.
 */
#include "Ludrel/Providers/Kit/CortexTrajectory.h"

#include <algorithm>
#include <map>
#include <set>
#include <unordered_map>

#include "Ludrel/Providers/Kit/TesselRender.h"
#include "Ludrel/Util/SQLite.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CortexTrajectory {

namespace {

using Row = SQLiteDB::Row;

// A NULL column and bytes that do not parse both give none, so a payload the scan's statement left
// out is handled like one that was never written.
std::optional<ProtobufLite> blob(const Row& row, int col) {
    const std::optional<std::string_view> bytes = row.bytesView(col);
    if (!bytes) return std::nullopt;
    return ProtobufLite::parse(*bytes);
}

// A statement that cannot be prepared or stepped ends its table's part quietly.
void eachRow(SQLiteDB& db, const std::string& sql, const SQLiteDB::RowHandler& handler) {
    try {
        db.query(sql, {}, handler);
    } catch (const std::exception&) {
    }
}

// The store's tables in one statement: a scan opens thousands of small stores, and each statement
// prepared costs about as much as reading a few steps. Throws SQLiteError for a file that is no
// database (its schema is the first thing read).
std::set<std::string> tableNames(SQLiteDB& db) {
    std::set<std::string> out;
    db.query("SELECT name FROM sqlite_master WHERE type IN ('table','view')", {}, [&](const Row& row) {
        if (std::optional<std::string> name = row.string(0)) out.insert(std::move(*name));
        return true;
    });
    return out;
}

std::optional<std::string> trimmedText(const std::optional<ProtobufLite>& m, int64_t number) {
    if (!m) return std::nullopt;
    return trimmedNonEmpty(m->string(number));
}

// The first field's text, else the second's when the first is absent (missing or not UTF-8).
std::optional<std::string> eitherText(const std::optional<ProtobufLite>& m, int64_t first, int64_t second) {
    if (!m) return std::nullopt;
    if (std::optional<std::string> t = m->string(first)) return t;
    return m->string(second);
}

// A status that is not listed counts as done. That includes 6, for which toolStep() writes
// "Canceled" as the result.
TesselEvent::ToolStatus statusOf(int64_t status) {
    switch (status) {
        case 1: case 2: case 8: case 9: case 11: return TesselEvent::ToolStatus::pending;
        case 7: return TesselEvent::ToolStatus::error;
        default: return TesselEvent::ToolStatus::done;
    }
}

constexpr std::string_view kCheckpoint = "Context checkpoint — earlier steps summarized";

// Builds the events of one read. The three public tables must be filled before the first step(),
// and steps must come in ascending idx, because a tool's outcome looks back at calls already
// announced and a missing model is taken from the step before. It writes into the Info given,
// which must outlive it.
class Reader {
public:
    Reader(Info& info, bool full) : info_(info), full_(full) {}

    // Ascending by lastStep, as executorModel() needs.
    std::vector<Executor> executors;
    // Holds an entry for each step a generation covers, while tokensByStep has one per generation,
    // at its highest step, so that its usage is not counted once per step.
    std::unordered_map<int64_t, std::string> modelByStep;
    std::unordered_map<int64_t, TokenUsage> tokensByStep;

    void step(const Row& row) {
        ++info_.steps;
        const int64_t idx = row.int_(0).value_or(0);
        const int64_t type = row.int_(1).value_or(0);
        const int64_t status = row.int_(2).value_or(0);
        const std::optional<ProtobufLite> sm = blob(row, 3);
        const std::optional<ProtobufLite> sp = blob(row, 4);

        // at_ and model_ are settled here for the whole step; event(), planner() and toolEvent()
        // read them rather than take them as arguments.
        at_ = sm ? sm->timestamp(1) : std::nullopt;
        // In a scan only types 14, 15 and 23 come with a payload, so other steps have just the
        // metadata's time.
        if (!at_ && sp)
            if (std::optional<ProtobufLite> fallback = sp->message(5)) at_ = fallback->timestamp(1);

        // The step's own generation comes first, then the executor covering it, then the model of
        // the step before. executorModel() answers for any step once there is one executor, so
        // lastModel_ matters only when there are none.
        model_.reset();
        if (auto found = modelByStep.find(idx); found != modelByStep.end()) model_ = found->second;
        if (!model_) model_ = executorModel(executors, idx);
        if (!model_) model_ = lastModel_;
        if (model_) lastModel_ = model_;

        // A case that needs the payload in a scan must also have its type in the CASE of read()'s
        // scan statement, otherwise it sees none there.
        switch (type) {
            case 14: userInput(sm, sp); break;
            case 15: planner(idx, sm, sp); break;
            case 17:
                if (full_) {
                    std::optional<std::string> text = sp ? ProtobufLite::firstText(*sp) : std::nullopt;
                    system("Error: " + text.value_or("Error"));
                }
                break;
            case 23: checkpoint(sp); break;
            case 101:
                if (full_)
                    if (std::optional<std::string> note = trimmedText(sp ? sp->message(114) : std::nullopt, 1)) system(*note);
                break;
            // Unlisted types are taken for tool steps; toolStep() ignores those whose metadata
            // carries no call.
            default: toolStep(status, sm, sp); break;
        }
    }

private:
    TesselEvent event(TesselEvent::Kind kind) const {
        TesselEvent e;
        e.kind = kind;
        e.at = at_;
        return e;
    }

    void system(std::string text) {
        TesselEvent e = event(TesselEvent::Kind::system);
        e.text = std::move(text);
        info_.events.push_back(std::move(e));
    }

    // Adds a user event even when the payload has no input message; its text is then empty and no
    // images are set.
    void userInput(const std::optional<ProtobufLite>& sm, const std::optional<ProtobufLite>& sp) {
        const std::optional<ProtobufLite> u = sp ? sp->message(19) : std::nullopt;
        TesselEvent e = event(TesselEvent::Kind::user);
        if (u) {
            e.text = eitherText(u, 2, 1).value_or("");
            e.images = static_cast<int64_t>(u->all(5).size() + u->all(9).size());
        }
        e.injected = sm && sm->int_(3) == 3;
        info_.events.push_back(std::move(e));
    }

    void checkpoint(const std::optional<ProtobufLite>& sp) {
        // Read in a scan as well, since the title belongs to the summary. The last checkpoint with
        // a title wins; one without leaves the earlier title.
        if (std::optional<std::string> title = trimmedText(sp ? sp->message(30) : std::nullopt, 10)) info_.title = title;
        if (full_) system(std::string(kCheckpoint));
    }

    // Emits the thinking, the reply and the tool calls in that order, and puts the step's tokens
    // on exactly one event: the reply, else the first call, else an empty thinking event. Summing
    // over the events therefore counts a step once.
    void planner(int64_t idx, const std::optional<ProtobufLite>& sm, const std::optional<ProtobufLite>& sp) {
        const std::optional<ProtobufLite> p = sp ? sp->message(20) : std::nullopt;
        std::optional<TokenUsage> stepTokens;
        // Counts in the step's metadata win over the generation's. Once one step has them, the
        // generations' counts are no longer used: if step 4 has its own and step 6 has none, step
        // 6 gets no tokens even when tokensByStep holds an entry for 6.
        if (std::optional<ProtobufLite> counts = sm ? sm->message(9) : std::nullopt) {
            stepTokens = tokens(*counts);
            metadataTokensSeen_ = true;
        } else if (!metadataTokensSeen_) {
            if (auto found = tokensByStep.find(idx); found != tokensByStep.end()) stepTokens = found->second;
        }

        // The thinking event carries no tokens here; they go to the reply or a call below.
        if (full_)
            if (std::optional<std::string> thinking = trimmedNonEmpty(eitherText(p, 3, 16))) {
                TesselEvent e = event(TesselEvent::Kind::thinking);
                e.text = std::move(*thinking);
                e.model = model_;
                info_.events.push_back(std::move(e));
            }

        bool replied = false;
        if (std::optional<std::string> reply = trimmedNonEmpty(eitherText(p, 1, 8))) {
            TesselEvent e = event(TesselEvent::Kind::assistant);
            // The scan needs the event, with its model and tokens, but not the words, so a fixed
            // text stands in.
            e.text = full_ ? std::move(*reply) : std::string("(reply)");
            e.model = model_;
            e.tokens = stepTokens;
            info_.events.push_back(std::move(e));
            replied = true;
        }

        bool called = false;
        if (p)
            for (const ProtobufLite& q : p->messages(7)) {
                TesselEvent e = toolEvent(q);
                e.toolStatus = TesselEvent::ToolStatus::pending;
                // With no reply and three calls, the first call carries the step's usage and the
                // other two carry none.
                if (!replied && !called) e.tokens = stepTokens;
                // An index rather than a pointer, because further events may make the vector
                // reallocate. A repeated id points to the latest call.
                if (e.toolID) pending_[*e.toolID] = info_.events.size();
                info_.events.push_back(std::move(e));
                called = true;
            }

        // Tokens of a step that neither replied nor called a tool ride on an empty thinking event in
        // both reads, so that the transcript shows what the summary counts.
        if (!replied && !called && stepTokens) {
            TesselEvent e = event(TesselEvent::Kind::thinking);
            e.model = model_;
            e.tokens = stepTokens;
            info_.events.push_back(std::move(e));
        }
    }

    // Completes the call a planner step announced, found by its id, or adds an event when no
    // announced call matches.
    void toolStep(int64_t status, const std::optional<ProtobufLite>& sm, const std::optional<ProtobufLite>& sp) {
        const std::optional<ProtobufLite> q = sm ? sm->message(4) : std::nullopt;
        if (!q) return;
        TesselEvent* target = nullptr;
        if (std::optional<std::string> id = q->string(1))
            if (auto found = pending_.find(*id); found != pending_.end()) {
                // The pointer holds only until the next push_back, so nothing may be appended
                // between here and the last use of `target`.
                target = &info_.events[found->second];
                // Each announced call is completed once; a further step with the same id gets an
                // event of its own.
                pending_.erase(found);
            }
        if (!target) {
            info_.events.push_back(toolEvent(*q));
            target = &info_.events.back();
        }
        target->toolStatus = statusOf(status);
        // The scan's statement does not select a tool step's payload, so there is no result to
        // read beyond this point.
        if (!full_) return;
        std::optional<std::string> result;
        if (sp)
            if (std::optional<ProtobufLite> outer = sp->message(140))
                if (std::optional<ProtobufLite> inner = outer->message(2)) result = inner->string(1);
        // Without text at the usual place, the first text found anywhere in the payload serves as
        // the result.
        if (!result && sp) result = ProtobufLite::firstText(*sp);
        if (status == 6) result = "Canceled";
        target->toolResult = std::move(result);
    }

    // Used both for calls a planner announces and for steps that match none, so the two kinds look
    // alike. The status is left to the caller.
    TesselEvent toolEvent(const ProtobufLite& q) const {
        TesselEvent e = event(TesselEvent::Kind::tool);
        e.model = model_;
        e.toolName = trimmedNonEmpty(q.string(2)).value_or("tool");
        e.toolID = q.string(1);
        const std::string args = eitherText(q, 3, 8).value_or("");
        const JSONObject object = JSONText::parseObject(args).value_or(JSONObject());
        e.toolArgs = normalizedArgs(object);
        // Arguments that are not a JSON object, or are an empty one, are shown as written.
        if (full_) e.toolInput = object.empty() ? args : TesselRender::pretty(object, TesselRender::argumentClip);
        // Relative paths are resolved against info_.cwd, which is why read() loads the metadata
        // before the steps.
        e.file = fileOp(e.toolName, object, info_.cwd);
        if (!full_ && e.file) {
            // A scan counts the file, not its text.
            e.file->content.reset();
            e.file->hunks.clear();
        }
        return e;
    }

    Info& info_;
    const bool full_;
    std::optional<double> at_;
    std::optional<std::string> model_;
    // The last model found for a step, kept across steps that name none.
    std::optional<std::string> lastModel_;
    bool metadataTokensSeen_ = false;
    // Call id to position in info_.events, for announced calls whose step has not come yet.
    // Positions stay valid because events are only appended.
    std::unordered_map<std::string, size_t> pending_;
};

// Reads a single row; returning false ends the query. Info keeps its defaults when the row is
// absent or does not parse.
void readMetadata(SQLiteDB& db, Info& info) {
    eachRow(db, "SELECT data FROM trajectory_metadata_blob LIMIT 1", [&](const Row& row) {
        const std::optional<ProtobufLite> m = blob(row, 0);
        if (!m) return false;
        info.createdAt = m->timestamp(2);
        info.parentID = trimmedNonEmpty(m->string(5));
        const std::vector<ProtobufLite> workspaces = m->messages(1);
        if (!workspaces.empty()) {
            if (std::optional<std::string> folder = workspaces.front().string(1)) info.cwd = fileURI(*folder);
            info.branch = trimmedNonEmpty(workspaces.front().string(4));
        }
        // Tried when there is no workspace, or when the first one's folder gives no path.
        if (!info.cwd)
            if (const std::vector<std::string> folders = m->strings(7); !folders.empty()) info.cwd = fileURI(folders.front());
        return false;
    });
}

void readExecutors(SQLiteDB& db, std::vector<Executor>& out) {
    eachRow(db, "SELECT data FROM executor_metadata ORDER BY idx", [&](const Row& row) {
        const std::optional<ProtobufLite> r = blob(row, 0);
        if (!r) return true;
        const std::optional<int64_t> lastStep = r->int_(3);
        const std::optional<ProtobufLite> details = r->message(10);
        const std::optional<ProtobufLite> inner = details ? details->message(1) : std::nullopt;
        const std::optional<std::string> model = inner ? trimmedNonEmpty(inner->string(28)) : std::nullopt;
        // An executor counts only with both a last step and a model, since executorModel() needs
        // the two together.
        if (lastStep && model) out.push_back({*lastStep, *model});
        return true;
    });
    // executorModel() takes the first entry that reaches a step, so the order must be by last
    // step, not by row. The stable sort keeps row order among equals.
    std::stable_sort(out.begin(), out.end(), [](const Executor& a, const Executor& b) { return a.lastStep < b.lastStep; });
}

// Needs reader.executors filled, because modelName() weighs a generation's model against the
// executor's.
void readGenerations(SQLiteDB& db, Reader& reader) {
    eachRow(db, "SELECT idx, data FROM gen_metadata ORDER BY idx", [&](const Row& row) {
        const std::optional<ProtobufLite> r = blob(row, 1);
        if (!r) return true;
        std::vector<int64_t> steps;
        for (uint64_t v : r->varints(2)) steps.push_back(static_cast<int64_t>(v));
        // For steps 4, 5 and 7 the key is 7: the model is stored under all three, the tokens under
        // 7 alone. A generation that lists no steps uses its row's idx.
        const int64_t key = steps.empty() ? row.int_(0).value_or(-1) : *std::max_element(steps.begin(), steps.end());
        if (steps.empty()) steps.push_back(key);
        const std::optional<ProtobufLite> details = r->message(1);
        if (std::optional<std::string> model = modelName(details, reader.executors, key))
            for (int64_t s : steps) reader.modelByStep[s] = *model;
        if (details)
            if (std::optional<ProtobufLite> counts = details->message(4)) reader.tokensByStep[key] = tokens(*counts);
        return true;
    });
}

std::string_view withoutSuffix(std::string_view text, std::string_view suffix) {
    if (text.ends_with(suffix)) text.remove_suffix(suffix.size());
    return text;
}

// The first name holding a string wins, even an empty one. The pointer leads into `args` and is
// valid no longer than that object.
const std::string* firstTextMember(const JSONObject& args, std::initializer_list<std::string_view> names) {
    for (std::string_view name : names)
        if (const JSONValue* v = args.find(name); v && v->string()) return v->string();
    return nullptr;
}

std::string textMember(const JSONObject& args, std::string_view name) {
    const JSONValue* v = args.find(name);
    return v && v->string() ? *v->string() : std::string();
}

}  // namespace

// True only when the schema was read and has no "steps". A file that cannot be opened or read
// gives false, so a failure is not mistaken for another kind of database.
bool isOtherDatabase(const std::string& path) {
    try {
        SQLiteDB db = SQLiteDB::openForReading(path);
        return !tableNames(db).count("steps");
    } catch (const std::exception&) {
        return false;
    }
}

// None has two meanings: with `failure` written, the database could not be read; with it
// untouched, the database has no "steps" table.
std::optional<Info> read(const std::string& path, bool full, std::string* failure) {
    std::optional<SQLiteDB> db;
    std::set<std::string> tables;
    try {
        db.emplace(SQLiteDB::openForReading(path));
        tables = tableNames(*db);
    } catch (const SQLiteError& e) {
        if (failure) *failure = e.message();
        return std::nullopt;
    } catch (const std::exception& e) {
        if (failure) *failure = e.what();
        return std::nullopt;
    }
    if (!tables.count("steps")) return std::nullopt;

    Info info;
    info.lockedOut = db->lockedOut();
    Reader reader(info, full);
    // The order matters: generations consult the executors, and steps consult all three, for the
    // folder, the models and the tokens.
    if (tables.count("trajectory_metadata_blob")) readMetadata(*db, info);
    if (tables.count("executor_metadata")) readExecutors(*db, reader.executors);
    if (tables.count("gen_metadata")) readGenerations(*db, reader);

    // The scan gets NULL in place of the payload for other types, which spares it tool output it
    // would not use. Ordering by idx is what Reader relies on.
    const char* statement = full ? "SELECT idx, step_type, status, metadata, step_payload FROM steps ORDER BY idx"
                                 : "SELECT idx, step_type, status, metadata, "
                                   "CASE WHEN step_type IN (14, 15, 23) THEN step_payload END FROM steps ORDER BY idx";
    eachRow(*db, statement, [&](const Row& row) {
        reader.step(row);
        return true;
    });

    // The set makes the list sorted and free of duplicates. It covers the generations' models; one
    // known only from an executor is not in it.
    std::set<std::string> models;
    for (const auto& [_, model] : reader.modelByStep) models.insert(model);
    info.models.assign(models.begin(), models.end());
    return info;
}

std::optional<std::string> fileURI(std::string_view text) {
    while (!text.empty() && (text.front() == ' ' || text.front() == '\t')) text.remove_prefix(1);
    while (!text.empty() && (text.back() == ' ' || text.back() == '\t')) text.remove_suffix(1);
    if (text.starts_with('/')) return std::string(text);
    std::optional<std::string> path = TesselRender::fileURLPath(text);
    if (!path || path->empty()) return std::nullopt;
    return path;
}

// Tells a model name from other text a field may hold: 1 to 64 printable ASCII characters, no
// spaces, at least one letter. "model-1" passes; "12345" and "my model" do not.
bool plausibleModel(std::string_view text) {
    if (text.empty() || text.size() > 64) return false;
    bool letter = false;
    for (char c : text) {
        // Bytes beyond ASCII fail whether char is signed (they are negative) or unsigned (they
        // exceed 0x7E).
        if (c < 0x21 || c > 0x7E) return false;
        letter = letter || (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
    }
    return letter;
}

// Expects ascending lastStep. With A ending at 5 and B at 12, step 5 gives A, step 6 gives B, and
// step 20, past them all, gives B as well.
std::optional<std::string> executorModel(const std::vector<Executor>& executors, int64_t step) {
    if (executors.empty()) return std::nullopt;
    for (const Executor& e : executors)
        if (e.lastStep >= step) return e.model;
    return executors.back().model;
}

// Prefers the served model, then decides between the requested one and the executor's. An
// implausible name in either field counts as absent.
std::optional<std::string> modelName(const std::optional<ProtobufLite>& details, const std::vector<Executor>& executors,
                                     int64_t step) {
    if (!details) return executorModel(executors, step);
    if (std::optional<std::string> served = details->string(21); served && plausibleModel(*served)) return served;
    std::optional<std::string> executor = executorModel(executors, step);
    std::optional<std::string> requested = details->string(19);
    if (!requested || !plausibleModel(*requested)) return executor;
    if (!executor) return requested;
    std::string_view bare = *executor;
    for (std::string_view effort : {"-low", "-medium", "-high"}) bare = withoutSuffix(bare, effort);
    // When the two differ only by these suffixes the executor's fuller name is kept: "m-high"
    // against "m-exp-b" both reduce to "m" and give "m-high". Against "n" the requested "n" wins.
    return bare == withoutSuffix(*requested, "-exp-b") ? executor : requested;
}

// A missing count reads as 0, so a counts message without figures still yields a usage rather than
// none.
TokenUsage tokens(const ProtobufLite& counts) {
    TokenUsage u;
    u.input = counts.int_(2).value_or(0);
    u.output = counts.int_(3).value_or(0);
    u.cacheWrite = counts.int_(4).value_or(0);
    u.cacheRead = counts.int_(5).value_or(0);
    u.reasoning = counts.int_(9).value_or(0);
    return u;
}

// Keeps the original names and adds common ones beside them: {"CommandLine": "ls", "toolSummary":
// "List"} becomes CommandLine "ls", command "ls" and description "List".
JSONObject normalizedArgs(const JSONObject& args) {
    JSONObject out;
    for (const auto& [key, value] : args)
        if (key != "toolAction" && key != "toolSummary") out.set(key, value);
    static const std::pair<const char*, std::vector<std::string_view>> aliases[] = {
        {"command", {"CommandLine", "Command"}},
        {"path", {"TargetFile", "AbsolutePath", "DirectoryPath", "SearchPath", "SearchDirectory", "File", "Path"}},
        {"pattern", {"Query", "Pattern", "SearchPattern"}},
        {"url", {"Url", "URL"}},
        {"query", {"SearchQuery", "Prompt"}},
        {"description", {"toolSummary", "Description", "Instruction"}},
    };
    for (const auto& [canonical, names] : aliases) {
        // A common name the tool already used is not overwritten. Otherwise the first alias with a
        // non-empty value wins, looked up in `args` because toolSummary is no longer in `out`.
        if (out.contains(canonical)) continue;
        for (std::string_view name : names)
            if (std::optional<std::string> v = args.nonEmpty(name)) {
                out.set(canonical, *v);
                break;
            }
    }
    return out;
}

// Needs the tool's original argument names. Both a known tool and a path that is not blank are
// required; otherwise the call is no file operation.
std::optional<TesselFileOp> fileOp(std::string_view tool, const JSONObject& args, const std::optional<std::string>& cwd) {
    const std::string* named = firstTextMember(args, {"TargetFile", "AbsolutePath", "FilePath"});
    std::optional<std::string> path = named ? trimmedNonEmpty(*named) : std::nullopt;
    if (!path) return std::nullopt;
    TesselFileOp op;
    op.path = TesselRender::absolute(*path, cwd);
    if (tool == "view_file" || tool == "view_file_outline" || tool == "view_code_item" || tool == "read_file") {
        op.op = TesselFileOp::Op::read;
    } else if (tool == "write_to_file" || tool == "write_file" || tool == "create_file") {
        op.op = TesselFileOp::Op::write;
        const std::string* content = firstTextMember(args, {"CodeContent", "Content"});
        op.content = content ? *content : std::string();
        // A write counts as creating the file unless the call says Overwrite is true; a missing
        // flag therefore means created.
        if (args.bool_("Overwrite") != true) op.isCreate = true;
    } else if (tool == "replace_file_content" || tool == "edit_file") {
        op.op = TesselFileOp::Op::edit;
        op.hunks.emplace_back(textMember(args, "TargetContent"), textMember(args, "ReplacementContent"));
    } else if (tool == "multi_replace_file_content") {
        op.op = TesselFileOp::Op::edit;
        // Each chunk becomes a hunk of its own, in the order given, with an empty string for a
        // missing side.
        for (const JSONObject* chunk : args.dicts("ReplacementChunks"))
            op.hunks.emplace_back(textMember(*chunk, "TargetContent"), textMember(*chunk, "ReplacementContent"));
    } else if (tool == "delete_file") {
        op.op = TesselFileOp::Op::delete_;
    } else {
        return std::nullopt;
    }
    return op;
}

}  // namespace ludrel::CortexTrajectory
