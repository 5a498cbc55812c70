/*
 * Reads message content in two forms, a loaded JSON tree and a view, through one walk for each
 * form: forEach and forEachView. Each walk hands its visitor either an object part or a bare text,
 * and the readers for text, thoughts, images, calls and results are built as visitors on top. The
 * overloaded forEachPart lets the text and image-count templates serve both forms. The two walks
 * must accept the same shapes, or a scan over views would disagree with the full transcript.
 */
#include "Ludrel/Providers/Gemini/GeminiParts.h"

#include "Ludrel/Util/Text.h"

namespace ludrel::GeminiParts {

namespace {

// Here and below, a part is a JSONObject or a JSONView, and `data` a pointer to one or a view.
template <class Part>
bool isThought(const Part& part) {
    const auto t = part.find("thought");
    if (!t) return false;
    return t->bool_().value_or(false);
}

// A missing object or a media type that is not text gives false, so after a true result the
// callers can read "mimeType" without checking it again.
template <class Data>
bool isImageType(const Data& data) {
    if (!data) return false;
    auto type = data->strView("mimeType");
    return type && type->starts_with("image/");
}

// forEach over a view: visit(part, text) with a pointer to the part view or to the bare text.
template <class F>
void forEachView(const JSONView& content, F&& visit) {
    if (!content) return;
    if (auto s = content.strView()) {
        // Exactly one of the two pointers is set. They point at locals of this walk, so a visitor
        // must copy what it wants to keep beyond the call.
        visit(static_cast<const JSONView*>(nullptr), &*s);
    } else if (content.isObject()) {
        // The value of "parts" is read by the same rules again, so {"parts": "hi"} is one bare
        // text.
        if (const JSONView inner = content.find("parts")) forEachView(inner, visit);
        else visit(&content, static_cast<const std::string_view*>(nullptr));
    } else {
        content.eachElement([&](JSONView e) {
            if (auto s = e.strView()) visit(static_cast<const JSONView*>(nullptr), &*s);
            else if (e.isObject()) visit(&e, static_cast<const std::string_view*>(nullptr));
        });
    }
}

void forEachPart(const JSONValue* content, const std::function<void(const JSONObject*, const std::string*)>& visit) {
    forEach(content, visit);
}
template <class F>
void forEachPart(const JSONView& content, F&& visit) {
    forEachView(content, visit);
}

template <class Content>
std::string textOf(const Content& content) {
    std::string out;
    // The generic lambda takes the pointer types of either walk. A bare text has no thought flag,
    // so it is tested first and taken whole.
    forEachPart(content, [&](const auto* part, const auto* text) {
        if (text) out += *text;
        else if (!isThought(*part))
            if (auto t = part->strView("text")) out += *t;
    });
    return out;
}

template <class Content>
size_t imageCountOf(const Content& content) {
    size_t n = 0;
    forEachPart(content, [&](const auto* part, const auto*) {
        if (!part) return;
        const auto inline_ = part->dict("inlineData");
        // The conditions mirror those in images, so that the count equals the number of images
        // built. A part with both an inline and a file image counts once.
        if (isImageType(inline_) && inline_->strView("data")) ++n;
        else if (isImageType(part->dict("fileData"))) ++n;
    });
    return n;
}

}  // namespace

void forEachObject(const JSONView& content, const std::function<void(const JSONView& part)>& f) {
    forEachView(content, [&](const JSONView* part, const std::string_view*) {
        if (part) f(*part);
    });
}

void forEach(const JSONValue* content, const std::function<void(const JSONObject*, const std::string*)>& visit) {
    if (!content) return;
    if (const std::string* s = content->string()) {
        visit(nullptr, s);
    } else if (const JSONObject* o = content->object()) {
        if (const JSONValue* inner = o->find("parts")) forEach(inner, visit);
        else visit(o, nullptr);
    } else if (const JSONArray* a = content->array()) {
        // Elements go straight to the visitor without recursion: an element {"parts": [...]} is
        // itself one part.
        for (const JSONValue& e : *a) {
            if (const std::string* s = e.string()) visit(nullptr, s);
            else if (const JSONObject* o = e.object()) visit(o, nullptr);
        }
    }
}

std::vector<JSONObject> parts(const JSONValue* content) {
    std::vector<JSONObject> out;
    forEach(content, [&](const JSONObject* part, const std::string* text) {
        // Bare texts are wrapped so that callers handle objects alone. Object parts are copied, so
        // the result does not depend on the content staying alive.
        if (part) out.push_back(*part);
        else out.push_back(JSONObject{{"text", JSONValue(*text)}});
    });
    return out;
}

std::string text(const JSONValue* content) { return textOf(content); }
std::string text(const JSONView& content) { return textOf(content); }

std::vector<std::string> thoughts(const JSONValue* content) {
    std::vector<std::string> out;
    forEach(content, [&](const JSONObject* part, const std::string*) {
        // A bare text cannot carry the thought flag, so it is passed over.
        if (!part || !isThought(*part)) return;
        if (auto t = part->strView("text"))
            if (auto s = TextClean::trim(*t); !s.empty()) out.emplace_back(s);
    });
    return out;
}

namespace {
// Copies the object under `key` from each part in order. Parts where it is absent or not an object
// are skipped, so positions here need not match part indexes.
std::vector<JSONObject> member(const JSONValue* content, std::string_view key) {
    std::vector<JSONObject> out;
    forEach(content, [&](const JSONObject* part, const std::string*) {
        if (part)
            if (const JSONObject* o = part->dict(key)) out.push_back(*o);
    });
    return out;
}
}  // namespace

std::vector<JSONObject> functionCalls(const JSONValue* content) { return member(content, "functionCall"); }
std::vector<JSONObject> functionResponses(const JSONValue* content) { return member(content, "functionResponse"); }

std::string toolResultText(const JSONValue* content) {
    std::vector<std::string> pieces;
    forEach(content, [&](const JSONObject* part, const std::string* text) {
        if (text) {
            pieces.push_back(*text);
            return;
        }
        if (const JSONObject* fr = part->dict("functionResponse")) {
            const JSONObject* response = fr->dict("response");
            // A function response without a response object adds nothing, and a "text" beside it
            // is not read.
            if (!response) return;
            // The first key holding a text wins, so {"error": "x", "content": "y"} gives "x". The
            // return leaves the visitor, not the function: one piece for each part, then on to the
            // next.
            for (std::string_view key : {"output", "error", "content"})
                if (auto s = response->str(key)) {
                    pieces.push_back(std::move(*s));
                    return;
                }
            pieces.push_back(JSONText::pretty(*response));
            return;
        }
        if (auto t = part->str("text")) pieces.push_back(std::move(*t));
    });
    std::string out;
    for (size_t i = 0; i < pieces.size(); ++i) {
        // An empty piece still gets its separator: "a", "" and "b" give "a", a blank line and "b".
        if (i) out += '\n';
        out += pieces[i];
    }
    return out;
}

std::vector<TranscriptImage> images(const JSONValue* content, const std::string& prefix) {
    std::vector<TranscriptImage> out;
    size_t k = 0;
    forEach(content, [&](const JSONObject* part, const std::string*) {
        // Counted before any return, so texts and other parts take a number too. For text, image,
        // text, image with prefix "m", the ids are "m-1" and "m-3".
        const size_t index = k++;
        if (!part) return;
        const JSONObject* inline_ = part->dict("inlineData");
        if (isImageType(inline_))
            if (auto data = inline_->str("data")) {
                TranscriptImage image;
                image.id = prefix + "-" + std::to_string(index);
                image.mediaType = *inline_->str("mimeType");
                image.base64 = std::move(*data);
                out.push_back(std::move(image));
                // Stops here so that a part that also has file data does not give a second image
                // with the same id. An inline image without data goes on to the file check.
                return;
            }
        const JSONObject* file = part->dict("fileData");
        if (isImageType(file)) {
            TranscriptImage image;
            image.id = prefix + "-" + std::to_string(index);
            image.mediaType = *file->str("mimeType");
            // A file image has no bytes here, so the note carries its URI, or the word "image"
            // when there is none.
            image.note = file->str("fileUri").value_or("image");
            out.push_back(std::move(image));
        }
    });
    return out;
}

size_t imageCount(const JSONValue* content) { return imageCountOf(content); }
size_t imageCount(const JSONView& content) { return imageCountOf(content); }

}  // namespace ludrel::GeminiParts
