/*
 * Chooses between a whole and a resumable read by the rollout's path, giving LogScan the callback
 * that makes its CodexBuilder.
 */
#include "Ludrel/Providers/Codex/CodexResume.h"

#include "Ludrel/Providers/Kit/LogScan.h"

namespace ludrel {

FileScanner::ParseOutcome parseRollout(const std::string& path, const std::string& fingerprint,
                                       const CachedSource* previous, bool archived) {
    // `previous` is not passed on here, so a compressed rollout never resumes from a stored
    // builder.
    if (JSONL::isCompressed(path))
        return LogScan::parseCompressed<CodexBuilder>(path, fingerprint, JSONL::kMaxDecompressedBytes, "the Codex rollout",
                                                      [&] { return CodexBuilder(path, archived); });
    // A stored builder takes its ledger from `previous`; LogScan gets the result.
    return LogScan::parse<CodexBuilder>(
        path, fingerprint, previous, "the Codex rollout", [&] { return CodexBuilder(path, archived); },
        [&](CodexBuilder& stored) { return stored.takeLedgerFrom(previous); });
}

}  // namespace ludrel
