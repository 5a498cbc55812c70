/*
 * Gathers what the side files of each data folder say of its conversations into one shared Hints
 * value, and turns a folder of Markdown documents into events. read() stamps the files of every
 * root, looks the stamp up in the memo, and on a miss runs the three readers root by root, digests
 * the result and stores it as const. The readers add to the same Hints, so the order of the roots
 * decides which one wins. Part numbers 0, 1 and 2 stand for history, metadata and last workspaces
 * in both the failure flags and the digests.
 */
#include "Ludrel/Providers/Antigravity/AntigravityHints.h"

#include <algorithm>
#include <charconv>

#include "Ludrel/Index/UnreadableSources.h"
#include "Ludrel/Index/WorkerPool.h"
#include "Ludrel/Providers/Kit/CortexTrajectory.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/Md5.h"
#include "Ludrel/Util/MemoCache.h"
#include "Ludrel/Util/Peek.h"
#include "Ludrel/Util/RecentWrites.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::AntigravityHints {

namespace {

// The shortest text that reads back as the same double, with ".0" when it has no fraction.
std::string shortestDouble(double v) {
    char buf[64];
    const auto [end, ec] = std::to_chars(buf, buf + sizeof buf, v);
    std::string out(buf, ec == std::errc() ? end : buf);
    // The n covers "inf" and "nan", which get no suffix. 0 is written "0" and becomes "0.0";
    // 1700000000 comes out as "1.7e+09", the shorter form, and stays.
    if (out.find_first_of(".eEn") == std::string::npos) out += ".0";
    return out;
}

// Takes true and any nonzero number; strings, null and a missing member are false, so the text
// "true" does not count.
bool countsAsTrue(const JSONValue* v) {
    if (!v) return false;
    if (v->isBool()) return *v->bool_();
    if (v->isNumber()) return v->double_().value_or(0) != 0;
    return false;
}

// The flag is kept per kind of file, not per root: one root's failure marks the part for all of
// them.
void noteUnreadable(const std::string& path, const std::string& why, Hints& out, int part) {
    out.unreadable.push_back(UnreadableSources::sentence(path, why));
    out.unreadableParts[static_cast<size_t>(part)] = true;
}

// The side file's JSON; none when it is gone (said nothing of) or unreadable (said in the hints).
std::optional<JSONValue> sideJSON(const std::string& path, Hints& out, int part) {
    std::error_code why;
    std::optional<JSONValue> json = FS::readJSON(path, why);
    if (why && !FS::gone(why)) noteUnreadable(path, why.message(), out, part);
    return json;
}

void readHistory(const std::string& path, Hints& out) {
    if (const std::error_code why = FS::InputFile(path).error()) {
        if (!FS::gone(why)) noteUnreadable(path, why.message(), out, 0);
        return;
    }
    try {
        JSONL::objects(path, [&](JSONObject&& line) {
            std::optional<std::string> id = line.nonEmpty("conversationId");
            if (!id) return;
            HistoryRow row;
            row.text = line.str("display").value_or("");
            row.at = DateParse::epoch(DateParse::value(line.find("timestamp")));
            row.workspace = line.nonEmpty("workspace");
            // Appended in file order, which parts() counts on when it takes the last row's time.
            out.history[*id].push_back(std::move(row));
        });
    } catch (const std::system_error& e) {
        // The rows read before the error stand.
        noteUnreadable(path, e.code().message(), out, 0);
    } catch (const std::exception& e) {
        noteUnreadable(path, e.what(), out, 0);
    }
}

void readLastConversations(const std::string& path, Hints& out) {
    const std::optional<JSONValue> json = sideJSON(path, out, 2);
    const JSONObject* top = json ? json->object() : nullptr;
    if (!top) return;
    // The file goes from workspace to conversation and is turned round here. try_emplace keeps the
    // first workspace met for an id, within a file and across roots, whereas readMetadata() lets
    // the last entry win.
    for (const auto& [workspace, value] : *top)
        if (const std::string* id = value.string()) out.lastWorkspace.try_emplace(*id, workspace);
}

std::optional<std::string> trimmedString(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v && v->string() ? trimmedNonEmpty(*v->string()) : std::nullopt;
}

std::optional<double> isoDate(const JSONObject& o, std::string_view key) {
    const JSONValue* v = o.find(key);
    return v && v->string() ? DateParse::iso(std::string_view(*v->string())) : std::nullopt;
}

void readMetadata(const std::string& path, Hints& out) {
    const std::optional<JSONValue> json = sideJSON(path, out, 1);
    const JSONObject* top = json ? json->object() : nullptr;
    const JSONObject* conversations = top ? top->dict("conversations") : nullptr;
    if (!conversations) return;
    // Stands in for a missing summary, so the reads below need no null checks and the entry's own
    // last_modified_time and is_internal still count.
    static const JSONObject none;
    for (const auto& [id, value] : *conversations) {
        const JSONObject* entry = value.object();
        if (!entry) continue;
        const JSONObject* summary = entry->dict("summary");
        if (!summary) summary = &none;
        MetaEntry m;
        m.title = trimmedString(*summary, "Title");
        m.preview = trimmedString(*summary, "Preview");
        if (const JSONValue* steps = summary->find("NumSteps"); steps && (steps->isNumber() || steps->isString()))
            m.steps = steps->int_();
        m.updatedAt = isoDate(*summary, "UpdatedAt");
        if (!m.updatedAt) m.updatedAt = isoDate(*entry, "last_modified_time");
        if (const JSONArray* uris = summary->arr("WorkspaceURIs");
            uris && !uris->empty() && std::all_of(uris->begin(), uris->end(), [](const JSONValue& u) { return u.isString(); }))
            m.workspace = CortexTrajectory::fileURI(*uris->front().string());
        m.isInternal = countsAsTrue(entry->find("is_internal")) || countsAsTrue(summary->find("Internal"));
        out.meta.insert_or_assign(id, std::move(m));
    }
}

// read() takes these by position, and the positions are not the part numbers:
// last_conversations.json is at index 1 but is part 2, the metadata at index 2 but part 1.
std::vector<std::string> sideFiles(const Root& root) {
    return {root.path + "/history.jsonl", root.path + "/cache/last_conversations.json",
            root.path + "/cache/conversation_metadata.json"};
}

MemoCache<std::shared_ptr<const Hints>>& memo() {
    static MemoCache<std::shared_ptr<const Hints>> cache(16);
    return cache;
}

// Drops a UTF-8 sequence cut off at the end of the bytes.
void dropCutScalar(std::string& text) {
    // Steps back over continuation bytes (10xxxxxx), at most four bytes in all as no UTF-8
    // character is longer, to the one that starts the last character. For "a" E2 82 it stops at
    // E2, finds the sequence incomplete and leaves "a"; with E2 82 AC nothing is dropped.
    size_t start = text.size();
    for (int back = 0; back < 4 && start > 0; ++back) {
        --start;
        if ((static_cast<uint8_t>(text[start]) & 0xC0) != 0x80) break;
    }
    if (start < text.size() && !TextClean::scalarAt(text, start).valid) text.resize(start);
}

bool validUTF8Text(std::string_view text) {
    for (size_t p = 0; p < text.size();) {
        const TextClean::Scalar s = TextClean::scalarAt(text, p);
        if (!s.valid) return false;
        p += s.length;
    }
    return true;
}

}  // namespace

std::array<std::string, 3> Hints::parts(const std::string& id) const {
    std::array<std::string, 3> out;
    const auto rows = history.find(id);
    const size_t count = rows == history.end() ? 0 : rows->second.size();
    // Two rows, the last at 12.5, give "2:12.5". A last row without a time counts as 0, so the row
    // count still shows that it was added.
    out[0] = std::to_string(count) + ":" + shortestDouble(count ? rows->second.back().at.value_or(0) : 0.0);
    static const MetaEntry none;
    const auto entry = meta.find(id);
    const MetaEntry& m = entry == meta.end() ? none : entry->second;
    // Missing fields read as 0 or empty, so an entry with nothing in it gives the same text as no
    // entry. This text feeds the change stamps: altering its order or format alters the stamp of
    // every conversation.
    out[1] = shortestDouble(m.updatedAt.value_or(0)) + ":" + std::to_string(m.steps.value_or(0)) + ":" + m.title.value_or("") +
             ":" + m.workspace.value_or("") + ":" + m.preview.value_or("") + ":" + (m.isInternal ? "1" : "0");
    if (auto last = lastWorkspace.find(id); last != lastWorkspace.end()) out[2] = last->second;
    return out;
}

namespace {

std::string digestedParts(const std::array<std::string, 3>& parts) {
    std::string out;
    for (const std::string& part : parts) {
        if (!out.empty()) out += '#';
        out += Md5::hex(part);
    }
    return out;
}

}  // namespace

std::string Hints::partStamps(const std::string& id) const {
    // Once made, the digests are not compared with the maps again, so a change to the maps after
    // stampParts() needs another call to show here.
    if (digests.made) {
        auto it = digests.byID.find(id);
        return it == digests.byID.end() ? digests.unknown : it->second;
    }
    return digestedParts(parts(id));
}

void Hints::stampParts() {
    // Pointers to the maps' own keys save copying the ids; they hold because nothing is added to
    // or removed from the maps here. Sorting and unique leave each id once: a, b from the history
    // and b, c from the metadata give a, b, c.
    std::vector<const std::string*> ids;
    for (const auto& [id, rows] : history) ids.push_back(&id);
    for (const auto& [id, folder] : lastWorkspace) ids.push_back(&id);
    for (const auto& [id, entry] : meta) ids.push_back(&id);
    std::sort(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a < *b; });
    ids.erase(std::unique(ids.begin(), ids.end(), [](const std::string* a, const std::string* b) { return *a == *b; }), ids.end());
    // Sized before the work is handed out, and each index writes only its own slot, so no lock is
    // needed.
    std::vector<std::string> made(ids.size());
    WorkerPool::forEachIndex(ids.size(), 64, [&](size_t i) { made[i] = digestedParts(parts(*ids[i])); }, WorkerPool::foreground());
    Digests out;
    out.byID.reserve(ids.size());
    for (size_t i = 0; i < ids.size(); ++i) out.byID.emplace(*ids[i], std::move(made[i]));
    // No entry with a conversation's id: what the hints say of it is what they say of any other such.
    out.unknown = digestedParts(Hints().parts(std::string()));
    out.made = true;
    // The move matters: the copy assignment of Digests clears its target instead of copying, so a
    // plain assignment would throw the work away.
    digests = std::move(out);
}

std::string Hints::digest(const std::string& id) const {
    const std::array<std::string, 3> p = parts(id);
    return p[0] + "|" + p[1] + "|" + p[2];
}

std::shared_ptr<const Hints> read(const std::vector<Root>& roots) {
    // A side file written within the window of recent writes has a stamp with a mark no other call
    // gives, so the hints are read afresh while a write to come may leave its stamp.
    const RecentWrites recent = RecentWrites::now();
    // Each file's line has its path, so other roots or another order make another key; a file
    // without a stamp gives "-". Taken before the files are read: if taken after, hints from old
    // bytes could be kept under the new stamp.
    std::string stamp;
    for (const Root& root : roots)
        for (const std::string& file : sideFiles(root))
            stamp += file + "=" + recent.stamp(file).value_or("-") + "\n";
    const MemoKey key = MemoKey::of(stamp);
    if (std::optional<std::shared_ptr<const Hints>> kept = memo().find(key)) return *kept;

    auto hints = std::make_shared<Hints>();
    for (const Root& root : roots) {
        const std::vector<std::string> files = sideFiles(root);
        readHistory(files[0], *hints);
        readLastConversations(files[1], *hints);
        readMetadata(files[2], *hints);
    }
    // Has to come before the hints are shared as const: from then on callers on any thread may be
    // reading them, and nothing may write.
    hints->stampParts();
    std::shared_ptr<const Hints> out = std::move(hints);
    memo().store(key, out);
    return out;
}

std::vector<BrainDoc> brainDocs(const std::string& folder) {
    std::vector<std::string> names;
    for (std::string& name : FS::children(folder))
        if (name.ends_with(".md")) names.push_back(std::move(name));
    // Plain byte comparison, which for UTF-8 is also code-point order.
    std::sort(names.begin(), names.end());
    std::vector<BrainDoc> out;
    out.reserve(names.size());
    for (std::string& name : names) {
        BrainDoc doc;
        doc.path = folder + "/" + name;
        doc.name = std::move(name);
        std::optional<std::string> dateText;
        if (const std::optional<JSONValue> json = FS::readJSON(doc.path + ".metadata.json"))
            if (const JSONObject* companion = json->object()) {
                doc.type = companion->str("artifactType");
                doc.summary = trimmedNonEmpty(companion->str("summary"));
                dateText = companion->str("updatedAt");
            }
        doc.updatedAt = DateParse::iso(dateText);
        // A date that is missing or cannot be parsed falls back to the file's time; with neither,
        // the document has no time.
        if (!doc.updatedAt)
            if (std::optional<FileFingerprint> fp = FileFingerprint::of(doc.path)) doc.updatedAt = fp->mtime();
        out.push_back(std::move(doc));
    }
    return out;
}

std::optional<std::string> documentText(const std::string& path) {
    std::string text;
    const std::error_code error = FS::readWhole(path, text, documentCap);
    if (error == FS::fileTooLarge()) {
        std::optional<std::string> head = Peek::bytesBefore(documentCap, documentCap, path);
        if (!head) return std::nullopt;
        text = std::move(*head);
        // The cut may fall inside a character. Its first half has to go before the check, which
        // would otherwise refuse the whole document; bad bytes elsewhere still refuse it.
        dropCutScalar(text);
        if (!validUTF8Text(text)) return std::nullopt;
        text += "\n\n… [document cut at 2 MiB]";
        return text;
    }
    // An empty file passes and gives empty text, not none.
    if (error || !validUTF8Text(text)) return std::nullopt;
    return text;
}

std::vector<TesselEvent> documentMessages(const std::string& folder, bool withSummary) {
    std::vector<TesselEvent> out;
    for (const BrainDoc& doc : brainDocs(folder)) {
        std::optional<std::string> text = documentText(doc.path);
        if (!text) continue;
        TesselEvent e;
        e.kind = TesselEvent::Kind::assistant;
        e.text = "**" + doc.name + "**" + (withSummary && doc.summary ? " — " + *doc.summary : std::string()) + "\n\n" + *text;
        e.at = doc.updatedAt;
        out.push_back(std::move(e));
    }
    return out;
}

std::vector<TesselEvent> documentWrites(const std::string& folder) {
    std::vector<TesselEvent> out;
    for (const BrainDoc& doc : brainDocs(folder)) {
        std::optional<std::string> text = documentText(doc.path);
        if (!text) continue;
        TesselEvent e;
        e.kind = TesselEvent::Kind::tool;
        e.at = doc.updatedAt;
        TesselFileOp op;
        op.op = TesselFileOp::Op::write;
        op.path = doc.path;
        op.content = std::move(*text);
        // The document's present text stands as one write that creates the file, whatever edits
        // led up to it.
        op.isCreate = true;
        e.file = std::move(op);
        out.push_back(std::move(e));
    }
    return out;
}

std::optional<std::string> annotationTitleIn(std::string_view text) {
    const size_t key = text.find("title:");
    if (key == std::string_view::npos) return std::nullopt;
    // Steps over the six characters of "title:". Only spaces may stand before the quote; a tab or
    // a newline there gives none.
    size_t p = key + 6;
    while (p < text.size() && text[p] == ' ') ++p;
    if (p >= text.size() || text[p] != '"') return std::nullopt;
    std::string value;
    for (++p; p < text.size(); ++p) {
        const char c = text[p];
        // \n gives a newline, and a backslash before any other character gives that character:
        // "a\"b\\c" reads as a"b\c. A backslash at the very end stops the value, and without a
        // closing quote what was read so far stands.
        if (c == '\\') {
            if (++p >= text.size()) break;
            value.push_back(text[p] == 'n' ? '\n' : text[p]);
        } else if (c == '"') {
            break;
        } else {
            value.push_back(c);
        }
    }
    // Invalid UTF-8 stands as U+FFFD.
    std::string clean;
    // Done on the finished value, as the loop above copies single bytes and knows nothing of
    // characters. A bad sequence is replaced and stepped over, so the rest of the title is kept.
    for (size_t q = 0; q < value.size();) {
        const TextClean::Scalar s = TextClean::scalarAt(value, q);
        if (s.valid) clean.append(value, q, s.length);
        else clean += "\xEF\xBF\xBD";
        q += s.length;
    }
    return trimmedNonEmpty(clean);
}

std::optional<std::string> annotationTitle(const std::string& path) {
    std::string bytes;
    if (FS::readWhole(path, bytes)) return std::nullopt;
    return annotationTitleIn(bytes);
}

}  // namespace ludrel::AntigravityHints
