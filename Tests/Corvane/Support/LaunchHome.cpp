/*
 * Lays out a fixture home and builds the environment for a process started over it, both on the
 * folder the caller passes in.
 */
#include "Support/LaunchHome.h"

#include <QDir>
#include <QFile>

#include "Support/HomeCopy.h"

namespace corvane::testing {

void copyFixtureHome(const QString& home, const char* fixture) {
    copyHome((QStringLiteral(TOVARIN_FIXTURES) + "/" + fixture).toStdString(), home.toStdString());
}

QProcessEnvironment launchEnvironment(const QString& home) {
    const QString run = home + "/run";
    QDir().mkpath(run);
    // mkpath leaves the mode to the umask, while an XDG runtime folder has to be open to its owner
    // alone, so the mode is set afterwards.
    QFile::setPermissions(run, QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner);
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    // A set XDG_CONFIG_HOME wins over the default under HOME, so changing HOME alone would not
    // redirect it.
    for (const char* k : {"XDG_DATA_HOME", "XDG_CONFIG_HOME", "XDG_CACHE_HOME", "CODEX_HOME", "CORVANE_SHOTS",
                          "CORVANE_SHOTS_DIR", "CORVANE_SHOTS_QUIT", "CORVANE_SHOTS_NOCAPTURE", "CORVANE_SHOTS_SKIP_ONBOARDING",
                          "CORVANE_HANGS", "CORVANE_HANG_MS", "CORVANE_HANG_STACKS", "CORVANE_LAYOUT_TIMING", "CORVANE_BENCH",
                          "CORVANE_BENCH_LOG", "CORVANE_ALLOW_AI"})
        env.remove(k);
    env.insert("HOME", home);
    env.insert("QT_QPA_PLATFORM", "offscreen");
    env.insert("XDG_RUNTIME_DIR", run);
    return env;
}

}  // namespace corvane::testing
