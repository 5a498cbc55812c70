#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <charconv>
#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>

namespace corvwidgets::WidgetStore {

namespace {

using json = nlohmann::json;
using WS = WidgetSnapshot;

// ---- The fields of each record, once for both directions ----
//
// Each record lists its keys in one place; the writer and the reader walk the same list, the writer
// over a const record, the reader over one it fills. `need` names a required key, `maybe` an optional
// one. The writer leaves a missing optional out, the reader takes a missing or null optional as
// nothing, and a required key that is missing, null or of another type makes the whole file
// unreadable. Each list is in the file's key order (ascending by text), so that the writer streams
// every object with its keys sorted in one walk; the golden encoding test holds the order.

// R is the record `Record`, const or not.
template <class R, class Record>
concept Of = std::is_same_v<std::remove_const_t<R>, Record>;

template <class V, Of<WS::Palette> R> void fields(V& v, R& p) {
    v.maybe("accent", p.accent);
    v.need("brand", p.brand);
    v.need("dark", p.dark);
    v.need("light", p.light);
}

template <class V, Of<WS::Window> R> void fields(V& v, R& w) {
    v.need("id", w.id);
    v.need("label", w.label);
    v.need("percent", w.percent);
    v.maybe("resetsAt", w.resetsAt);
}

template <class V, Of<WS::Agent> R> void fields(V& v, R& a) {
    v.maybe("account", a.account);
    v.maybe("accountColor", a.accountColor);
    v.maybe("agent", a.agent);
    v.maybe("asOf", a.asOf);
    v.need("id", a.id);
    v.need("name", a.name);
    v.maybe("note", a.note);
    v.need("palette", a.palette);
    v.maybe("plan", a.plan);
    v.need("windows", a.windows);
    v.need("working", a.working);
}

template <class V, Of<WS::Session> R> void fields(V& v, R& s) {
    v.maybe("account", s.account);
    v.need("agent", s.agent);
    v.need("id", s.id);
    v.need("palette", s.palette);
    v.need("project", s.project);
    v.maybe("since", s.since);
    v.need("state", s.state);
    v.need("title", s.title);
}

template <class V, Of<WS::Totals> R> void fields(V& v, R& t) {
    v.need("activeSeconds", t.activeSeconds);
    v.maybe("cost", t.cost);
    v.need("prompts", t.prompts);
    v.need("tokens", t.tokens);
}

template <class V, Of<WS::Choice> R> void fields(V& v, R& c) {
    v.need("agent", c.agent);
    v.need("id", c.id);
    v.need("limits", c.limits);
    v.need("name", c.name);
    v.need("palette", c.palette);
}

template <class V, Of<WS::Focus> R> void fields(V& v, R& f) {
    v.maybe("agent", f.agent);
    v.need("names", f.names);
    v.maybe("palette", f.palette);
}

template <class V, Of<WS::Tile> R> void fields(V& v, R& t) {
    v.maybe("cost7d", t.cost7d);
    v.need("id", t.id);
    v.maybe("last", t.last);
    v.need("name", t.name);
    v.need("palette", t.palette);
    v.need("sessions", t.sessions);
    v.need("tokens7d", t.tokens7d);
    v.need("working", t.working);
}

template <class V, Of<WS::Project> R> void fields(V& v, R& p) {
    v.maybe("cost", p.cost);
    v.need("name", p.name);
    v.need("sessions", p.sessions);
    v.need("tokens", p.tokens);
}

template <class V, Of<WS::Year> R> void fields(V& v, R& y) {
    v.need("activeDays", y.activeDays);
    v.need("hours", y.hours);
    v.need("start", y.start);
    v.need("values", y.values);
}

template <class V, Of<WS::Card> R> void fields(V& v, R& c) {
    v.maybe("account", c.account);
    v.maybe("accountColor", c.accountColor);
    v.maybe("accountName", c.accountName);
    v.need("activeSeconds", c.activeSeconds);
    v.need("agent", c.agent);
    v.need("artifacts", c.artifacts);
    v.maybe("branch", c.branch);
    v.maybe("cost", c.cost);
    v.maybe("created", c.created);
    v.need("favorite", c.favorite);
    v.need("id", c.id);
    v.maybe("model", c.model);
    v.need("named", c.named);
    v.need("palette", c.palette);
    v.need("path", c.path);
    v.need("prompts", c.prompts);
    v.need("spanSeconds", c.spanSeconds);
    v.maybe("state", c.state);
    v.need("title", c.title);
    v.need("tokens", c.tokens);
    v.maybe("updated", c.updated);
}

template <class V, Of<WS::Page> R> void fields(V& v, R& p) {
    v.maybe("account", p.account);
    v.maybe("at", p.at);
    v.need("symbol", p.symbol);
    v.need("title", p.title);
    v.need("url", p.url);
}

template <class V, Of<WS> R> void fields(V& v, R& s) {
    v.need("agents", s.agents);
    v.maybe("appearance", s.appearance);
    v.maybe("choices", s.choices);
    v.maybe("corv", s.corv);
    v.maybe("focus", s.focus);
    v.need("generatedAt", s.generatedAt);
    v.maybe("hours", s.hours);
    v.maybe("projects", s.projects);
    v.maybe("published", s.published);
    v.maybe("recent", s.recent);
    v.maybe("tiles", s.tiles);
    v.maybe("today", s.today);
    v.need("working", s.working);
    v.maybe("year", s.year);
}

// ---- Writing ----
//
// The text is streamed straight from the field lists, in one walk and one growing buffer. It is byte
// for byte what nlohmann's compact dump() of the same values with sorted keys gives (numbers in its
// shortest round-trip form, its escapes, U+FFFD for bytes that are not UTF-8), which the golden
// encoding test and the fuzz target hold it to.

class Writer {
public:
    explicit Writer(std::string& out) : out_(out) {}

    bool repaired = false;

    template <class T> void record(const T& value) {
        out_ += '{';
        const bool outer = first_;
        first_ = true;
        fields(*this, value);
        first_ = outer;
        out_ += '}';
    }

    template <class T> void need(std::string_view key, const T& value) {
        if (!first_) out_ += ',';
        first_ = false;
        // Keys are the field lists' own names: nothing in them to escape.
        out_ += '"';
        out_ += key;
        out_ += "\":";
        write(value);
    }
    template <class T> void maybe(std::string_view key, const std::optional<T>& value) {
        if (!value) return;
        // A number that is not finite drops its optional key rather than stopping the write.
        if constexpr (std::is_same_v<T, double>)
            if (!std::isfinite(*value)) {
                repaired = true;
                return;
            }
        need(key, *value);
    }

private:
    std::string& out_;
    bool first_ = true;

    // A required number: never anything but a finite value.
    void write(double value) {
        if (!std::isfinite(value)) {
            repaired = true;
            value = std::isnan(value) ? 0.0
                    : value > 0       ? std::numeric_limits<double>::max()
                                      : std::numeric_limits<double>::lowest();
        }
        char buffer[64];
        // nlohmann's own shortest round-trip form, "42.0" and "1e+21" included.
        const char* end = nlohmann::detail::to_chars(buffer, buffer + sizeof buffer, value);
        out_.append(buffer, static_cast<size_t>(end - buffer));
    }
    void write(int64_t value) {
        char buffer[24];
        out_.append(buffer, static_cast<size_t>(std::to_chars(buffer, buffer + sizeof buffer, value).ptr - buffer));
    }
    void write(bool value) { out_ += value ? "true" : "false"; }
    void write(WS::Session::State value) {
        out_ += '"';
        out_ += stateText(value);
        out_ += '"';
    }
    void write(const std::string& value) {
        const size_t start = out_.size();
        out_ += '"';
        size_t plain = 0;  // start of the run of bytes copied as they are
        for (size_t i = 0; i < value.size();) {
            const auto c = static_cast<unsigned char>(value[i]);
            if (c >= 0x80) {
                const ludrel::TextClean::Scalar scalar = ludrel::TextClean::scalarAt(value, i);
                if (!scalar.valid) {
                    // Text that is not UTF-8 is written with U+FFFD, never refused: one bad title must
                    // not stop every widget update. Rare enough to leave to the generic writer.
                    out_.resize(start);
                    out_ += json(value).dump(-1, ' ', false, json::error_handler_t::replace);
                    return;
                }
                i += scalar.length;
                continue;
            }
            if (c >= 0x20 && c != '"' && c != '\\') {
                ++i;
                continue;
            }
            out_.append(value, plain, i - plain);
            switch (c) {
                case '"': out_ += "\\\""; break;
                case '\\': out_ += "\\\\"; break;
                case '\b': out_ += "\\b"; break;
                case '\t': out_ += "\\t"; break;
                case '\n': out_ += "\\n"; break;
                case '\f': out_ += "\\f"; break;
                case '\r': out_ += "\\r"; break;
                default: {
                    static constexpr char hex[] = "0123456789abcdef";
                    const char escape[] = {'\\', 'u', '0', '0', hex[c >> 4], hex[c & 0xF]};
                    out_.append(escape, sizeof escape);
                }
            }
            plain = ++i;
        }
        out_.append(value, plain, value.size() - plain);
        out_ += '"';
    }
    template <class T> void write(const std::vector<T>& items) {
        out_ += '[';
        for (size_t i = 0; i < items.size(); ++i) {
            if (i) out_ += ',';
            write(items[i]);
        }
        out_ += ']';
    }
    template <class T> void write(const T& value) { record(value); }
};

// ---- Reading ----

struct Invalid {};

class Reader {
public:
    template <class T> static T record(const json& value) {
        if (!value.is_object()) throw Invalid{};
        Reader reader(value);
        T out;
        fields(reader, out);
        return out;
    }

    template <class T> void need(const char* key, T& value) {
        const json* v = find(key);
        if (!v) throw Invalid{};
        read(*v, value);
    }
    template <class T> void maybe(const char* key, std::optional<T>& value) {
        const json* v = find(key);
        if (!v) return;
        T read_;
        read(*v, read_);
        value = std::move(read_);
    }

private:
    const json& object;
    explicit Reader(const json& o) : object(o) {}

    const json* find(const char* key) const {
        auto it = object.find(key);
        if (it == object.end() || it->is_null()) return nullptr;
        return &*it;
    }

    static void read(const json& v, std::string& out) {
        if (!v.is_string()) throw Invalid{};
        out = v.get<std::string>();
    }
    static void read(const json& v, double& out) {
        if (!v.is_number()) throw Invalid{};
        out = v.get<double>();
    }
    // Integers only (an integral number written as 2.0 counts); 1.5 or beyond 64 bits is no Int.
    static void read(const json& v, int64_t& out) {
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw Invalid{};
            out = static_cast<int64_t>(u);
        } else if (v.is_number_integer()) {
            out = v.get<int64_t>();
        } else if (v.is_number_float()) {
            double d = v.get<double>();
            if (!(d >= -9.2e18 && d <= 9.2e18) || std::trunc(d) != d) throw Invalid{};
            out = static_cast<int64_t>(d);
        } else {
            throw Invalid{};
        }
    }
    static void read(const json& v, bool& out) {
        if (!v.is_boolean()) throw Invalid{};
        out = v.get<bool>();
    }
    static void read(const json& v, WS::Session::State& out) {
        std::string text;
        read(v, text);
        auto s = stateNamed(text);
        if (!s) throw Invalid{};
        out = *s;
    }
    template <class T> static void read(const json& v, std::vector<T>& out) {
        if (!v.is_array()) throw Invalid{};
        out.clear();
        out.reserve(v.size());
        for (const auto& item : v) {
            T one;
            read(item, one);
            out.push_back(std::move(one));
        }
    }
    template <class T> static void read(const json& v, T& out) { out = record<T>(v); }
};

std::atomic<bool> repairLogged{false};

// A snapshot of a busy home is some tens of kilobytes; one allocation serves most.
constexpr size_t kEncodedGuess = size_t{96} << 10;

}  // namespace

std::string directory() {
    return ludrel::AppIdentity::supportBase() + "/" + std::string(ludrel::AppIdentity::supportDirName) + "/Widgets";
}

std::string snapshotPath() { return directory() + "/snapshot.json"; }

std::string glyphFileName(std::string_view agent, bool dark) {
    std::string name = "glyph-";
    name += agent;
    name += dark ? "-dark.png" : "-light.png";
    return name;
}

std::string glyphPath(std::string_view agent, bool dark) { return directory() + "/" + glyphFileName(agent, dark); }

std::optional<std::string> encode(const WidgetSnapshot& snapshot) {
    std::string text;
    text.reserve(kEncodedGuess);
    Writer writer(text);
    writer.record(snapshot);
    if (writer.repaired && !repairLogged.exchange(true))
        std::fprintf(stderr, "widgets: a number that is not finite was left out of the widgets' data\n");
    return text;
}

std::optional<WidgetSnapshot> decode(std::string_view bytes) {
    json value = json::parse(bytes.begin(), bytes.end(), nullptr, /*allow_exceptions=*/false);
    if (value.is_discarded()) return std::nullopt;
    try {
        return Reader::record<WidgetSnapshot>(value);
    } catch (const Invalid&) {
        return std::nullopt;
    } catch (const json::exception&) {
        return std::nullopt;
    }
}

std::optional<WidgetSnapshot> readFile(const std::string& path) {
    std::string bytes;
    if (ludrel::FS::readWhole(path, bytes, kMaxFileBytes)) return std::nullopt;
    return decode(bytes);
}

std::optional<WidgetSnapshot> read() { return readFile(snapshotPath()); }

}  // namespace corvwidgets::WidgetStore
