#pragma once
// The agents' real session files (TOVARIN_REALFILES) sit beside CI's checkout, not in the repository.
// A test over them starts with TOVARIN_NEEDS_REALFILES(): in a clone on its own it is reported as
// skipped with one sentence; where TOVARIN_REQUIRE_REALFILES is set in the environment (CI) a missing
// folder fails instead, so the tests can never pass there on nothing.

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

#define TOVARIN_NEEDS_REALFILES()                                                                       \
    do {                                                                                               \
        if (!std::filesystem::is_directory(TOVARIN_REALFILES)) {                                       \
            if (std::getenv("TOVARIN_REQUIRE_REALFILES"))                                              \
                FAIL() << "The agents' real files are missing at " TOVARIN_REALFILES ".";              \
            GTEST_SKIP() << "The agents' real files are not beside this checkout (" TOVARIN_REALFILES  \
                            "), so this test runs only where they are, as in CI.";                     \
        }                                                                                              \
    } while (0)
