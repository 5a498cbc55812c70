// What a Codex rollout's builder counts as usage: the token counts (through the meter) and the
// token usage records, of which only a compaction's is counted, when its compacted record names it.

#include <algorithm>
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
    const std::optional<CodexRawUsage> d = meter.delta(hasInfo, total, last, flat);
    if (!d) return;
    usage.add(d->normalized(), infoModel ? infoModel : model, t, std::nullopt, true);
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
    const std::string_view line = padded.substr(0, padded.size() - JSONText::kPadding);
    std::optional<std::string_view> responseID, recordModel;
    std::optional<CodexRawUsage> recordUsage;
    std::optional<JSONView> record;
    if (!headUsageRecord(line, responseID, recordModel, recordUsage)) {
        record = JSONLine::parse(line, true);
        if (!record) return;
        const JSONView p = record->dict("payload");
        responseID = nonEmptyView(p, "response_id");
        recordModel = nonEmptyView(p, "model");
        recordUsage = usageOf(p.dict("usage"));
    }
    if (!responseID || !recordUsage) return;
    into.responseID.assign(*responseID);
    if (recordModel) into.model.emplace(*recordModel);
    into.usage = *recordUsage;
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
                               const std::optional<CodexRawUsage>& recordUsage, std::optional<double> t) {
    if (responseID && recordUsage) {
        auto awaited = std::find(awaitedCompactions.begin(), awaitedCompactions.end(), *responseID);
        if (awaited != awaitedCompactions.end()) {
            awaitedCompactions.erase(awaited);
            usage.add(recordUsage->normalized(), recordModel ? std::optional<std::string>(*recordModel) : model, t, std::nullopt, true);
            return;
        }
    }
    CodexUsageRecord& kept = nextUsageRecord();
    kept.line.clear();
    kept.at = t;
    if (!responseID || !recordUsage) {
        kept.responseID.clear();
        kept.model.reset();
        kept.usage = CodexRawUsage();
        return;
    }
    kept.responseID.assign(*responseID);
    if (recordModel) kept.model.emplace().assign(*recordModel);
    else kept.model.reset();
    kept.usage = *recordUsage;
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
                    read.responseID.empty() ? std::nullopt : std::optional<CodexRawUsage>(read.usage), t);
        return;
    }
    // The line is taken with the padding after it, in one copy: what follows a padded line is read
    // but never counts.
    CodexUsageRecord& kept = nextUsageRecord();
    kept.line.assign(line.data(), line.size() + JSONText::kPadding);
    kept.at = t;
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
        usage.add(record->usage.normalized(), record->model ? record->model : model, record->at, std::nullopt, true);
        usageRecords.erase(record);
        return;
    }
    if (std::find(awaitedCompactions.begin(), awaitedCompactions.end(), responseID) != awaitedCompactions.end()) return;
    awaitedCompactions.push_back(std::move(responseID));
    if (awaitedCompactions.size() > usageRecordLimit) awaitedCompactions.erase(awaitedCompactions.begin());
}

}  // namespace ludrel
