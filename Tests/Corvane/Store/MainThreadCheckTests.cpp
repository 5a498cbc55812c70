// The main-thread rule's check, active in this file whatever the build (the application's tests run
// optimised, where the services' own checks cost nothing): a type confined to the main thread that is
// entered from a worker aborts, naming the rule, in a child process that has the application too.
#undef LUDREL_CHECKS
#define LUDREL_CHECKS 1
#include "Corvane/Store/MainThread.h"

#include <gtest/gtest.h>

#include <thread>

namespace {

// Entered as the state types confined to the main thread are.
struct MainThreadOnly {
    int entered = 0;
    void enter() {
        CORVANE_CHECK_MAIN_THREAD();
        ++entered;
    }
};

void enterFromAWorker() {
    MainThreadOnly state;
    std::thread([&] { state.enter(); }).join();
}

}  // namespace

TEST(MainThreadCheck, AnEntryFromAWorkerAbortsWhereTheMainThreadPasses) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    MainThreadOnly state;
    state.enter();
    EXPECT_EQ(state.entered, 1);
    EXPECT_DEATH(enterFromAWorker(), "check failed: used on the main thread only");
}
