#pragma once
// The resume record of one Aider chat log, kept in its cached source: where the log's last run
// begins and under which header, how many runs of each header came before it (so ordinals, and
// with them the sessions' identifiers, continue), and where in the paired input history the last
// run's entries begin. A grown log is read again from its last run's header line; the runs before
// it keep their sessions. Every key is required: a record missing one is no record, and the log is
// read whole.

#include <cstdint>
#include <map>
#include <string>

#include "Ludrel/Util/Coding.h"

namespace ludrel {

struct AiderResume {
    uint64_t inode = 0;
    int64_t lastRunOffset = 0;
    std::string lastHeader;
    std::map<std::string, int64_t> ordinalsBefore;
    // 0 when the log had no input history.
    uint64_t inputInode = 0;
    int64_t inputOffset = 0;

    void fields(Archive& ar) {
        ar("inode", inode);
        ar("lastRunOffset", lastRunOffset);
        ar("lastHeader", lastHeader);
        ar("ordinalsBefore", ordinalsBefore);
        ar("inputInode", inputInode);
        ar("inputOffset", inputOffset);
    }
    bool operator==(const AiderResume&) const = default;
};

}  // namespace ludrel
