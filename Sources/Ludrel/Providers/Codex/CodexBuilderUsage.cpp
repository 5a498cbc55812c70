// What a Codex rollout's builder counts as usage: the token counts (through the meter) and the
// token usage records, of which only a compaction's is counted, when its compacted record names it
// and its call is not in the next token count's running total.

#include <algorithm>
#include <charconv>
#include <cstring>
#include <iterator>

#include "Ludrel/Providers/Codex/CodexBuilder.h"
#include "Ludrel/Providers/Codex/CodexRecordViews.h"
#include "Ludrel/Util/JSONL.h"
#include "Ludrel/Util/JSONView.h"

namespace ludrel {

void CodexBuilder::tokenCount(bool hasInfo, const std::optional<CodexRawUsage>& total,
                              const std::optional<CodexRawUsage>& last, const std::optional<CodexRawUsage>& flat,
                              const std::optional<std::string>& infoModel, std::optional<double> t) {
    // Codex stamps every event it writes; a count without a time is a copy of one, no call of its own.
    if (!t) return;
    if (heldCompaction && hasInfo) settleCompaction(total);
    const std::optional<CodexRawUsage> d = meter.delta(hasInfo, total, last, flat);
    const bool awaited = recordAwaitsCount;
    recordAwaitsCount = false;
    if (!d) return;
    std::string_view responseID;
    if (awaited && !usageRecords.empty()) {
        // The record names this call only when its usage is the count's: a record of another call
        // (a parent's, copied) never lends its id to a count it does not match.
        CodexUsageRecord& newest = usageRecords[(oldestUsageRecord + usageRecords.size() - 1) % usageRecords.size()];
        readUsageRecordLine(newest);
        if (!newest.responseID.empty() && newest.usage == *d) responseID = newest.responseID;
    }
    countCall(*d, infoModel ? infoModel : model, t, responseID, total ? &*total : nullptr);
}

namespace {

// The key of a call known by the running total of `thread` after it: the thread's id (lower-cased,
// as the session's own is kept) and the total's six counts.
uint64_t totalKey(std::string_view thread, const CodexRawUsage& total) {
    char text[320];
    size_t n = 0;
    constexpr std::string_view tag = "total\x1f";
    std::memcpy(text, tag.data(), tag.size());
    n += tag.size();
    for (const char c : thread.substr(0, 128)) text[n++] = c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c;
    for (const int64_t count : {total.input, total.cached, total.cacheWrite, total.output, total.reasoning, total.total}) {
        text[n++] = '\x1f';
        n = static_cast<size_t>(std::to_chars(text + n, text + sizeof text, count).ptr - text);
    }
    return CallLedger::keyOf(std::string_view(text, n));
}

}  // namespace

void CodexBuilder::countCall(const CodexRawUsage& raw, const std::optional<std::string>& callModel,
                             std::optional<double> at, std::string_view responseID, const CodexRawUsage* total) {
    if (total && countVerdict_ == CodexReplayGate::Verdict::held) {
        CodexUsageRecord& held = heldCounts.emplace_back();
        held.responseID.assign(responseID);
        held.model = callModel;
        held.usage = raw;
        held.threadUsage = *total;
        held.at = at;
        return;
    }
    countInto(usage, calls, raw, callModel, at, responseID, total, total && countVerdict_ == CodexReplayGate::Verdict::weighed);
}

void CodexBuilder::countInto(UsageAccumulator& into, CallLedger& ledger, const CodexRawUsage& raw,
                             const std::optional<std::string>& callModel, std::optional<double> at, std::string_view responseID,
                             const CodexRawUsage* total, bool weighed) const {
    const TokenUsage tokens = raw.normalized();
    into.add(tokens, callModel, at, std::nullopt, true);
    const std::string_view modelName = callModel ? std::string_view(*callModel) : std::string_view("unknown");
    if (!responseID.empty()) {
        ledger.add(CallLedger::keyOf(responseID), at, modelName, tokens, std::nullopt, forkedFrom.has_value() || parentID.has_value());
        return;
    }
    if (!total) return;
    // A count no usage record names is known by the running total it brings the thread to. One
    // weighed may carry the parent's total, copied: the count is keyed by the parent's thread as a
    // copy, which the scan takes out where the parent holds that total. Any other is keyed by the
    // session's own thread, for the forks of it to be weighed against.
    const std::optional<std::string>& thread = weighed ? (forkedFrom ? forkedFrom : parentID) : sessionID ? sessionID : fileSessionID;
    if (!thread) return;
    ledger.add(totalKey(*thread, *total), at, modelName, tokens, std::nullopt, weighed);
}

void CodexBuilder::releaseHeldCounts() {
    if (gate.timedOut) {
        for (const CodexUsageRecord& held : heldCounts)
            countInto(usage, calls, held.usage, held.model, held.at, held.responseID, held.threadUsage ? &*held.threadUsage : nullptr, true);
    } else {
        // The records ended the copy: every count in it was the parent's.
        for (const CodexUsageRecord& held : heldCounts) inheritedUsage = inheritedUsage || held.usage.counts();
    }
    heldCounts.clear();
}

void CodexBuilder::readUsageRecordLine(CodexUsageRecord& kept) {
    if (kept.line.empty()) return;
    const std::string padded = std::move(kept.line);
    kept.line.clear();
    readUsageRecord(padded, kept);
}

void CodexBuilder::readUsageRecord(std::string_view padded, CodexUsageRecord& into) {
    into.responseID.clear();
    into.model.reset();
    into.usage = CodexRawUsage();
    into.threadUsage.reset();
    const std::string_view line = padded.substr(0, padded.size() - JSONText::kPadding);
    std::optional<std::string_view> responseID, recordModel;
    std::optional<CodexRawUsage> recordUsage, threadUsage;
    std::optional<JSONView> record;
    if (!headUsageRecord(line, responseID, recordModel, recordUsage, threadUsage)) {
        record = JSONLine::parse(line, true);
        if (!record) return;
        const JSONView p = record->dict("payload");
        responseID = nonEmptyView(p, "response_id");
        recordModel = nonEmptyView(p, "model");
        recordUsage = usageOf(p.dict("usage"));
        threadUsage = usageOf(p.dict("thread_token_usage"));
    }
    if (!responseID || !recordUsage) return;
    into.responseID.assign(*responseID);
    if (recordModel) into.model.emplace(*recordModel);
    into.usage = *recordUsage;
    into.threadUsage = threadUsage;
}

CodexUsageRecord& CodexBuilder::nextUsageRecord() {
    // Every model response has a record: the oldest kept one is written over in place, its texts'
    // storage reused and no other record moved.
    if (usageRecords.size() < usageRecordLimit) return usageRecords.emplace_back();
    CodexUsageRecord& slot = usageRecords[oldestUsageRecord];
    oldestUsageRecord = (oldestUsageRecord + 1) % usageRecords.size();
    return slot;
}

void CodexBuilder::usageRecord(std::optional<std::string_view> responseID, std::optional<std::string_view> recordModel,
                               const std::optional<CodexRawUsage>& recordUsage, const std::optional<CodexRawUsage>& threadUsage,
                               std::optional<double> t) {
    if (responseID && recordUsage) {
        auto awaited = std::find(awaitedCompactions.begin(), awaitedCompactions.end(), *responseID);
        if (awaited != awaitedCompactions.end()) {
            awaitedCompactions.erase(awaited);
            CodexUsageRecord named;
            named.responseID.assign(*responseID);
            if (recordModel) named.model.emplace(*recordModel);
            named.usage = *recordUsage;
            named.threadUsage = threadUsage;
            named.at = t;
            countCompaction(named);
            return;
        }
    }
    CodexUsageRecord& kept = nextUsageRecord();
    kept.line.clear();
    kept.at = t;
    recordAwaitsCount = true;
    if (!responseID || !recordUsage) {
        kept.responseID.clear();
        kept.model.reset();
        kept.usage = CodexRawUsage();
        kept.threadUsage.reset();
        return;
    }
    kept.responseID.assign(*responseID);
    if (recordModel) kept.model.emplace().assign(*recordModel);
    else kept.model.reset();
    kept.usage = *recordUsage;
    kept.threadUsage = threadUsage;
}

void CodexBuilder::usageRecordLine(std::string_view line, std::optional<double> t) {
    if (!awaitedCompactions.empty()) {
        // A compaction named before its record: this one is read now, in case it is that record.
        CodexUsageRecord read;
        read.line.assign(line);
        read.line.append(JSONText::kPadding, '\0');
        readUsageRecordLine(read);
        usageRecord(read.responseID.empty() ? std::nullopt : std::optional<std::string_view>(read.responseID),
                    read.model ? std::optional<std::string_view>(*read.model) : std::nullopt,
                    read.responseID.empty() ? std::nullopt : std::optional<CodexRawUsage>(read.usage), read.threadUsage, t);
        return;
    }
    // The line is taken with the padding after it, in one copy: what follows a padded line is read
    // but never counts.
    CodexUsageRecord& kept = nextUsageRecord();
    kept.line.assign(line.data(), line.size() + JSONText::kPadding);
    kept.at = t;
    recordAwaitsCount = true;
}

void CodexBuilder::orderUsageRecords() {
    std::rotate(usageRecords.begin(), usageRecords.begin() + static_cast<std::ptrdiff_t>(oldestUsageRecord), usageRecords.end());
    oldestUsageRecord = 0;
}

void CodexBuilder::compactionNamed(std::string responseID) {
    // The oldest record of the response, as the ring's order has it.
    orderUsageRecords();
    auto record = std::find_if(usageRecords.begin(), usageRecords.end(), [&](CodexUsageRecord& r) {
        readUsageRecordLine(r);
        return r.responseID == responseID;
    });
    if (record != usageRecords.end()) {
        // The compaction's call is counted from its record: no count after it takes its id.
        if (record + 1 == usageRecords.end()) recordAwaitsCount = false;
        countCompaction(*record);
        usageRecords.erase(record);
        return;
    }
    if (std::find(awaitedCompactions.begin(), awaitedCompactions.end(), responseID) != awaitedCompactions.end()) return;
    awaitedCompactions.push_back(std::move(responseID));
    if (awaitedCompactions.size() > usageRecordLimit) awaitedCompactions.erase(awaitedCompactions.begin());
}

void CodexBuilder::countCompaction(const CodexUsageRecord& record) {
    // Two compactions without a count between them: the first one's call is in no total seen.
    settleCompaction(std::nullopt);
    if (record.threadUsage) {
        heldCompaction = record;
        heldCompaction->line.clear();
        // Counted later, with the model in use now when it names none.
        if (!heldCompaction->model) heldCompaction->model = model;
        return;
    }
    countCall(record.usage, record.model ? record.model : model, record.at, record.responseID);
}

void CodexBuilder::settleCompaction(const std::optional<CodexRawUsage>& total) {
    if (!heldCompaction) return;
    const CodexUsageRecord held = std::move(*heldCompaction);
    heldCompaction.reset();
    // Counted locally, the call is in the total the record names, which the count then counts.
    if (total && held.threadUsage && *total == *held.threadUsage) return;
    countCall(held.usage, held.model, held.at, held.responseID);
}

}  // namespace ludrel
