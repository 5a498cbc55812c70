// JunieStore's task chains: the IDE plug-in's "chain-<id>.json" files and the task files of their
// companion folders.

#include <algorithm>

#include "Ludrel/Providers/Junie/JunieStore.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/JSONDates.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::JunieStore {

namespace {

// Chain and task files are small; anything larger is not one.
constexpr int64_t fileCap = 16 << 20;

// Reads a task chain from its JSON file and turns it into a flat list of events. chain parses the
// file, derives the companion folder from its path, and collects the tasks found there in index
// order. chainEvents then walks them in that order, giving each task's prompt before its plan. An
// unreadable task file is skipped, but an unreadable chain file or one without an id gives no
// chain.
std::optional<JSONObject> readObject(const std::string& path) { return FS::readJSONObject(path, fileCap); }

}  // namespace

std::optional<Chain> chain(const std::string& path) {
    std::optional<JSONObject> o = readObject(path);
    if (!o) return std::nullopt;
    // The id is nested, as in {"id": {"id": "..."}}.
    const JSONObject* idObject = o->dict("id");
    std::optional<std::string> id = idObject ? idObject->nonEmpty("id") : std::nullopt;
    if (!id) return std::nullopt;
    Chain c;
    c.id = std::move(*id);
    c.name = o->nonEmpty("name");
    c.created = DateParse::any(DateParse::value(o->find("created")));
    c.state = o->nonEmpty("state");

    std::string folder = path;
    const size_t slash = folder.rfind('/');
    const size_t dot = folder.rfind('.');
    // Only a dot in the last path component is an extension: "/a/chain-7.json" gives "/a/chain-7",
    // while "/a.b/chain-7" stays whole.
    if (dot != std::string::npos && (slash == std::string::npos || dot > slash)) folder.resize(dot);
    for (const std::string& name : FS::children(folder)) {
        if (!name.starts_with("task-") || !name.ends_with(".json")) continue;
        std::optional<JSONObject> t = readObject(folder + "/" + name);
        if (!t) continue;
        Task task;
        // A step without a description is dropped; one without a status shows a question mark, as
        // in "[?] Add tests".
        for (const JSONObject* step : t->dicts("plan")) {
            std::optional<std::string> description = step->str("description");
            if (!description) continue;
            task.plan.push_back("[" + step->str("status").value_or("?") + "] " + *description);
        }
        task.index = t->int_("index").value_or(0);
        task.created = DateParse::any(DateParse::value(t->find("created")));
        if (const JSONObject* context = t->dict("context")) task.prompt = trimmedNonEmpty(context->str("description"));
        c.tasks.push_back(std::move(task));
    }
    // Stable, so tasks with equal indexes, including those that defaulted to 0, keep the order the
    // folder listing gave them.
    std::stable_sort(c.tasks.begin(), c.tasks.end(), [](const Task& a, const Task& b) { return a.index < b.index; });
    return c;
}

std::vector<TesselEvent> chainEvents(const Chain& chain) {
    std::vector<TesselEvent> out;
    for (const Task& task : chain.tasks) {
        if (task.prompt) {
            TesselEvent e;
            e.kind = TesselEvent::Kind::user;
            e.text = *task.prompt;
            e.at = task.created;
            out.push_back(std::move(e));
        }
        // Carries the same time as the prompt, so only the position in the list keeps the plan
        // after it.
        if (!task.plan.empty()) {
            TesselEvent e;
            e.kind = TesselEvent::Kind::system;
            e.text = "Plan:";
            for (const std::string& line : task.plan) e.text += "\n" + line;
            e.at = task.created;
            out.push_back(std::move(e));
        }
    }
    return out;
}

}  // namespace ludrel::JunieStore
