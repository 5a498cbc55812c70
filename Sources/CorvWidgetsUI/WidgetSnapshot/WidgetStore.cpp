#include "CorvWidgetsUI/WidgetSnapshot/WidgetStore.h"

#include "Ludrel/Util/AppIdentity.h"
#include "Ludrel/Util/FS.h"

#include <nlohmann/json.hpp>

#include <atomic>
#include <cmath>
#include <cstdio>
#include <limits>

namespace corvwidgets::WidgetStore {

namespace {

using json = nlohmann::json;
using WS = WidgetSnapshot;

// ---- Writing ----

class Writer {
public:
    bool repaired = false;

    // A required number: never anything but a finite value.
    double required(double value) {
        if (std::isfinite(value)) return value;
        repaired = true;
        if (std::isnan(value)) return 0;
        return value > 0 ? std::numeric_limits<double>::max() : std::numeric_limits<double>::lowest();
    }
    void put(json& object, const char* key, const std::optional<double>& value) {
        if (!value) return;
        if (!std::isfinite(*value)) {
            repaired = true;
            return;
        }
        object[key] = *value;
    }
    void put(json& object, const char* key, const std::optional<std::string>& value) {
        if (value) object[key] = *value;
    }

    json palette(const WS::Palette& p) {
        json o = json::object();
        o["light"] = p.light;
        o["dark"] = p.dark;
        o["brand"] = p.brand;
        if (p.accent) o["accent"] = *p.accent;
        return o;
    }
    json window(const WS::Window& w) {
        json o = json::object();
        o["id"] = w.id;
        o["label"] = w.label;
        o["percent"] = required(w.percent);
        put(o, "resetsAt", w.resetsAt);
        return o;
    }
    json agent(const WS::Agent& a) {
        json o = json::object();
        o["id"] = a.id;
        o["name"] = a.name;
        put(o, "agent", a.agent);
        put(o, "account", a.account);
        put(o, "accountColor", a.accountColor);
        put(o, "plan", a.plan);
        json windows = json::array();
        for (const auto& w : a.windows) windows.push_back(window(w));
        o["windows"] = std::move(windows);
        o["palette"] = palette(a.palette);
        o["working"] = a.working;
        put(o, "note", a.note);
        put(o, "asOf", a.asOf);
        return o;
    }
    json session(const WS::Session& s) {
        json o = json::object();
        o["id"] = s.id;
        o["agent"] = s.agent;
        put(o, "account", s.account);
        o["title"] = s.title;
        o["project"] = s.project;
        o["state"] = stateText(s.state);
        put(o, "since", s.since);
        o["palette"] = palette(s.palette);
        return o;
    }
    json totals(const WS::Totals& t) {
        json o = json::object();
        o["tokens"] = t.tokens;
        put(o, "cost", t.cost);
        o["prompts"] = t.prompts;
        o["activeSeconds"] = t.activeSeconds;
        return o;
    }
    json choice(const WS::Choice& c) {
        json o = json::object();
        o["id"] = c.id;
        o["name"] = c.name;
        o["agent"] = c.agent;
        o["limits"] = c.limits;
        o["palette"] = palette(c.palette);
        return o;
    }
    json focus(const WS::Focus& f) {
        json o = json::object();
        o["names"] = f.names;
        if (f.palette) o["palette"] = palette(*f.palette);
        put(o, "agent", f.agent);
        return o;
    }
    json tile(const WS::Tile& t) {
        json o = json::object();
        o["id"] = t.id;
        o["name"] = t.name;
        o["palette"] = palette(t.palette);
        o["sessions"] = t.sessions;
        o["tokens7d"] = t.tokens7d;
        put(o, "cost7d", t.cost7d);
        put(o, "last", t.last);
        o["working"] = t.working;
        return o;
    }
    json project(const WS::Project& p) {
        json o = json::object();
        o["name"] = p.name;
        o["sessions"] = p.sessions;
        o["tokens"] = p.tokens;
        put(o, "cost", p.cost);
        return o;
    }
    json year(const WS::Year& y) {
        json o = json::object();
        o["start"] = required(y.start);
        o["values"] = y.values;
        o["activeDays"] = y.activeDays;
        o["hours"] = required(y.hours);
        return o;
    }
    json card(const WS::Card& c) {
        json o = json::object();
        o["id"] = c.id;
        o["agent"] = c.agent;
        put(o, "account", c.account);
        put(o, "accountName", c.accountName);
        put(o, "accountColor", c.accountColor);
        o["title"] = c.title;
        o["path"] = c.path;
        put(o, "branch", c.branch);
        if (c.state) o["state"] = stateText(*c.state);
        put(o, "updated", c.updated);
        put(o, "created", c.created);
        o["spanSeconds"] = c.spanSeconds;
        o["activeSeconds"] = c.activeSeconds;
        put(o, "model", c.model);
        o["tokens"] = c.tokens;
        put(o, "cost", c.cost);
        o["prompts"] = c.prompts;
        o["artifacts"] = c.artifacts;
        o["favorite"] = c.favorite;
        o["named"] = c.named;
        o["palette"] = palette(c.palette);
        return o;
    }
    json page(const WS::Page& p) {
        json o = json::object();
        o["url"] = p.url;
        o["title"] = p.title;
        put(o, "account", p.account);
        put(o, "at", p.at);
        o["symbol"] = p.symbol;
        return o;
    }
    template <class T, class F>
    json list(const std::vector<T>& items, F&& one) {
        json a = json::array();
        for (const auto& item : items) a.push_back((this->*one)(item));
        return a;
    }
    json snapshot(const WS& s) {
        json o = json::object();
        o["generatedAt"] = required(s.generatedAt);
        o["agents"] = list(s.agents, &Writer::agent);
        o["working"] = list(s.working, &Writer::session);
        if (s.today) o["today"] = totals(*s.today);
        if (s.choices) o["choices"] = list(*s.choices, &Writer::choice);
        if (s.focus) o["focus"] = focus(*s.focus);
        if (s.tiles) o["tiles"] = list(*s.tiles, &Writer::tile);
        if (s.projects) o["projects"] = list(*s.projects, &Writer::project);
        if (s.year) o["year"] = year(*s.year);
        if (s.hours) o["hours"] = *s.hours;
        if (s.recent) o["recent"] = list(*s.recent, &Writer::card);
        if (s.published) o["published"] = list(*s.published, &Writer::page);
        if (s.corv) o["corv"] = palette(*s.corv);
        return o;
    }
};

// ---- Reading ----

struct Invalid {};

// Required keys must be present, not null and of their type; optional ones may be missing or null.
class Reader {
public:
    static const json& object(const json& value) {
        if (!value.is_object()) throw Invalid{};
        return value;
    }
    static const json* find(const json& o, const char* key) {
        auto it = o.find(key);
        if (it == o.end() || it->is_null()) return nullptr;
        return &*it;
    }
    static const json& need(const json& o, const char* key) {
        const json* v = find(o, key);
        if (!v) throw Invalid{};
        return *v;
    }

    static std::string text(const json& v) {
        if (!v.is_string()) throw Invalid{};
        return v.get<std::string>();
    }
    static double number(const json& v) {
        if (!v.is_number()) throw Invalid{};
        return v.get<double>();
    }
    // Integers only (an integral number written as 2.0 counts); 1.5 or beyond 64 bits is no Int.
    static int64_t integer(const json& v) {
        if (v.is_number_integer() && !v.is_number_unsigned()) return v.get<int64_t>();
        if (v.is_number_unsigned()) {
            auto u = v.get<uint64_t>();
            if (u > static_cast<uint64_t>(std::numeric_limits<int64_t>::max())) throw Invalid{};
            return static_cast<int64_t>(u);
        }
        if (v.is_number_float()) {
            double d = v.get<double>();
            if (!(d >= -9.2e18 && d <= 9.2e18) || std::trunc(d) != d) throw Invalid{};
            return static_cast<int64_t>(d);
        }
        throw Invalid{};
    }
    static bool boolean(const json& v) {
        if (!v.is_boolean()) throw Invalid{};
        return v.get<bool>();
    }
    static const json& array(const json& v) {
        if (!v.is_array()) throw Invalid{};
        return v;
    }
    static std::vector<std::string> texts(const json& v) {
        std::vector<std::string> out;
        for (const auto& item : array(v)) out.push_back(text(item));
        return out;
    }
    static WS::Session::State state(const json& v) {
        auto s = stateNamed(text(v));
        if (!s) throw Invalid{};
        return *s;
    }

    template <class T, class F>
    static std::optional<T> optional(const json& o, const char* key, F&& read) {
        const json* v = find(o, key);
        if (!v) return std::nullopt;
        return read(*v);
    }
    template <class T>
    static std::vector<T> list(const json& v, T (*one)(const json&)) {
        std::vector<T> out;
        const json& a = array(v);
        out.reserve(a.size());
        for (const auto& item : a) out.push_back(one(item));
        return out;
    }

    static WS::Palette palette(const json& value) {
        const json& o = object(value);
        WS::Palette p;
        p.light = texts(need(o, "light"));
        p.dark = texts(need(o, "dark"));
        p.brand = text(need(o, "brand"));
        p.accent = optional<std::vector<std::string>>(o, "accent", texts);
        return p;
    }
    static WS::Window window(const json& value) {
        const json& o = object(value);
        WS::Window w;
        w.id = text(need(o, "id"));
        w.label = text(need(o, "label"));
        w.percent = number(need(o, "percent"));
        w.resetsAt = optional<double>(o, "resetsAt", number);
        return w;
    }
    static WS::Agent agent(const json& value) {
        const json& o = object(value);
        WS::Agent a;
        a.id = text(need(o, "id"));
        a.name = text(need(o, "name"));
        a.agent = optional<std::string>(o, "agent", text);
        a.account = optional<std::string>(o, "account", text);
        a.accountColor = optional<std::string>(o, "accountColor", text);
        a.plan = optional<std::string>(o, "plan", text);
        a.windows = list(need(o, "windows"), window);
        a.palette = palette(need(o, "palette"));
        a.working = integer(need(o, "working"));
        a.note = optional<std::string>(o, "note", text);
        a.asOf = optional<double>(o, "asOf", number);
        return a;
    }
    static WS::Session session(const json& value) {
        const json& o = object(value);
        WS::Session s;
        s.id = text(need(o, "id"));
        s.agent = text(need(o, "agent"));
        s.account = optional<std::string>(o, "account", text);
        s.title = text(need(o, "title"));
        s.project = text(need(o, "project"));
        s.state = state(need(o, "state"));
        s.since = optional<double>(o, "since", number);
        s.palette = palette(need(o, "palette"));
        return s;
    }
    static WS::Totals totals(const json& value) {
        const json& o = object(value);
        WS::Totals t;
        t.tokens = integer(need(o, "tokens"));
        t.cost = optional<double>(o, "cost", number);
        t.prompts = integer(need(o, "prompts"));
        t.activeSeconds = integer(need(o, "activeSeconds"));
        return t;
    }
    static WS::Choice choice(const json& value) {
        const json& o = object(value);
        WS::Choice c;
        c.id = text(need(o, "id"));
        c.name = text(need(o, "name"));
        c.agent = text(need(o, "agent"));
        c.limits = boolean(need(o, "limits"));
        c.palette = palette(need(o, "palette"));
        return c;
    }
    static WS::Focus focus(const json& value) {
        const json& o = object(value);
        WS::Focus f;
        f.names = texts(need(o, "names"));
        f.palette = optional<WS::Palette>(o, "palette", palette);
        f.agent = optional<std::string>(o, "agent", text);
        return f;
    }
    static WS::Tile tile(const json& value) {
        const json& o = object(value);
        WS::Tile t;
        t.id = text(need(o, "id"));
        t.name = text(need(o, "name"));
        t.palette = palette(need(o, "palette"));
        t.sessions = integer(need(o, "sessions"));
        t.tokens7d = integer(need(o, "tokens7d"));
        t.cost7d = optional<double>(o, "cost7d", number);
        t.last = optional<double>(o, "last", number);
        t.working = integer(need(o, "working"));
        return t;
    }
    static WS::Project project(const json& value) {
        const json& o = object(value);
        WS::Project p;
        p.name = text(need(o, "name"));
        p.sessions = integer(need(o, "sessions"));
        p.tokens = integer(need(o, "tokens"));
        p.cost = optional<double>(o, "cost", number);
        return p;
    }
    static std::vector<int64_t> integers(const json& v) { return list(v, integer); }
    static WS::Year year(const json& value) {
        const json& o = object(value);
        WS::Year y;
        y.start = number(need(o, "start"));
        y.values = integers(need(o, "values"));
        y.activeDays = integer(need(o, "activeDays"));
        y.hours = number(need(o, "hours"));
        return y;
    }
    static WS::Card card(const json& value) {
        const json& o = object(value);
        WS::Card c;
        c.id = text(need(o, "id"));
        c.agent = text(need(o, "agent"));
        c.account = optional<std::string>(o, "account", text);
        c.accountName = optional<std::string>(o, "accountName", text);
        c.accountColor = optional<std::string>(o, "accountColor", text);
        c.title = text(need(o, "title"));
        c.path = text(need(o, "path"));
        c.branch = optional<std::string>(o, "branch", text);
        c.state = optional<WS::Session::State>(o, "state", state);
        c.updated = optional<double>(o, "updated", number);
        c.created = optional<double>(o, "created", number);
        c.spanSeconds = integer(need(o, "spanSeconds"));
        c.activeSeconds = integer(need(o, "activeSeconds"));
        c.model = optional<std::string>(o, "model", text);
        c.tokens = integer(need(o, "tokens"));
        c.cost = optional<double>(o, "cost", number);
        c.prompts = integer(need(o, "prompts"));
        c.artifacts = integer(need(o, "artifacts"));
        c.favorite = boolean(need(o, "favorite"));
        c.named = boolean(need(o, "named"));
        c.palette = palette(need(o, "palette"));
        return c;
    }
    static WS::Page page(const json& value) {
        const json& o = object(value);
        WS::Page p;
        p.url = text(need(o, "url"));
        p.title = text(need(o, "title"));
        p.account = optional<std::string>(o, "account", text);
        p.at = optional<double>(o, "at", number);
        p.symbol = text(need(o, "symbol"));
        return p;
    }
    static std::vector<std::vector<int64_t>> grid(const json& v) { return list(v, integers); }

    static WS snapshot(const json& value) {
        const json& o = object(value);
        WS s;
        s.generatedAt = number(need(o, "generatedAt"));
        s.agents = list(need(o, "agents"), agent);
        s.working = list(need(o, "working"), session);
        s.today = optional<WS::Totals>(o, "today", totals);
        s.choices = optional<std::vector<WS::Choice>>(o, "choices", [](const json& v) { return list(v, choice); });
        s.focus = optional<WS::Focus>(o, "focus", focus);
        s.tiles = optional<std::vector<WS::Tile>>(o, "tiles", [](const json& v) { return list(v, tile); });
        s.projects = optional<std::vector<WS::Project>>(o, "projects", [](const json& v) { return list(v, project); });
        s.year = optional<WS::Year>(o, "year", year);
        s.hours = optional<std::vector<std::vector<int64_t>>>(o, "hours", grid);
        s.recent = optional<std::vector<WS::Card>>(o, "recent", [](const json& v) { return list(v, card); });
        s.published = optional<std::vector<WS::Page>>(o, "published", [](const json& v) { return list(v, page); });
        s.corv = optional<WS::Palette>(o, "corv", palette);
        return s;
    }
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
    json value = writer.snapshot(snapshot);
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
        return Reader::snapshot(value);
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
