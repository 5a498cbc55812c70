/*
 * Holds one process-wide set of folders, built by `machine` at first use; `current` returns a
 * reference to it and `replace` moves a new set into the same object, so references taken earlier
 * show the new folders.
 */
#include "Ludrel/Util/SystemFolders.h"

#include <utility>

namespace ludrel {

namespace {

SystemFolders& inForce() {
    static SystemFolders folders = SystemFolders::machine();
    return folders;
}

}  // namespace

SystemFolders SystemFolders::machine() {
    return SystemFolders{
        .programs = {"/usr/local/bin", "/usr/bin", "/home/linuxbrew/.linuxbrew/bin"},
        .desktopData = {"/var/lib/flatpak/exports/share"},
        .desktopEntries = {"/var/lib/snapd/desktop/applications"},
        .applications = {"/usr/share"},
    };
}

const SystemFolders& SystemFolders::current() { return inForce(); }

void SystemFolders::replace(SystemFolders folders) { inForce() = std::move(folders); }

}  // namespace ludrel
