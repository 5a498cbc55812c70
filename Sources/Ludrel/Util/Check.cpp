/*
 * Writes where a check failed before ending the process, since abort() runs no exit handlers that
 * could report it later.
 */
#include "Ludrel/Util/Check.h"

#include <cstdio>
#include <cstdlib>

namespace ludrel::Check {

void failed(const char* rule, const char* condition, const char* file, int line) {
    std::fprintf(stderr, "%s:%d: check failed: %s (%s)\n", file, line, rule, condition);
    std::fflush(stderr);
    std::abort();
}

}  // namespace ludrel::Check
