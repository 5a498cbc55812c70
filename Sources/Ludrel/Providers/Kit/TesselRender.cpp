/*
 * Turns decoded events into a transcript and a report of the files touched, and holds the text and
 * path helpers that go with them. transcript() and artifacts() each walk the events once, in
 * order, feeding a builder or collector that gives the whole result at the end. Tool arguments
 * pass through the clipping helpers before they are laid out as JSON, so one huge value cannot
 * fill a transcript item. Apart from constant name sets, nothing is kept between calls.
 */
#include "Ludrel/Providers/Kit/TesselRender.h"

#include "Ludrel/Model/ArtifactCollector.h"
#include "Ludrel/Providers/Kit/PromptFilter.h"
#include "Ludrel/Providers/Kit/ToolSummary.h"
#include "Ludrel/Util/SearchText.h"
#include "Ludrel/Util/Text.h"

#include <algorithm>

namespace ludrel::TesselRender {

namespace {

constexpr std::string_view kEllipsis = "\xe2\x80\xa6";

using Kind = TranscriptItem::Kind;

// Cuts to `limit` characters and then adds the ellipsis, so a cut text is one character longer
// than the limit. The exact count is taken just for texts that longer() lets through.
std::string clipText(const std::string& text, int64_t limit) {
    if (!TextClean::longer(text, limit) || static_cast<int64_t>(TextClean::characterCount(text)) <= limit) return text;
    std::string out(TextClean::prefixCharacters(text, static_cast<size_t>(limit)));
    out.append(kEllipsis);
    return out;
}

JSONValue trimmed(const JSONValue& value, int64_t clip);

// Keeps each member and its key, in order; the clipping applies to the values.
JSONObject trimmedObject(const JSONObject& object, int64_t clip) {
    std::vector<JSONObject::Member> members;
    members.reserve(object.size());
    for (const auto& [key, v] : object) members.emplace_back(key, trimmed(v, clip));
    return JSONObject::fromMembers(std::move(members));
}

// Clips a value at every depth, calling itself for members and elements. Numbers, booleans and
// null come back as they are.
JSONValue trimmed(const JSONValue& value, int64_t clip) {
    if (const std::string* s = value.string()) return JSONValue(clipText(*s, clip));
    if (const JSONObject* o = value.object()) return JSONValue(trimmedObject(*o, clip));
    if (const JSONArray* a = value.array()) {
        JSONArray out;
        // Elements past listCap are dropped without a mark.
        size_t n = std::min(a->size(), listCap);
        out.reserve(n);
        for (size_t i = 0; i < n; ++i) out.push_back(trimmed((*a)[i], clip));
        return JSONValue(std::move(out));
    }
    return value;
}

std::string topText(const std::string& text) {
    if (!TextClean::longer(text, topTextCap)) return text;
    return std::string(TextClean::prefixCharacters(text, static_cast<size_t>(topTextCap)));
}

// Lists the images stored as files first, then placeholders for those known by count alone. At
// position 7, two paths and a count of 3 give img7-0 and img7-1 with their paths and img7-2 as a
// pasted image. A count below the number of paths adds no placeholder.
std::vector<TranscriptImage> imagesOf(const TesselEvent& event, int64_t position) {
    std::vector<TranscriptImage> images;
    const std::string prefix = "img" + std::to_string(position) + "-";
    const int64_t paths = static_cast<int64_t>(event.imagePaths.size());
    for (int64_t i = 0; i < paths; ++i) {
        const std::string& p = event.imagePaths[static_cast<size_t>(i)];
        images.push_back(TranscriptImage{prefix + std::to_string(i), mediaType(p), std::nullopt, p, std::nullopt});
    }
    for (int64_t k = paths; k < event.imageCount(); ++k)
        images.push_back(TranscriptImage{prefix + std::to_string(k), "image/png", std::nullopt, std::nullopt,
                                         std::string("pasted image")});
    return images;
}

}  // namespace

const std::unordered_set<std::string>& webSearchTools() {
    static const std::unordered_set<std::string> names = {"web_search", "WebSearch", "search_web", "google_web_search"};
    return names;
}

const std::unordered_set<std::string>& webFetchTools() {
    static const std::unordered_set<std::string> names = {"web_fetch", "WebFetch", "fetch",
                                                          "Fetch",     "read_url", "read_url_content"};
    return names;
}

Transcript transcript(const std::vector<TesselEvent>& events, const std::vector<std::string>& notes) {
    return transcript(events, notes, PromptImages{});
}

// Adds the items for each event in order, then the notes. `promptImages`, when set, replaces the
// images an event carries itself; `resultImages` is asked for each result item. Both get a running
// number and the position at which the item is about to be added.
Transcript transcript(const std::vector<TesselEvent>& events, const std::vector<std::string>& notes,
                      const PromptImages& promptImages, const ResultImages& resultImages) {
    TranscriptBuilder b;
    size_t prompts = 0, calls = 0;
    for (const TesselEvent& e : events) {
        TranscriptBuilder::Details d;
        d.at = e.at;
        // Taken from the builder and not from the event's index, since one event may add no item
        // or two.
        const int64_t position = static_cast<int64_t>(b.items().size());
        switch (e.kind) {
            case TesselEvent::Kind::user: {
                // Counted before any event is skipped, so injected and dropped prompts use up a
                // number too and `promptImages` has to number them the same way.
                const size_t prompt = prompts++;
                if (e.injected) {
                    std::string_view t = TextClean::trim(e.text);
                    if (!t.empty()) b.add(Kind::system, t, std::move(d));
                    break;
                }
                d.images = promptImages ? promptImages(prompt, position) : imagesOf(e, position);
                // Text that is not a real prompt is still shown when images came with it.
                if (!PromptFilter::isReal(e.text) && d.images.empty()) break;
                b.add(Kind::user, e.text, std::move(d));
                break;
            }
            case TesselEvent::Kind::assistant:
                d.model = e.model;
                d.tokens = e.chargedTokens();
                b.add(Kind::assistant, e.text, std::move(d));
                break;
            case TesselEvent::Kind::thinking:
                d.model = e.model;
                // A turn whose usage the agent recorded on its reasoning shows it there.
                d.tokens = e.chargedTokens();
                b.add(Kind::thinking, e.text.empty() ? std::string_view("(Thinking not stored)") : e.text, std::move(d));
                break;
            case TesselEvent::Kind::system:
                d.isError = e.isError;
                b.add(Kind::system, e.text, std::move(d));
                break;
            case TesselEvent::Kind::subagent:
                d.model = e.model;
                d.tokens = e.chargedTokens();
                b.add(Kind::subagent, e.text, std::move(d));
                break;
            case TesselEvent::Kind::tool: {
                // Events that stand for a result alone take a number here as well, so
                // `resultImages` must count them among the calls.
                const size_t call = calls++;
                if (e.resultOnly) {
                    if (!e.toolName.empty()) d.toolName = e.toolName;
                    d.toolCallID = e.toolID;
                    if (resultImages) d.images = resultImages(call, position);
                    b.add(Kind::toolResult, e.toolResult ? std::string_view(*e.toolResult) : "", std::move(d));
                    break;
                }
                std::optional<JSONValue> argument;
                // The summary prefers the arguments, while the input shown below prefers the
                // stored text: an event with both is described by its arguments and displayed with
                // its text.
                if (!e.toolArgs.empty()) argument = JSONValue(e.toolArgs);
                else if (e.toolInput) argument = JSONValue(*e.toolInput);
                // The call and its result carry the same id, which ties them together. A call
                // without one gets an id from its position, such as call-12.
                const std::string callID = e.toolID ? *e.toolID : "call-" + std::to_string(position);
                d.model = e.model;
                d.toolName = e.toolName;
                d.toolCallID = callID;
                d.toolInput = e.toolInput ? *e.toolInput : pretty(e.toolArgs, argumentClip);
                d.toolSummary = e.toolSummary ? *e.toolSummary : ToolSummary::describe(e.toolName, argument);
                d.tokens = e.chargedTokens();
                b.add(Kind::toolCall, "", std::move(d));

                const bool failed = e.toolStatus == TesselEvent::ToolStatus::error;
                // A call that is pending or done and has no result adds no result item; a failed
                // one gets a stock line so that the failure shows.
                if (e.toolResult || failed) {
                    TranscriptBuilder::Details r;
                    r.at = e.at;
                    r.toolName = e.toolName;
                    r.toolCallID = callID;
                    r.isError = failed;
                    // The position is read again because the call's own item has been added since.
                    if (resultImages) r.images = resultImages(call, static_cast<int64_t>(b.items().size()));
                    b.add(Kind::toolResult, e.toolResult ? std::string_view(*e.toolResult) : "Tool call failed",
                          std::move(r));
                }
                break;
            }
        }
    }
    b.notes = notes;
    return b.build();
}

// Replays the file operations in event order. Operations on events other than tool calls are taken
// too, and those never count as failed.
ArtifactReport artifacts(const std::vector<TesselEvent>& events) {
    ArtifactCollector collector;
    for (const TesselEvent& e : events) {
        // A call that failed changed nothing: its write or edit is not the session's work, but what
        // it read was still looked at.
        const bool failed = e.kind == TesselEvent::Kind::tool && e.toolStatus == TesselEvent::ToolStatus::error;
        for (const TesselFileOp* op : e.fileOps()) {
            const TesselFileOp& f = *op;
            if (failed && f.op != TesselFileOp::Op::read) continue;
            switch (f.op) {
                case TesselFileOp::Op::read:
                    collector.read(f.path);
                    break;
                case TesselFileOp::Op::write:
                    // The temporary string lives until the call returns, so the view into it holds
                    // for the length of the call.
                    collector.write(f.path, std::string_view(f.content ? *f.content : std::string()), e.at, f.isCreate);
                    break;
                case TesselFileOp::Op::edit:
                    collector.edit(f.path, f.hunks, e.at);
                    break;
                case TesselFileOp::Op::patch:
                    collector.patch(f.path, f.diff ? std::string_view(*f.diff) : std::string_view(), e.at);
                    break;
                case TesselFileOp::Op::delete_:
                    collector.delete_(f.path, e.at);
                    break;
            }
        }
    }
    return collector.build(true);
}

// A plain string is given as it is, without JSON quotes, and is cut at topTextCap instead of
// `clip`; other values are clipped and laid out as JSON. A null pointer gives an empty text.
std::string pretty(const JSONValue* value, int64_t clip) {
    if (!value) return "";
    if (const std::string* s = value->string()) return topText(*s);
    return JSONText::pretty(trimmed(*value, clip));
}

std::string pretty(const std::optional<JSONValue>& value, int64_t clip) { return pretty(value ? &*value : nullptr, clip); }

std::string pretty(const JSONObject& value, int64_t clip) { return JSONText::pretty(trimmedObject(value, clip)); }

std::optional<std::string> fileURLPath(std::string_view url) {
    if (!url.starts_with("file://")) return std::nullopt;
    std::string_view rest = url.substr(7);
    size_t slash = rest.find('/');
    std::string_view path = slash == std::string_view::npos ? std::string_view() : rest.substr(slash);
    std::string_view host = slash == std::string_view::npos ? rest : rest.substr(0, slash);
    for (char c : host)
        if (static_cast<unsigned char>(c) <= ' ' || c == '%') return std::nullopt;
    // Cut before decoding, so an encoded %23 or %3F stays part of the file name.
    path = path.substr(0, path.find_first_of("?#"));
    for (char c : path)
        if (static_cast<unsigned char>(c) <= ' ' || c == 0x7f) return std::nullopt;
    return PercentEncoding::decode(path);
}

// Makes a path absolute by text alone: the disk is not asked, and "." and ".." parts stay. A
// relative path without a `cwd` stays relative, and a form such as ~name/x is left as it is.
std::string absolute(std::string_view path, const std::optional<std::string>& cwd) {
    std::string p(TextClean::trim(path));
    if (p.starts_with("file://")) {
        if (auto decoded = fileURLPath(p)) p = std::move(*decoded);
    }
    if (!p.empty() && p[0] != '/' && p[0] != '~' && cwd && !cwd->empty()) {
        // Trailing slashes are taken off and one is put back, so "/work//" and "a.txt" give
        // "/work/a.txt". A bare "/" is kept and gets no second slash.
        std::string joined = *cwd;
        while (joined.size() > 1 && joined.back() == '/') joined.pop_back();
        if (joined != "/") joined.push_back('/');
        return joined + p;
    }
    if (p == "~") return PathDisplay::home();
    if (p.starts_with("~/")) return PathDisplay::home() + p.substr(1);
    return p;
}

// Strips the lines both texts share at the start and at the end and returns what is left between
// them. "a\nb\nc" against "a\nx\nc" gives "b" and "x"; a pure insertion gives an empty old text,
// and equal texts give two empty ones.
EditPair middleDiff(std::string_view oldText, std::string_view newText) {
    // An empty text is one empty line, and a final newline leaves an empty last line, so neither
    // list is ever empty.
    auto lines = [](std::string_view text) {
        std::vector<std::string_view> out;
        size_t start = 0;
        while (true) {
            size_t nl = text.find('\n', start);
            if (nl == std::string_view::npos) {
                out.push_back(text.substr(start));
                break;
            }
            out.push_back(text.substr(start, nl - start));
            start = nl + 1;
        }
        return out;
    };
    auto a = lines(oldText), b = lines(newText);
    size_t k = 0;
    while (k < a.size() && k < b.size() && a[k] == b[k]) ++k;
    // The shared end stops where the shared start ended, so no line is counted twice: "a\na"
    // against "a" has k = 1 and m = 0, leaving "a" and "". Without that bound the ranges below
    // could end before they begin.
    size_t m = 0;
    while (m < a.size() - k && m < b.size() - k && a[a.size() - 1 - m] == b[b.size() - 1 - m]) ++m;
    auto join = [](const std::vector<std::string_view>& v, size_t from, size_t to) {
        std::string out;
        for (size_t i = from; i < to; ++i) {
            if (i > from) out.push_back('\n');
            out.append(v[i]);
        }
        return out;
    };
    return {join(a, k, a.size() - m), join(b, k, b.size() - m)};
}

// Judges by the extension alone, in any letter case; an unknown or missing one counts as PNG.
std::string mediaType(std::string_view path) {
    size_t slash = path.rfind('/');
    std::string_view last = slash == std::string_view::npos ? path : path.substr(slash + 1);
    // Looked for in the last path part, so a dot in a folder name, as in /a.gif/shot, is not taken
    // for an extension.
    size_t dot = last.rfind('.');
    if (dot == std::string_view::npos) return "image/png";
    std::string ext = SearchText::lowercased(last.substr(dot + 1));
    if (ext == "jpg" || ext == "jpeg") return "image/jpeg";
    if (ext == "gif") return "image/gif";
    if (ext == "webp") return "image/webp";
    return "image/png";
}

}  // namespace ludrel::TesselRender
