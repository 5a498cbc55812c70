#pragma once
// The resume record of a Kimi event log: the offset after the last complete line read, the log's
// inode, the KimiBuilder as it stood there (its open call and argument text, open turn, waiting
// calls and writes included) and the append mark that proves the log only grew. Stored in the
// log's cached source; any mismatch or decoding failure means reading the log from its start.

#include "Ludrel/Providers/Kimi/KimiBuilder.h"
#include "Ludrel/Providers/Kit/LogResume.h"

namespace ludrel {

using KimiResume = LogResume<KimiBuilder>;

}  // namespace ludrel
