#pragma once
// The sessions of the Kiro IDE: a folder per session holding the event log "messages.jsonl" and the
// metadata file "session.json", two folder levels below Kiro's sessions root. The log carries
// prompts, streamed replies (each record the whole text so far), tool calls and results, and the
// credits each turn used; it keeps no token counts.

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"
#include "Ludrel/Providers/Kit/TesselEvent.h"

namespace ludrel::KiroIDE {

// What "session.json" says; every field absent when the file is missing or not a JSON object.
struct Meta {
    std::optional<std::string> id;
    std::optional<std::string> title;
    std::optional<std::string> cwd;  // the first workspace path, else the first root path
    std::optional<double> created;
    std::optional<double> updated;
    std::optional<std::string> model;
    std::optional<std::string> mode;
};

struct Parsed {
    std::vector<TesselEvent> events;
    double credits = 0;
    std::optional<std::string> creditUnit;  // plural
    int64_t requests = 0;
    bool lastTurnOpen = false;  // a turn started and has not ended
};

Meta meta(const std::string& path);
// Reads the whole log, a last line without a line feed included. Lines that are not JSON or not a
// record it knows are skipped. Throws std::system_error when the log cannot be read.
Parsed parse(const std::string& path, const std::optional<std::string>& cwd, const std::optional<std::string>& model);
// None when the log holds no prompt, reply or tool call. Throws what parse throws, so that a log
// that could not be read is tried again rather than remembered as empty.
std::optional<SessionSummary> summary(const std::string& jsonl, const std::string& metaPath);

}  // namespace ludrel::KiroIDE
