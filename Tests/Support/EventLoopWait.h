#pragma once
// Running the event loop until a condition holds, for the tests that wait on another thread, a
// child process, a server or the X display.

#include <QtCore/qtestsupport_core.h>

#include <functional>

namespace testing_support {

// Runs the event loop until `done` holds, for at most `ms`, and says whether it holds: generous, as
// the machine may be loaded. Qt's own wait, which sleeps between passes of the loop, so that the
// wait leaves the processor to the threads and processes it waits on (a loop of processEvents
// alone spins while nothing is pending), and which runs the deferred deletions a test's objects
// post. The limit is a time, not a count of passes: a condition whose check blocks (a call on
// the bus with a timeout of its own) ends the wait near the limit all the same.
inline bool waitFor(const std::function<bool()>& done, int ms = 20000) { return QTest::qWaitFor(done, ms); }

}  // namespace testing_support
