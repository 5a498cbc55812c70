#pragma once
// The premium-request quota the Copilot CLI records in its session logs: from time to time a log
// record carries the account's quota snapshots (requests granted, used, the share left, when the
// allowance resets). The newest of them, among the logs written in the last 40 days, becomes the
// agent's local limit windows, so Copilot's limits show without asking GitHub.

#include <map>
#include <optional>
#include <string>
#include <vector>

#include "Ludrel/Model/Limits.h"
#include "Ludrel/Model/ProviderContext.h"
#include "Ludrel/Util/JSON.h"

namespace ludrel::CopilotQuota {

struct Reading {
    double at = 0;  // the record's time, seconds since 1970
    // The record's "quotaSnapshots" members that are objects, by name.
    std::map<std::string, JSONObject> snapshots;
};

// The newest reading: logs newest first (at most 200), stopping at the first log written before
// the best reading so far. Each log's reading is remembered while the log keeps its size, time and
// inode. Never fails.
std::optional<Reading> latest(const ProviderContext& ctx);
// The newest reading of one log (by its record's time; the first of equal ones); complete lines only.
std::optional<Reading> scan(const std::string& path);
// "Premium requests", "Chat" and "Completions", for each limited quota with a usable share.
std::vector<LimitWindow> windows(const Reading& reading);

}  // namespace ludrel::CopilotQuota
