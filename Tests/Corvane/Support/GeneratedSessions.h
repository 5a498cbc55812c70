#pragma once
// A heavy user's month, generated: sessions of four agents spread over the 30 days before `now`,
// each with 65 one-minute usage buckets over ten models and an activity slot per bucket. The same
// seed gives the same sessions, so screenshots over them are stable; the screen benchmarks paint
// over the same shape.

#include <map>
#include <random>
#include <string>
#include <vector>

#include "Ludrel/Model/SessionSummary.h"

namespace corvane::testing {

inline std::map<ludrel::AgentID, std::vector<ludrel::SessionSummary>> generatedSessions(double now, int count = 2000,
                                                                                         unsigned seed = 7) {
    using ludrel::AgentID;
    const char* models[] = {"claude-sonnet-4-5-20250929", "claude-opus-4-1-20250805", "claude-haiku-4-5", "gpt-5",
                            "gpt-5-codex", "gemini-2.5-pro", "o4-mini", "deepseek-chat", "qwen3-coder", "mystery-model"};
    const AgentID agents[] = {AgentID::claude, AgentID::codex, AgentID::gemini, AgentID::aider};
    std::map<AgentID, std::vector<ludrel::SessionSummary>> lists;
    std::mt19937 rng(seed);
    for (int i = 0; i < count; ++i) {
        ludrel::SessionSummary s(agents[i % 4], "s" + std::to_string(i),
                                 ludrel::StorageRef::file("/tmp/generated/" + std::to_string(i)));
        s.cwd = ludrel::Interned("/work/project" + std::to_string(i % 40));
        s.firstPrompt = "tidy the build scripts of project " + std::to_string(i % 40);
        s.resolveTitle();
        const double start = now - double(rng() % (30u * 86400u)) - 3600;
        for (int b = 0; b < 65; ++b) {
            ludrel::UsageBucket u;
            u.slot = ludrel::Slot::of(start + b * 60.0);
            u.model = models[(i + b) % 10];
            u.tokens = {int64_t(rng() % 5000), int64_t(rng() % 2000), int64_t(rng() % 50000), int64_t(rng() % 3000), 0};
            u.requests = 1;
            s.usage.push_back(u);
            s.activity.push_back(ludrel::ActivitySlot{u.slot, int32_t(rng() % 60), int32_t(rng() % 3)});  // a minute's bucket
        }
        s.promptCount = 3;
        s.createdAt = start;
        s.updatedAt = start + 65 * 60;
        s.tokens.input = 100000;
        lists[s.agent()].push_back(std::move(s));
    }
    return lists;
}

}  // namespace corvane::testing
