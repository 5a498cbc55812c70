#pragma once
// Steps that permission bits must bind, run as a user whom they bind: the tests run as root here,
// whose capabilities override them.

#include <gtest/gtest.h>
#include <linux/capability.h>
#include <sys/syscall.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

namespace ludrel::testing {

using Problems = std::vector<std::string>;

// The case's steps: `prepare` runs with the process's rights (copying files), and gives the steps
// to run as a user whom permission bits bind.
using Prepared = std::function<Problems()>;
using Prepare = std::function<Prepared()>;

// Runs the prepared steps without the calling thread's capabilities (taken back afterwards, so the
// temporary files can be removed) and ends the process: 0 when they found no problem, else 1 with
// the problems on the standard error.
[[noreturn]] inline void runWithoutCapabilities(const Prepare& prepare) {
    Problems problems;
    {
        Prepared steps = prepare();
        __user_cap_header_struct header{_LINUX_CAPABILITY_VERSION_3, 0};
        __user_cap_data_struct had[2]{};
        if (::syscall(SYS_capget, &header, had) != 0) std::_Exit(3);
        __user_cap_data_struct lowered[2] = {had[0], had[1]};
        lowered[0].effective = lowered[1].effective = 0;
        if (::syscall(SYS_capset, &header, lowered) != 0) std::_Exit(3);
        problems = steps();
        ::syscall(SYS_capset, &header, had);
    }
    for (const std::string& p : problems) std::fprintf(stderr, "%s\n", p.c_str());
    std::fflush(stderr);
    std::_Exit(problems.empty() ? 0 : 1);
}

// Permission bits bind root only while it has given up the capabilities that override them, and
// capabilities belong to a thread: as root the case runs in a child process whose only thread
// gives them up before the scan makes its workers.
inline void unprivileged(const Prepare& prepare) {
    if (::geteuid() != 0) {
        for (const std::string& p : prepare()()) ADD_FAILURE() << p;
        return;
    }
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runWithoutCapabilities(prepare), ::testing::ExitedWithCode(0), "");
}

}  // namespace ludrel::testing
