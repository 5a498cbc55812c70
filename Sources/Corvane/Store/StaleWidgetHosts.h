#pragma once
// Ends widget hosts that still run a replaced program. After an update the host installed beside the
// application is a new file; a host started from the former file (now deleted, or moved into the
// updater's hidden folders beside the install) keeps showing widgets with the old code. Such a
// process of the same real user gets SIGTERM; hosts of the installed file and other users' processes
// are left alone.
//
// Reads /proc only; synchronous; keeps no state. Every failure (a process that ended meanwhile, one
// whose program cannot be read) only skips that process.

#include <optional>
#include <string>
#include <vector>

namespace corvane::StaleWidgetHosts {

// The widget host installed beside this program (/proc/self/exe), links resolved; none when missing.
std::optional<std::string> installedHost();

// Where a replaced host may lie: the hidden siblings of the install folder (".<install>.*", the
// updater's backup and staging folders). The install folder is the host's folder's parent when the
// host lies in a "bin" folder, else the host's folder.
std::vector<std::string> formerPlaces(const std::string& installedHost);

// Sends SIGTERM to every process of this real user whose program is `installedHost` or a program of
// the same name under one of `formerPlaces`, and whose program file is not the installed one (another
// inode; checked again just before the signal). Returns the processes signalled.
std::vector<int> retire(const std::string& installedHost, const std::vector<std::string>& formerPlaces,
                        const std::string& procRoot = "/proc");

}  // namespace corvane::StaleWidgetHosts
