#pragma once
// The tovarin executable as the launch tests start it: over a home of the test's own, headless, with a
// private runtime folder (the single-instance socket lives there) and none of the caller's overrides of
// where agents and the application keep their data, nor the diagnostics' switches, so that it reads and
// writes only inside the home.

#include <QProcessEnvironment>
#include <QString>

namespace corvane::testing {

// The built executable; the tests that start it say so when it is missing.
QString tovarinPath();

// Copies the fixture home `fixture` (a folder under Tests/fixtures) into the existing folder `home`.
void copyFixtureHome(const QString& home, const char* fixture);

// The environment for a start over `home`: HOME, QT_QPA_PLATFORM=offscreen and XDG_RUNTIME_DIR (the
// folder "run" in the home, made here, owner only).
QProcessEnvironment launchEnvironment(const QString& home);

}  // namespace corvane::testing
