#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"

#include <nlohmann/json.hpp>

#include <atomic>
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
// Each record lists its keys in one place; the writer and the reader walk the same list. `need`
// names a required key, `maybe` an optional one. The writer leaves a missing optional out, the
// reader takes a missing or null optional as nothing, and a required key that is missing, null or
// of another type makes the whole file unreadable.

template <class V> void fields(V& v, WS::Palette& p) {
    v.need("light", p.light);
    v.need("dark", p.dark);
    v.need("brand", p.brand);
    v.maybe("accent", p.accent);
}
template <class V> void fields(V& v, WS::Window& w) {
    v.need("id", w.id);
    v.need("label", w.label);
    v.need("percent", w.percent);
    v.maybe("resetsAt", w.resetsAt);
}
template <class V> void fields(V& v, WS::Agent& a) {
    v.need("id", a.id);
    v.need("name", a.name);
    v.maybe("agent", a.agent);
    v.maybe("account", a.account);
    v.maybe("accountColor", a.accountColor);
    v.maybe("plan", a.plan);
    v.need("windows", a.windows);
    v.need("palette", a.palette);
    v.need("working", a.working);
    v.maybe("note", a.note);
    v.maybe("asOf", a.asOf);
}
template <class V> void fields(V& v, WS::Session& s) {
    v.need("id", s.id);
    v.need("agent", s.agent);
    v.maybe("account", s.account);
    v.need("title", s.title);
    v.need("project", s.project);
    v.need("state", s.state);
    v.maybe("since", s.since);
    v.need("palette", s.palette);
}
template <class V> void fields(V& v, WS::Totals& t) {
    v.need("tokens", t.tokens);
    v.maybe("cost", t.cost);
    v.need("prompts", t.prompts);
    v.need("activeSeconds", t.activeSeconds);
}
template <class V> void fields(V& v, WS::Choice& c) {
    v.need("id", c.id);
    v.need("name", c.name);
    v.need("agent", c.agent);
    v.need("limits", c.limits);
    v.need("palette", c.palette);
}
template <class V> void fields(V& v, WS::Focus& f) {
    v.need("names", f.names);
    v.maybe("palette", f.palette);
    v.maybe("agent", f.agent);
}
template <class V> void fields(V& v, WS::Tile& t) {
    v.need("id", t.id);
    v.need("name", t.name);
    v.need("palette", t.palette);
    v.need("sessions", t.sessions);
    v.need("tokens7d", t.tokens7d);
    v.maybe("cost7d", t.cost7d);
    v.maybe("last", t.last);
    v.need("working", t.working);
}
template <class V> void fields(V& v, WS::Project& p) {
    v.need("name", p.name);
    v.need("sessions", p.sessions);
    v.need("tokens", p.tokens);
    v.maybe("cost", p.cost);
}
template <class V> void fields(V& v, WS::Year& y) {
    v.need("start", y.start);
    v.need("values", y.values);
    v.need("activeDays", y.activeDays);
    v.need("hours", y.hours);
}
template <class V> void fields(V& v, WS::Card& c) {
    v.need("id", c.id);
    v.need("agent", c.agent);
    v.maybe("account", c.account);
    v.maybe("accountName", c.accountName);
    v.maybe("accountColor", c.accountColor);
    v.need("title", c.title);
    v.need("path", c.path);
    v.maybe("branch", c.branch);
    v.maybe("state", c.state);
    v.maybe("updated", c.updated);
    v.maybe("created", c.created);
    v.need("spanSeconds", c.spanSeconds);
    v.need("activeSeconds", c.activeSeconds);
    v.maybe("model", c.model);
    v.need("tokens", c.tokens);
    v.maybe("cost", c.cost);
    v.need("prompts", c.prompts);
    v.need("artifacts", c.artifacts);
    v.need("favorite", c.favorite);
    v.need("named", c.named);
    v.need("palette", c.palette);
}
template <class V> void fields(V& v, WS::Page& p) {
    v.need("url", p.url);
    v.need("title", p.title);
    v.maybe("account", p.account);
    v.maybe("at", p.at);
    v.need("symbol", p.symbol);
}
template <class V> void fields(V& v, WS& s) {
    v.need("generatedAt", s.generatedAt);
    v.need("agents", s.agents);
    v.need("working", s.working);
    v.maybe("today", s.today);
    v.maybe("choices", s.choices);
    v.maybe("focus", s.focus);
    v.maybe("tiles", s.tiles);
    v.maybe("projects", s.projects);
    v.maybe("year", s.year);
    v.maybe("hours", s.hours);
    v.maybe("recent", s.recent);
    v.maybe("published", s.published);
    v.maybe("corv", s.corv);
}

// ---- Writing ----

class Writer {
public:
    bool repaired = false;

    template <class T> json record(const T& value) {
        json o = json::object();
        target = &o;
        // The field lists take records by reference for the reader; the writer only reads them.
        fields(*this, const_cast<T&>(value));
        return o;
    }

    template <class T> void need(const char* key, const T& value) { (*target)[key] = one(value); }
    template <class T> void maybe(const char* key, const std::optional<T>& value) {
        if (!value) return;
        // A number that is not finite drops its optional key rather than stopping the write.
        if constexpr (std::is_same_v<T, double>)
            if (!std::isfinite(*value)) {
                repaired = true;
                return;
            }
        (*target)[key] = one(*value);
    }

private:
    json* target = nullptr;

    // A required number: never anything but a finite value.
    json one(double value) {
        if (std::isfinite(value)) return value;
        repaired = true;
        if (std::isnan(value)) return 0.0;
        return value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    }
    json one(int64_t value) { return value; }
    json one(bool value) { return value; }
    json one(const std::string& value) { return value; }
    json one(WS::Session::State value) { return stateText(value); }
    template <class T> json one(const std::vector<T>& items) {
        json a = json::array();
        for (const auto& item : items) a.push_back(one(item));
        return a;
    }
    template <class T> json one(const T& value) {
        json* outer = target;
        json o = record(value);
        target = outer;
        return o;
    }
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
    Writer writer;
    json value = writer.record(snapshot);
    if (writer.repaired && !repairLogged.exchange(true))
        std::fprintf(stderr, "widgets: a number that is not finite was left out of the widgets' data\n");
    try {
        // Text that is not UTF-8 is written with U+FFFD, never refused: one bad title must not stop
        // every widget update.
        return value.dump(-1, ' ', false, json::error_handler_t::replace);
    } catch (const json::exception&) {
        return std::nullopt;
    }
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
