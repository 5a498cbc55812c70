#pragma once
// Shared pieces of the Claude reader's tests: a temporary home folder holding a copy of the
// fixture home, and a context over it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Claude/ClaudeProvider.h"
#include "Ludrel/TestSupport.h"
#include "Support/TreeCopy.h"

namespace claudetest {

namespace fs = std::filesystem;

inline const std::string kFixtureHome = std::string(TOVARIN_FIXTURES) + "/claude/home";
inline const std::string kSessionA = "0b5c1a9e-6f1d-4c3e-9a51-2f8d3c4e5a01";
inline const std::string kSessionB = "1c6d2b0f-7a2e-4d4f-8b62-3a9e4d5f6b02";
inline const std::string kSessionC = "2d7e3c1a-8b3f-4e5a-9c73-4bae5e6a7c03";
inline const std::string kSessionD = "3e8f4d2b-9c4a-4f6b-8d84-5cbf6f7b8d04";
inline const std::string kSessionE = "4f9a5e3c-ad5b-4a7c-9e95-6dc0a08c9e05";
inline const std::string kSessionF = "5a0b6f4d-be6c-4b8d-8fa6-7ed1b19dafa6";
inline const std::string kSessionW = "6b1c7a5e-cf7d-4c9e-9ab7-8fe2c2aebab7";

using ludrel::testing::readText;

inline void writeFile(const std::string& path, std::string_view bytes, bool append = false) {
    fs::create_directories(fs::path(path).parent_path());
    std::ofstream out(path, std::ios::binary | (append ? std::ios::app : std::ios::trunc));
    out.write(bytes.data(), static_cast<std::streamsize>(bytes.size()));
}

using ludrel::testing::TempDir;

// A copy of the fixture home in a temporary folder.
class FixtureHome {
public:
    FixtureHome() : home_(dir_.path() + "/home") {
        ludrel::testing::copyTree(kFixtureHome, home_);
    }
    const std::string& home() const { return home_; }
    std::string projects() const { return home_ + "/.claude/projects/-home-dev-proj"; }
    std::string log(const std::string& id) const { return projects() + "/" + id + ".jsonl"; }
    std::string base() const { return dir_.path(); }

    // A context over this home only: no environment, no override, no extra roots.
    ludrel::ProviderContext context() const {
        ludrel::ProviderContext ctx;
        ctx.home = home_;
        ctx.now = 1751364000;  // 2025-07-01T10:00:00Z
        return ctx;
    }

private:
    TempDir dir_;
    std::string home_;
};

using ludrel::testing::ScopedEnv;

inline ludrel::TokenUsage tokens(int64_t input, int64_t output, int64_t cacheRead, int64_t cacheWrite) {
    ludrel::TokenUsage t;
    t.input = input;
    t.output = output;
    t.cacheRead = cacheRead;
    t.cacheWrite = cacheWrite;
    return t;
}

// The session one read of the log at `path` gives, resumed from `previous` where one is given.
inline std::optional<ludrel::SessionSummary> parseOnce(const std::string& path, const ludrel::CachedSource* previous = nullptr) {
    ludrel::FileScanner::ParseOutcome outcome = ludrel::ClaudeProvider::parse(path, "fp", previous);
    if (!outcome.source || outcome.source->summaries.empty()) return std::nullopt;
    return outcome.source->summaries.front();
}

}  // namespace claudetest
