// The light read of a composer's bubbles in C++: the fast path beside lightBubblesInSQL, whose
// statement extracts sixteen fields inside SQLite and so walks each value's JSON for every one of
// them. Here each value is parsed once and its fields taken out under the statement's own rules
// (SQLite's JSON paths take the first of repeated keys and compare keys as they are written; its
// substr and length count characters). A value those rules would read differently from a plain
// reading goes to the statement, so both give the same bubbles byte for byte (tests and a fuzz
// target hold them to it).

#include <array>
#include <tuple>

#include "Ludrel/Providers/Cursor/CursorEditor.h"
#include "Ludrel/Providers/Kit/TokenCount.h"
#include "Ludrel/Util/Dates.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel::CursorEditor {

namespace {

constexpr size_t kLightTextCharacters = 3000;

// The first member of each key, as a JSON path of SQLite's finds it; all absent for a non-object.
template <size_t N>
std::array<JSONView, N> firstMembers(const JSONView& object, const std::string_view (&keys)[N]) {
    std::array<JSONView, N> out{};
    object.eachMember([&](std::string_view key, const JSONView& value) {
        for (size_t i = 0; i < N; ++i)
            if (!out[i] && key == keys[i]) {
                out[i] = value;
                break;
            }
    });
    return out;
}

// Whether the text holds an escape of an ASCII letter ("\u0074"): SQLite matches keys as written,
// so a key spelt so is not the key for it, while the parser here reads it as that key.
bool escapesALetter(std::string_view text) {
    for (size_t at = text.find("\\u00"); at != std::string_view::npos; at = text.find("\\u00", at + 1)) {
        if (at + 6 > text.size()) return false;
        const std::optional<uint32_t> code = JSONText::hex4(text, at + 2);
        if (code && ((*code >= 'A' && *code <= 'Z') || (*code >= 'a' && *code <= 'z'))) return true;
    }
    return false;
}

// SQLite's characters: a byte from 0xC0 up with the continuation bytes after it, any other byte alone.
size_t sqliteCharacters(std::string_view text) {
    size_t n = 0;
    for (unsigned char c : text) n += (c & 0xC0) != 0x80;
    return n;
}

std::string_view sqlitePrefix(std::string_view text, size_t characters) {
    size_t at = 0;
    for (size_t taken = 0; at < text.size(); ++at)
        if ((static_cast<unsigned char>(text[at]) & 0xC0) != 0x80 && taken++ == characters) break;
    return text.substr(0, at);
}

// The readings of one field as the statement's column would hold it. `plain` turns false for a
// value SQLite would convert (or cut at a NUL): the whole value then goes to the statement.
struct Fields {
    bool plain = true;

    bool absent(const JSONView& v) const { return !v || v.isNull(); }

    std::optional<std::string> text(const JSONView& v) {
        if (absent(v)) return std::nullopt;
        const std::optional<std::string_view> s = v.strView();
        if (!s || s->find('\0') != std::string_view::npos) {
            plain = false;
            return std::nullopt;
        }
        return std::string(*s);
    }

    std::optional<int64_t> integer(const JSONView& v) {
        if (absent(v)) return std::nullopt;
        if (!v.isInteger()) {
            plain = false;
            return std::nullopt;
        }
        return v.int_();
    }

    DateParse::Value date(const JSONView& v) {
        if (absent(v)) return std::monostate{};
        if (v.isInteger()) return *v.int_();
        if (const std::optional<std::string_view> s = v.strView(); s && s->find('\0') == std::string_view::npos) return *s;
        plain = false;
        return std::monostate{};
    }

    int64_t arrayLength(const JSONView& v) const {
        int64_t n = 0;
        v.eachElement([&](const JSONView&) { ++n; });
        return n;
    }
};

}  // namespace

std::optional<Bubble> lightBubble(std::string_view value) {
    // SQLite's JSON reader takes no byte-order mark: such a value is none to it.
    if (value.starts_with("\xEF\xBB\xBF") || escapesALetter(value)) return std::nullopt;
    const std::optional<JSONView> root = JSONLine::parseNested(value);
    if (!root) return std::nullopt;
    Bubble b;
    if (!root->isObject()) return b;  // valid JSON with no fields: every column NULL
    static constexpr std::string_view kTop[] = {"type",       "createdAt",          "timingInfo", "text",     "toolFormerData",
                                                "modelInfo",  "tokenCount",         "thinking",   "images",   "context",
                                                "thinkingDurationMs"};
    const auto [type, createdAt, timing, text, tool, model, tokens, thinking, images, context, thinkingMs] = firstMembers(*root, kTop);
    Fields f;
    const std::optional<int64_t> kind = f.integer(type);
    b.type = static_cast<int>(kind.value_or(0));
    static constexpr std::string_view kStart[] = {"clientStartTime"};
    const DateParse::Value at = f.absent(createdAt) && timing.isObject() ? f.date(firstMembers(timing, kStart)[0]) : f.date(createdAt);
    b.createdAt = DateParse::any(at);
    const std::optional<std::string> said = f.text(text);
    if (said) b.textLength = static_cast<int64_t>(sqliteCharacters(*said));
    // The statement keeps the text only where the stored type equals 1, before it is cut to an int.
    if (kind == 1 && said) b.text = std::string(sqlitePrefix(*said, kLightTextCharacters));
    if (tool.isObject()) {
        static constexpr std::string_view kTool[] = {"name", "status", "params", "toolCallId"};
        const auto [name, status, params, callID] = firstMembers(tool, kTool);
        b.toolName = f.text(name);
        b.toolStatus = f.text(status);
        b.toolParams = f.text(params);
        b.toolCallID = f.text(callID);
    }
    if (model.isObject()) {
        static constexpr std::string_view kModel[] = {"modelName"};
        b.model = f.text(firstMembers(model, kModel)[0]);
    }
    if (tokens.isObject()) {
        static constexpr std::string_view kTokens[] = {"inputTokens", "outputTokens"};
        const auto [input, output] = firstMembers(tokens, kTokens);
        b.inputTokens = TokenCount::ofInteger(f.integer(input)).value_or(0);
        b.outputTokens = TokenCount::ofInteger(f.integer(output)).value_or(0);
    }
    if (const std::optional<int64_t> ms = f.integer(thinkingMs)) b.thinkingMs = static_cast<double>(*ms);
    b.hasThinking = thinking.isObject();
    b.images = images.isArray() ? f.arrayLength(images) : 0;
    if (context.isObject()) {
        static constexpr std::string_view kSelected[] = {"selectedImages"};
        if (const JSONView selected = firstMembers(context, kSelected)[0]; selected.isArray()) b.images += f.arrayLength(selected);
    }
    if (!f.plain) return std::nullopt;
    return b;
}

Bubbles lightBubbles(SQLiteDB& db, const std::string& composerID) {
    const std::string lo = "bubbleId:" + composerID + ":";
    Bubbles out;
    std::vector<std::string> leftToSQLite;
    try {
        db.kept("SELECT substr(key, " + std::to_string(lo.size() + 1) +
                "), value, octet_length(value), key FROM cursorDiskKV WHERE key >= ? AND key < ?")
            .query({lo, "bubbleId:" + composerID + ";"}, [&](const SQLiteDB::Row& row) {
                std::optional<std::string> id = row.string(0);
                const std::optional<std::string_view> value = row.bytesView(1);
                if (!id || !value) return true;
                if (std::optional<Bubble> b = lightBubble(*value)) {
                    b->bytes = row.int_(2).value_or(0);
                    out[std::move(*id)] = std::move(*b);
                } else if (std::optional<std::string> key = row.string(3)) {
                    leftToSQLite.push_back(std::move(*key));
                }
                return true;
            });
    } catch (const std::exception&) {
        // As the statement's read: a failure ends it, the rows read stay.
    }
    if (!leftToSQLite.empty()) out.merge(lightBubblesInSQL(db, composerID, &leftToSQLite));
    return out;
}

bool sameFields(const Bubble& a, const Bubble& b) {
    auto fields = [](const Bubble& x) {
        return std::tie(x.type, x.createdAt, x.text, x.textLength, x.toolName, x.toolStatus, x.toolParams, x.toolRawArgs, x.toolResult,
                        x.toolCallID, x.model, x.inputTokens, x.outputTokens, x.thinking, x.thinkingMs, x.hasThinking, x.images,
                        x.imagePaths, x.bytes);
    };
    return fields(a) == fields(b);
}

}  // namespace ludrel::CursorEditor
