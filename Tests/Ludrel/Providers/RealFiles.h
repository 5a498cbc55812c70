#pragma once
// One run of an agent's own program from the shared real files (TOVARIN_REALFILES/<agent>/<run>):
// its expected.json, and its home copied into a temporary folder (a reader must never write beside
// the originals) with a context whose home is that copy. A test over a run starts with
// TOVARIN_NEEDS_REALFILES(); a missing run folder then fails it.

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>

#include "Ludrel/Model/Usage.h"
#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/TestSupport.h"
#include "RealFilesFolder.h"
#include "Support/TreeCopy.h"

namespace ludrel::testing {

class RealRun {
public:
    RealRun(const std::string& agent, const std::string& run)
        : folder_(std::string(TOVARIN_REALFILES) + "/" + agent + "/" + run) {
        std::ifstream in(folder_ + "/expected.json");
        if (!in) throw std::runtime_error("no expected.json in " + folder_);
        expected_ = nlohmann::json::parse(in);
        copyTree(folder_ + "/home", temp_.path() + "/home");
        context_.home = temp_.path() + "/home";
    }

    const nlohmann::json& expected() const { return expected_; }
    const ProviderContext& context() const { return context_; }
    // The copy's home folder.
    const std::string& home() const { return context_.home; }

    // The token sums of the run's main conversation by kind, as the run's expected figures give
    // them: uncached input, cache read, cache write, output and reasoning.
    TokenUsage mainTokens() const {
        const nlohmann::json& sums = expected_.at("usage_sums").at("main");
        TokenUsage t;
        t.input = sums.at("uncached_input").get<int64_t>();
        t.cacheRead = sums.at("cache_read").get<int64_t>();
        t.cacheWrite = sums.at("cache_write").get<int64_t>();
        t.output = sums.at("output").get<int64_t>();
        t.reasoning = sums.at("reasoning").get<int64_t>();
        return t;
    }

private:
    std::string folder_;
    nlohmann::json expected_;
    TempDir temp_;
    ProviderContext context_;
};

}  // namespace ludrel::testing
