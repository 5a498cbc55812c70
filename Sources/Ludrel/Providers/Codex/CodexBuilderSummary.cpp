// What a Codex rollout's builder reports (its summary) and stores (its fields, the keys of the
// resume record's builder).

#include <algorithm>

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexRecordViews.h"

namespace ludrel {

namespace {

constexpr std::string_view kCountsKey = "Token counts";
constexpr std::string_view kParentCounts = "Every token count in this file repeats its parent session's, which counts them.";

}  // namespace

void CodexBuilder::sayWhoCounts(SessionSummary& s) {
    if (s.requests > 0) {
        s.extras.erase(std::string(kCountsKey));
        return;
    }
    const bool child = s.parentID || s.extras.find(std::string("Forked from")) != s.extras.end();
    s.extras[std::string(kCountsKey)] =
        child ? std::string(kParentCounts) : std::string("Every token count in this file repeats another rollout's, which counts them.");
}

std::optional<SessionSummary> CodexBuilder::summary(int64_t fileSize, std::optional<double> fileMtime) const {
    // A child whose only records are token counts copied from its parent is still a session: its
    // usage was judged its parent's, which the summary says rather than leaving the file unlisted.
    if (promptCount == 0 && messageCount == 0 && usage.requests() == 0 && toolCalls == 0 && !threadName &&
        !heldCompaction && !inheritedUsage && heldCounts.empty())
        return std::nullopt;

    std::string id;
    if (sessionID) id = *sessionID;
    else if (fileSessionID) id = *fileSessionID;
    else {
        id = lastPathPart(path);
        if (size_t dot = id.rfind('.'); dot != std::string::npos && dot > 0) id.erase(dot);
    }

    SessionSummary s(AgentID::codex, id, StorageRef::file(path));
    s.customTitle = threadName;
    if (programmatic && !firstPrompt) {
        if (nickname) s.generatedTitle = "Subagent · " + *nickname;
        else if (role) s.generatedTitle = "Subagent · " + *role;
    }
    s.createdAt = fileMtime;
    s.updatedAt = fileMtime;
    SessionTally::apply(s);
    if (!calls.empty()) s.calls = calls;
    if (heldCompaction || !heldCounts.empty()) {
        UsageAccumulator counted = usage;
        if (!heldCounts.empty()) {
            // The copy of the parent's header has not ended: its held counts are weighed.
            CallLedger ledger = calls;
            for (const CodexUsageRecord& held : heldCounts)
                countInto(counted, ledger, held.usage, held.model, held.at, held.responseID,
                          held.threadUsage ? &*held.threadUsage : nullptr, true);
            s.calls = std::move(ledger);
        }
        // No token count has told yet whether the compaction's call is in the running total: until
        // one does, it counts from its record.
        if (heldCompaction)
            counted.add(heldCompaction->usage.normalized(), heldCompaction->model, heldCompaction->at, std::nullopt, true);
        SessionTally::applyUsage(s, counted);
        if (s.models.empty()) s.models = modelTurns;
    }
    if (!firstPrompt) s.firstPrompt = taskPrompt;
    s.cwd = cwd;
    s.gitBranch = gitBranch;
    s.gitRepo = gitRepo;
    s.source = sourceLabel;
    s.isProgrammatic = programmatic;
    s.parentID = parentID;
    s.agentVersion = cliVersion;
    if (!pendingPatches.empty()) {
        // A patch with no outcome yet counts as applied.
        SessionTally files;
        files.workFiles = workFiles;
        files.ownFiles = ownFiles;
        for (const auto& [call, paths] : pendingPatches)
            for (const auto& p : paths) files.noteFile(p);
        s.artifactCount = static_cast<int64_t>(files.workFiles.size());
        s.agentOwnFileCount = static_cast<int64_t>(files.ownFiles.size());
    }
    if (!sawTaskEvents && pairStart && pairLast && *pairLast > *pairStart) {
        // The turn still open counts up to its last reply.
        ActivityAccumulator act = activity;
        act.addSpan(*pairStart, std::min(*pairStart + turnSpanCap, *pairLast));
        s.activity = act.slots();
        s.activeMs = act.totalActiveMs(s.spanMs());
    }
    s.sizeBytes = fileSize;
    s.pendingToolCall = !pending.empty() || turnOpen;
    s.endedOnAssistant = endedOnAssistant && !turnOpen;

    SearchCorpus text = corpus;
    text.add(threadName);
    text.add(cwd);
    text.add(gitBranch);
    text.add(id);
    if (!firstPrompt) text.add(taskPrompt);
    s.searchText = text.text();

    auto extra = [&](const char* key, const std::optional<std::string>& v) {
        if (v) s.extras[key] = *v;
    };
    extra("Codex CLI", cliVersion);
    extra("Model", model);
    extra("Reasoning effort", effort);
    extra("Approval", approval);
    extra("Sandbox", sandbox);
    if (modelProvider && *modelProvider != "openai") s.extras["Model provider"] = *modelProvider;
    extra("Originator", originator);
    extra("Forked from", forkedFrom);
    extra("Agent", nickname);
    extra("Agent role", role);
    if (gate.inherited >= 1) s.extras["Inherited records"] = std::to_string(gate.inherited);
    if (inheritedUsage && s.requests == 0) s.extras[std::string(kCountsKey)] = std::string(kParentCounts);
    if (compactions > 0) s.extras["Compactions"] = std::to_string(compactions);
    if (isArchived) s.extras["Archived"] = "yes";
    if (historyMode && *historyMode == "paginated") s.extras["History"] = "paginated";

    s.resolveTitle();
    return s;
}

void CodexBuilder::fields(Archive& ar) {
    ar("path", path);
    ar("fileSessionID", fileSessionID);
    ar("isArchived", isArchived);
    ar("formatKnown", formatKnown);
    ar("bare", bare);
    ar("metaSeen", metaSeen);
    ar("sessionID", sessionID);
    ar("cwd", cwd);
    ar("gitBranch", gitBranch);
    ar("gitRepo", gitRepo);
    ar("originator", originator);
    ar("sourceLabel", sourceLabel);
    ar("programmatic", programmatic);
    ar("parentID", parentID);
    ar("forkedFrom", forkedFrom);
    ar("nickname", nickname);
    ar("role", role);
    ar("cliVersion", cliVersion);
    ar("modelProvider", modelProvider);
    ar("historyMode", historyMode);
    ar("threadName", threadName);
    ar("gate", gate);
    ar("model", model);
    ar("effort", effort);
    ar("approval", approval);
    ar("sandbox", sandbox);
    SessionTally::fields(ar);
    ar.date("turnStart", turnStart);
    ar("sawTaskEvents", sawTaskEvents);
    ar("turnOpen", turnOpen);
    ar.date("pairStart", pairStart);
    ar.date("pairLast", pairLast);
    ar("taskPrompt", taskPrompt);
    ar("pending", pending);
    if (ar.reading()) {
        // A damaged record must not leave the ids out of order or repeated.
        std::sort(pending.begin(), pending.end());
        pending.erase(std::unique(pending.begin(), pending.end()), pending.end());
    }
    ar("pendingPatches", pendingPatches);
    ar("endedOnAssistant", endedOnAssistant);
    ar("compactions", compactions);
    ar("meter", meter);
    if (ar.reading()) {
        ar("usageRecords", usageRecords);
    } else {
        // Written oldest first from the ring's slots, a line not read yet read into a record apart:
        // writing reads the builder only, and copying the ring copied every kept line.
        CodexUsageRecord read;
        const std::size_t n = usageRecords.size();
        ar.writeArray("usageRecords", n, [&](std::size_t i) -> const CodexUsageRecord& {
            const CodexUsageRecord& kept = usageRecords[(oldestUsageRecord + i) % n];
            if (kept.line.empty()) return kept;
            readUsageRecord(kept.line, read);
            read.at = kept.at;
            return read;
        });
    }
    if (ar.reading()) {
        // A damaged record keeps no more than the ring holds: the newest.
        if (usageRecords.size() > usageRecordLimit)
            usageRecords.erase(usageRecords.begin(), usageRecords.end() - static_cast<std::ptrdiff_t>(usageRecordLimit));
        oldestUsageRecord = 0;
    }
    ar("awaitedCompactions", awaitedCompactions);
    ar("heldCompaction", heldCompaction);
    // Written only where they hold something, so that a builder stored before them is written
    // again as it was.
    std::optional<bool> awaitsKey = recordAwaitsCount ? std::optional<bool>(true) : std::nullopt;
    ar("recordAwaitsCount", awaitsKey);
    if (ar.reading()) recordAwaitsCount = awaitsKey.value_or(false);
    // The ledger, or only its number of calls where the session holds it (storeLedgerWith).
    storedLedger_.fields(ar, calls, false);
    std::optional<bool> inheritedKey = inheritedUsage ? std::optional<bool>(true) : std::nullopt;
    ar("inheritedUsage", inheritedKey);
    if (ar.reading()) inheritedUsage = inheritedKey.value_or(false);
    std::optional<std::vector<CodexUsageRecord>> heldKey;
    if (!ar.reading() && !heldCounts.empty()) heldKey = heldCounts;
    ar("heldCounts", heldKey);
    if (ar.reading()) heldCounts = std::move(heldKey).value_or(std::vector<CodexUsageRecord>());
}

}  // namespace ludrel
