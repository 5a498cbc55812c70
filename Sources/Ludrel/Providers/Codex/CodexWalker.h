#pragma once
// The walk every line-by-line reader of a Codex rollout starts with: decides the layout
// (envelope {"timestamp","type","payload"} or bare items after an "id" header), reads the session
// header (working folder, parent), arms the replay gate for a session with a parent, and hands each
// remaining record on, skipping the parent's copied history. A plain value, kept in transcript
// cursors with the parser that holds it.

#include <optional>
#include <string>

#include "Ludrel/Providers/Codex/CodexReplayGate.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel {

struct CodexWalker {
    // One record handed on. `payload` points into the line given to accept (the whole line in the
    // bare layout) and is valid while that line lives.
    struct Record {
        std::string type;
        const JSONObject* payload = nullptr;
        std::optional<double> ts;
    };

    std::optional<bool> bare;  // absent while undecided
    CodexReplayGate gate;
    bool metaSeen = false;
    std::optional<std::string> cwd;
    std::optional<std::string> parent;

    // Lines in file order. Nothing for headers, state lines, inherited records and lines without the
    // expected keys.
    std::optional<Record> accept(const JSONObject& line);

    bool operator==(const CodexWalker&) const = default;
};

}  // namespace ludrel
