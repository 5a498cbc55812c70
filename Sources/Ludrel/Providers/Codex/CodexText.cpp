/*
 * Turns the content of messages into plain text, the user's own prompt and the images attached.
 * Prompt reading is a pipeline over views: cut at the request marker, strip leading envelopes,
 * drop a pasted-files preamble, then reject what is empty or injected. Images come either as built
 * records or as bare counts, and the two must accept the same entries for their numbers to agree.
 * Readers that are templates serve both JSONObject and JSONView.
 */
#include "Ludrel/Providers/Codex/CodexText.h"

#include "Ludrel/Model/Artifact.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Util/JSONView.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::CodexText {

namespace {
// Joins the accepted parts with newlines. The flag, rather than out.empty(), decides on the
// separator, so an empty first part still counts: "" and "a" give "\na". Parts without a text
// leave no blank line.
template <class Object, class Accept>
std::string joinedParts(const Object& item, Accept accept) {
    std::string out;
    bool first = true;
    forEachDict(item, "content", [&](const auto& part) {
        auto type = part.strView("type");
        if (!type || !accept(*type)) return;
        auto text = part.strView("text");
        if (!text) return;
        if (!first) out += '\n';
        out += *text;
        first = false;
    });
    return out;
}
}  // namespace

// A content that is one string is returned as it stands; otherwise the text parts of its list are
// joined, and with none the result is empty.
template <class Object>
std::string contentText(const Object& item) {
    if (auto s = item.strView("content")) return std::string(*s);
    return joinedParts(item, [](std::string_view t) { return t == "input_text" || t == "output_text" || t == "text"; });
}

// Unlike contentText, takes neither a bare string content nor the "input_text" and "output_text"
// kinds.
template <class Object>
std::string itemText(const Object& item) {
    return joinedParts(item, [](std::string_view t) { return t == "text"; });
}

std::string_view stripEnvelopes(std::string_view text) {
    // Built from envelopes in the same order, so the index find returns also picks the matching
    // closing mark.
    static constexpr FastText::Beginnings openings([] {
        std::array<std::string_view, envelopes.size()> first{};
        for (size_t i = 0; i < envelopes.size(); ++i) first[i] = envelopes[i].first;
        return first;
    }());
    std::string_view cur = TextClean::trim(text);
    // Each pass drops one leading envelope with all it holds, up to the first closing mark, and
    // trims so that the next can be recognised. An envelope left unclosed ends the loop and stays
    // in the text.
    for (int i; (i = openings.find(cur)) >= 0;) {
        const std::string_view closing = envelopes[static_cast<size_t>(i)].second;
        size_t close = cur.find(closing);
        if (close == std::string_view::npos) break;
        cur = TextClean::trim(cur.substr(close + closing.size()));
    }
    return cur;
}

// The view returned points into the argument, which must outlive it; prompt makes the owned copy.
std::optional<std::string_view> promptView(std::string_view text) {
    std::string_view t = text;
    if (size_t at = t.find(requestMarker); at != std::string_view::npos) t = t.substr(at + requestMarker.size());
    std::string_view s = stripEnvelopes(t);
    constexpr std::string_view pasted = "# Files pasted by the user:";
    constexpr std::string_view request = "## My request:";
    // "# Files pasted by the user:\na.txt\n## My request:\nfix it" is cut to "fix it". Without the
    // request heading the whole text is kept.
    if (s.starts_with(pasted)) {
        if (size_t at = s.find(request); at != std::string_view::npos) s = s.substr(at + request.size());
    }
    s = TextClean::trim(s);
    if (s.empty()) return std::nullopt;
    if (!PromptFilter::isReal(s)) return std::nullopt;
    static constexpr FastText::Beginnings injected(injectedPrefixes);
    if (injected.beginsAny(s)) return std::nullopt;
    return s;
}

std::optional<std::string> prompt(std::string_view text) {
    if (auto s = promptView(text)) return std::string(*s);
    return std::nullopt;
}

// Only ASCII letters are lowered, so "JPG" matches "jpg"; an extension not listed here counts as
// PNG.
std::string mediaType(std::string_view path) {
    std::string ext = PathName::extension(path);
    for (auto& c : ext)
        if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    return "image/png";
}

// A data URL is split at its first comma: "data:image/webp;base64,AAAA" gives the type
// "image/webp" and the payload "AAAA", which is not decoded here. Any other URL, or a data URL
// without a comma, keeps no bytes, just a note: the URL itself up to 120 characters, else the word
// "image".
TranscriptImage image(std::string_view url, std::string id) {
    TranscriptImage img;
    img.id = std::move(id);
    if (url.starts_with("data:")) {
        if (size_t comma = url.find(','); comma != std::string_view::npos) {
            std::string_view header = url.substr(5, comma - 5);
            std::string_view first;
            size_t pos = 0;
            // Lets pos equal the size, as after a trailing semicolon; substr then yields an empty
            // piece and the loop ends.
            while (pos <= header.size()) {
                size_t semi = header.find(';', pos);
                std::string_view piece = header.substr(pos, semi == std::string_view::npos ? std::string_view::npos : semi - pos);
                if (!piece.empty()) {
                    first = piece;
                    break;
                }
                if (semi == std::string_view::npos) break;
                pos = semi + 1;
            }
            img.mediaType = first.empty() ? "image/png" : std::string(first);
            img.base64 = std::string(url.substr(comma + 1));
            return img;
        }
    }
    img.mediaType = "image/png";
    img.note = TextClean::characterCount(url) <= 120 ? std::string(url) : std::string("image");
    return img;
}

namespace {
std::optional<std::string_view> localPath(const JSONValue& v) {
    if (const std::string* s = v.string()) return std::string_view(*s);
    if (const JSONObject* o = v.object()) return o->strView("path");
    return std::nullopt;
}
TranscriptImage localImage(std::string_view path, std::string id) {
    TranscriptImage img;
    img.id = std::move(id);
    img.mediaType = mediaType(path);
    img.filePath = std::string(path);
    return img;
}
}  // namespace

// Ids carry the place in the source list, so a skipped entry leaves a gap, and the two prefixes
// keep the lists from clashing.
std::vector<TranscriptImage> imagesOfEvent(const JSONObject& event) {
    std::vector<TranscriptImage> out;
    if (const JSONArray* urls = event.arr("images")) {
        for (size_t i = 0; i < urls->size(); ++i)
            if (const std::string* s = (*urls)[i].string()) out.push_back(image(*s, "img" + std::to_string(i)));
    }
    if (const JSONArray* locals = event.arr("local_images")) {
        for (size_t j = 0; j < locals->size(); ++j)
            if (auto p = localPath((*locals)[j])) out.push_back(localImage(*p, "local" + std::to_string(j)));
    }
    return out;
}

namespace {
// Both overloads accept what localPath does, a string or an object with a string "path".
bool isLocalImage(const JSONValue& v) { return localPath(v).has_value(); }
bool isLocalImage(const JSONView& v) { return v.isString() || v.strView("path"); }
}  // namespace

// Must match the size of what imagesOfEvent returns, without building any image.
template <class Object>
size_t imageCountOfEvent(const Object& event) {
    size_t n = 0;
    forEachElement(event, "images", [&](const auto& v) { n += v.isString() ? 1 : 0; });
    forEachElement(event, "local_images", [&](const auto& v) { n += isLocalImage(v) ? 1 : 0; });
    return n;
}

std::vector<TranscriptImage> imagesOfItem(const JSONObject& item) {
    std::vector<TranscriptImage> out;
    auto parts = item.dicts("content");
    for (size_t i = 0; i < parts.size(); ++i) {
        const JSONObject* part = parts[i];
        auto type = part->strView("type");
        if (!type) continue;
        if (*type == "image") {
            if (auto url = part->strView("image_url")) {
                out.push_back(image(*url, "img" + std::to_string(i)));
            } else {
                TranscriptImage img;
                img.id = "img" + std::to_string(i);
                img.mediaType = "image/png";
                img.note = "image";
                out.push_back(std::move(img));
            }
        } else if (*type == "local_image") {
            if (auto p = part->strView("path")) out.push_back(localImage(*p, "local" + std::to_string(i)));
        }
    }
    return out;
}

template <class Object>
size_t imageCountOfItem(const Object& item) {
    size_t n = 0;
    forEachDict(item, "content", [&](const auto& part) {
        auto type = part.strView("type");
        if (!type) return;
        if (*type == "image") ++n;
        else if (*type == "local_image" && part.strView("path")) ++n;
    });
    return n;
}

// The template bodies live in this source file, so other files can link only to the instantiations
// listed here; a further object type needs its own line.
template std::string contentText(const JSONObject&);
template std::string contentText(const JSONView&);
template std::string itemText(const JSONObject&);
template std::string itemText(const JSONView&);
template size_t imageCountOfEvent(const JSONObject&);
template size_t imageCountOfEvent(const JSONView&);
template size_t imageCountOfItem(const JSONObject&);
template size_t imageCountOfItem(const JSONView&);

}  // namespace ludrel::CodexText
