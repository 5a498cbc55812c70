/*
 * Supplies the transcript template with a log's inode for its cursor, and with the refusal it
 * calls only when a fresh read of an uncompressed log decoded no line.
 */
#include "Ludrel/Providers/Kit/ResumableJSONL.h"

#include "Ludrel/Providers/AgentProvider.h"
#include "Ludrel/Providers/Kit/ReplacedText.h"
#include "Ludrel/Util/FS.h"
#include "Ludrel/Util/Text.h"

namespace ludrel::ResumableJSONL::detail {

uint64_t inodeOf(const std::string& path) {
    auto fingerprint = FileFingerprint::of(path);
    return fingerprint ? fingerprint->inode : 0;
}

void refuseUnlessText(const std::string& path) {
    if (ReplacedText::replaced(path))
        throw ProviderError::failed("Could not read " + PathDisplay::abbreviate(path) + ": its bytes are not text.");
}

}  // namespace ludrel::ResumableJSONL::detail
