#pragma once
// The machine every test program pretends to run on, so that no result depends on what this one has
// installed. Before main, each test program linking PretendMachine.cpp sees:
//   - on PATH only a private folder holding the few real tools the tests themselves run (a shell, git,
//     sqlite3, zstd, python3, dbus-daemon and the like), so no terminal, editor, file manager or agent's
//     command-line tool is found there;
//   - an empty home of its own ($HOME, in the user's cache folder, with the XDG folders under it; in
//     the current folder where the user's home takes no folder), the user's real one in
//     $TOVARIN_TEST_USER_HOME;
//   - no program folders and no shared desktop-entry folders outside the home (SystemFolders), and an
//     empty $XDG_DATA_DIRS, so no installed program or desktop entry is found elsewhere either;
//   - no session bus (no notification service, file manager or tray host answers), except in the runs
//     that start a private bus of their own (TOVARIN_PRIVATE_BUS);
//   - fonts from fontconfig's own family only (DejaVu, which fontconfig brings wherever it is), beside
//     the fonts the application bundles, so an installed font never changes a picture;
//   - no network beyond the machine itself: a connection anywhere but a local socket or a loopback
//     address (a test's own server; a name server's port there excepted) fails as offline, and fails
//     the test that made it.
// A test that needs a program installed says so with `Installed`.

#include <string>
#include <vector>

namespace tovarin::testing {

// For its lifetime, an executable of each name (a script that exits 0, unless `script` is given) in a
// folder of its own put first on PATH. Not for tests that run on several threads at once.
class Installed {
public:
    explicit Installed(std::vector<std::string> names, const std::string& script = "#!/bin/sh\nexit 0\n");
    ~Installed();
    Installed(const Installed&) = delete;
    Installed& operator=(const Installed&) = delete;

    // The folder the programs are in.
    const std::string& folder() const { return folder_; }
    // The path of one of them.
    std::string path(const std::string& name) const { return folder_ + "/" + name; }

private:
    std::string folder_;
    std::string oldPath_;
};

// The private folder of real tools that PATH holds.
const std::string& toolsFolder();

}  // namespace tovarin::testing
