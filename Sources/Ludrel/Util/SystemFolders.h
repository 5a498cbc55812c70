#pragma once
// The folders outside the user's home where this machine keeps what other programs installed: the
// folders installers put programs in, and the shared data folders that hold other programs' desktop
// entries and icons beyond $XDG_DATA_DIRS (flatpak's and snap's exports). Every probe of "is this
// program installed here" that does not go through $PATH or the home asks these, so a test program
// can pretend a machine with nothing installed (or what it installs itself) by replacing them once,
// before its first test; the application never changes them.
//
// Not thread-safe to replace: replace only before any other thread asks.

#include <string>
#include <vector>

namespace ludrel {

struct SystemFolders {
    // Where package managers and installers put programs, after the home's own folders and before
    // $PATH: "/usr/local/bin", "/usr/bin", Homebrew's Linux folder.
    std::vector<std::string> programs;
    // Shared data folders searched after $XDG_DATA_DIRS, as a data folder each
    // ("<folder>/applications", "<folder>/icons"): flatpak's system exports.
    std::vector<std::string> desktopData;
    // Folders of desktop entries outside any data folder: snap's.
    std::vector<std::string> desktopEntries;
    // Folders where packaged desktop applications unpack whole ("<folder>/<app>/<program>"): "/usr/share".
    std::vector<std::string> applications;

    // The folders in force: this machine's, unless a test program replaced them.
    static const SystemFolders& current();
    // The machine's own, as the application uses them.
    static SystemFolders machine();
    // For test programs: every later probe sees `folders` instead of the machine's.
    static void replace(SystemFolders folders);
};

}  // namespace ludrel
