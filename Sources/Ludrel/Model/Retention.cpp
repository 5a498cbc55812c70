/*
 * Reads and changes one whole number in a folder's JSON settings. `status` asks `managedDays`
 * first and looks at the folder's own file only when that gives nothing. `set` follows links,
 * reads the old text, lets `edited` build the new text in memory, and only then writes the backup
 * and after it the file, so a refusal comes before the settings file is touched. `edited` works on
 * text alone: it splices at the positions `topLevelValues` finds and parses the result again
 * before handing it out.
 */
#include "Ludrel/Model/Retention.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <filesystem>
#include <system_error>
#include <vector>

#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSON.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ClaudeRetention {

namespace {

// A settings file is small; anything larger is not one Tovarin edits or reads.
constexpr int64_t kMaxSettingsBytes = int64_t{4} << 20;

bool isBlank(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

// The value 30.0 counts as 30, while 30.5 and the string "30" give nothing. The 2e9 bound keeps
// the cast inside the range of a 32-bit int.
std::optional<int> integralValue(const JSONObject& object) {
    const JSONValue* v = object.find(key);
    if (!v || !v->isNumber()) return std::nullopt;
    auto d = v->double_();
    if (!d || std::floor(*d) != *d || std::fabs(*d) > 2e9) return std::nullopt;
    return static_cast<int>(*d);
}

std::optional<int> valueIn(const std::string& path) {
    const std::optional<JSONObject> object = FS::readJSONObject(path, kMaxSettingsBytes);
    return object ? integralValue(*object) : std::nullopt;
}

// Where, in a valid JSON text whose top level is an object, the values of the top-level members named
// `key` lie: [begin, end) of each value. Strings are skipped whole, so a key inside a string or a
// nested object is never found.
std::vector<std::pair<size_t, size_t>> topLevelValues(std::string_view text) {
    std::vector<std::pair<size_t, size_t>> out;
    size_t i = 0;
    auto skipBlank = [&] {
        while (i < text.size() && isBlank(text[i])) ++i;
    };
    auto skipString = [&] {  // at the opening quote
        // A backslash takes the next character along, so an escaped quote does not end the string.
        // `i` ends one past the closing quote.
        ++i;
        while (i < text.size() && text[i] != '"') i += text[i] == '\\' ? 2 : 1;
        ++i;
    };
    auto skipValue = [&] {
        if (i < text.size() && text[i] == '"') return skipString();
        if (i < text.size() && (text[i] == '{' || text[i] == '[')) {
            // Braces and brackets share one counter, which is enough because valid JSON nests them
            // properly. For {"a":[1]} the depth goes 1, 2, 1, 0. Strings are skipped whole so that
            // a bracket inside one is not counted.
            int depth = 0;
            while (i < text.size()) {
                const char c = text[i];
                if (c == '"') {
                    skipString();
                    continue;
                }
                ++i;
                if (c == '{' || c == '[') ++depth;
                else if ((c == '}' || c == ']') && --depth == 0) return;
            }
            return;
        }
        while (i < text.size() && text[i] != ',' && text[i] != '}' && text[i] != ']' && !isBlank(text[i])) ++i;
    };
    skipBlank();
    if (i >= text.size() || text[i] != '{') return out;
    ++i;
    for (;;) {
        skipBlank();
        if (i >= text.size() || text[i] != '"') return out;
        const size_t keyStart = i + 1;
        skipString();
        // `i` is one past the closing quote here: in {"ab":1} the name starts at 2 and `i` is 5,
        // so its length is 5 - 1 - 2 = 2.
        const std::string_view name = text.substr(keyStart, i - 1 - keyStart);
        skipBlank();
        if (i >= text.size() || text[i] != ':') return out;
        ++i;
        skipBlank();
        const size_t valueStart = i;
        skipValue();
        // Goes on after a match, so a key written twice yields both spans and `edited` changes
        // both values.
        if (name == key) out.emplace_back(valueStart, i);
        skipBlank();
        if (i >= text.size() || text[i] != ',') return out;
        ++i;
    }
}

// Looks at the spelling, not the value, and is stricter than `integralValue`: 30.0 and 3e1 are
// refused, "-5" passes.
bool isInteger(std::string_view token) {
    if (!token.empty() && token.front() == '-') token.remove_prefix(1);
    if (token.empty()) return false;
    for (char c : token)
        if (c < '0' || c > '9') return false;
    return true;
}

void throwErrno(const std::string& what) { throw std::system_error(errno, std::generic_category(), what); }

}  // namespace

std::string settingsPath(const std::string& root) { return root + "/settings.json"; }

std::optional<int> managedDays(const std::string& root, const std::string& managed) {
    if (auto days = valueIn(managed)) return days;
    return valueIn(root + "/remote-settings.json");
}

Status status(const std::string& root, const std::string& managed) {
    Status s;
    s.root = root;
    // Returns before settings.json is opened, so `unreadable` stays false under a managed value
    // whatever state that file is in.
    if (auto days = managedDays(root, managed)) {
        s.days = *days;
        s.isSet = s.managed = true;
        return s;
    }
    const std::string path = settingsPath(root);
    struct stat st {};
    // A settings file that is not there is no error: the defaults stand, 30 days and neither set
    // nor unreadable.
    if (::stat(path.c_str(), &st) != 0) return s;
    std::string text;
    std::optional<JSONObject> object;
    // `readWhole` returns an error code, so the text is parsed only when there was none. A file
    // that is too large therefore ends up unreadable, just as one with bad JSON does.
    if (!FS::readWhole(path, text, kMaxSettingsBytes)) object = JSONText::parseObject(text);
    if (!object) {
        s.unreadable = true;
        return s;
    }
    if (auto days = integralValue(*object)) {
        s.days = *days;
        s.isSet = true;
    }
    return s;
}

std::optional<std::string> edited(const std::optional<std::string>& text, int days) {
    const std::string number = std::to_string(days);
    const std::string member = "\"" + std::string(key) + "\": ";
    if (!text || std::all_of(text->begin(), text->end(), isBlank)) return "{\n  " + member + number + "\n}\n";
    // Must come before `topLevelValues`, which does not check the syntax it walks over.
    if (!JSONText::parseObject(*text)) return std::nullopt;

    std::string out;
    const auto spans = topLevelValues(*text);
    if (!spans.empty()) {
        // `from` is the end of the old text dealt with so far. In {"cleanupPeriodDays":30} the
        // span is [21, 23): setting 365 copies bytes 0 to 20, writes 365 and takes up the old text
        // again at 23.
        size_t from = 0;
        for (const auto& [begin, end] : spans) {
            if (!isInteger(std::string_view(*text).substr(begin, end - begin))) return std::nullopt;
            out.append(*text, from, begin - from);
            out += number;
            from = end;
        }
        out.append(*text, from, std::string::npos);
    } else {
        // Only blanks can stand before the top-level object, so the first brace is the one that
        // opens it.
        const size_t brace = text->find('{');
        const std::string before = text->substr(0, brace + 1);
        const std::string after = text->substr(brace + 1);
        size_t first = after.find_first_not_of(" \t\r\n");
        // An empty object takes no comma, since a trailing one would not be valid JSON: {} becomes
        // a brace, the member on its own line, and the closing brace on the next. With other
        // members the new one goes first and is followed by a comma.
        const bool closes = first != std::string::npos && after[first] == '}';
        // The indent is copied from the first non-blank line after the brace, so a file indented
        // by four spaces gets the new member at four. With no such line, or one that is not
        // indented, it is two spaces.
        std::string indent;
        size_t lineStart = after.find('\n');
        while (lineStart != std::string::npos) {
            const size_t next = after.find('\n', lineStart + 1);
            std::string_view line = std::string_view(after).substr(
                lineStart + 1, (next == std::string::npos ? after.size() : next) - lineStart - 1);
            if (line.find_first_not_of(" \t\r") != std::string_view::npos) {
                indent = std::string(line.substr(0, line.find_first_not_of(" \t")));
                break;
            }
            lineStart = next;
        }
        if (indent.empty()) indent = "  ";
        out = before + "\n" + indent + member + number + (closes ? "\n" : ",") + after;
    }
    // The last guard: the new text must parse and read back as exactly `days`, otherwise the
    // caller gets nothing to write.
    auto check = JSONText::parseObject(out);
    if (!check || integralValue(*check) != days) return std::nullopt;
    return out;
}

namespace {

// The file a settings path names after every link on the way, a link's relative target taken from
// the link's own folder; the path itself when it is no link. A link whose target is missing still
// names that target. Throws EditError for a chain of links that does not end.
std::string linkTarget(const std::string& path, const std::string& home) {
    namespace fs = std::filesystem;
    fs::path at = path;
    for (int hops = 0; hops < 40; ++hops) {
        std::error_code ec;
        if (!fs::is_symlink(fs::symlink_status(at, ec)) || ec) return at.string();
        const fs::path next = fs::read_symlink(at, ec);
        if (ec) throw std::system_error(ec, "Couldn't follow " + PathDisplay::abbreviate(path, home));
        // For /home/u/.c/settings.json linked to ../dots/s.json this gives /home/u/dots/s.json,
        // which the next round checks for being a link itself.
        at = (next.is_absolute() ? next : at.parent_path() / next).lexically_normal();
    }
    throw EditError(PathDisplay::abbreviate(path, home) + " is a link that leads to itself, so Tovarin didn't change it.");
}

}  // namespace

void set(int days, const std::string& root, const std::string& home) {
    if (days < 1) throw EditError("Claude Code keeps transcripts for at least 1 day.");
    const std::string path = settingsPath(root);
    std::error_code ec;
    // A linked settings file (a dotfile manager's) is edited where it lives, so the link stays a link;
    // a link whose file is missing gets that file, when its folder is there.
    const std::string target = linkTarget(path, home);
    // `linkTarget` returns the path unchanged when it is no link, so a difference means that a
    // link was followed.
    if (target != path) {
        const std::string folder = std::filesystem::path(target).parent_path().string();
        struct stat dirStat {};
        if (::stat(folder.c_str(), &dirStat) != 0 || !S_ISDIR(dirStat.st_mode))
            throw EditError(PathDisplay::abbreviate(path, home) + " is a link to " + PathDisplay::abbreviate(target, home) +
                            ", whose folder is missing, so Tovarin didn't change it.");
    }
    struct stat st {};
    if (::stat(target.c_str(), &st) == 0) {
        std::string old;
        if (auto error = FS::readWhole(target, old, kMaxSettingsBytes)) {
            if (error == FS::fileTooLarge())
                throw EditError(PathDisplay::abbreviate(path, home) + " is larger than " +
                                std::to_string(kMaxSettingsBytes >> 20) + " MiB, so Tovarin didn't change it.");
            throw std::system_error(error, "Couldn't read " + PathDisplay::abbreviate(path, home));
        }
        // The user made the file read-only: replacing it (the folder allows that) would undo it.
        if ((st.st_mode & S_IWUSR) == 0)
            throw EditError(PathDisplay::abbreviate(path, home) + " is read-only, so Tovarin didn't change it.");
        auto text = edited(old, days);
        if (!text)
            throw EditError(PathDisplay::abbreviate(path, home) +
                            " isn't plain JSON, so Tovarin didn't change it. Add \"" + std::string(key) + "\": " +
                            std::to_string(days) + " to it yourself.");
        // Drops the file type bits and keeps the permissions, which both the backup and the
        // rewritten file are given.
        const unsigned mode = st.st_mode & 07777;
        // The backup lies beside `path`, in the link's folder rather than the target's. It is made
        // only while neither name exists, so a later edit does not replace the text saved earlier.
        // It comes before the write, so a failed backup stops the edit with the settings
        // unchanged.
        if (!FS::exists(path + ".tovarin-backup") && !FS::exists(path + ".corvane-backup")) {
            if (auto error = FS::writeAtomically(path + ".tovarin-backup", old, mode))
                throw std::system_error(error, "Couldn't back up " + PathDisplay::abbreviate(path, home));
        }
        if (auto error = FS::writeAtomically(target, *text, mode))
            throw std::system_error(error, "Couldn't write " + PathDisplay::abbreviate(path, home));
        return;
    }
    // `errno` is still that of the `stat` of the target, so no call may come between the two. Only
    // a missing file goes on to be created.
    if (errno != ENOENT) throwErrno("Couldn't read " + PathDisplay::abbreviate(path, home));
    std::filesystem::create_directories(root, ec);
    if (ec) throw std::system_error(ec, "Couldn't make " + PathDisplay::abbreviate(root, home));
    // Given no old text, `edited` always returns a value, so the result is dereferenced unchecked.
    // There is no old mode to copy, so the new file is readable and writable by its owner alone.
    if (auto error = FS::writeAtomically(target, *edited(std::nullopt, days), 0600))
        throw std::system_error(error, "Couldn't write " + PathDisplay::abbreviate(path, home));
}

}  // namespace ludrel::ClaudeRetention
