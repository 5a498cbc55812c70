#pragma once
// The application's names and its per-user folders, in one place.
//
// Everything here is static and may be read from any thread. The folders follow the XDG base
// directory rules: the support base is $XDG_DATA_HOME when that is an absolute path, otherwise
// ~/.local/share, and the application's own folder is "Tovarin" inside it.

#include <string>
#include <vector>
#include <string_view>

namespace ludrel::AppIdentity {

// The product's display name.
inline constexpr std::string_view name = "Tovarin";
// Reverse-domain application id: the .desktop file name, the D-Bus service name and the settings
// organisation all use it, so it must match what is installed.
inline constexpr std::string_view bundleID = "com.quenmoor.Tovarin";
// The application's folder inside the support base.
inline constexpr std::string_view supportDirName = "Tovarin";
// Scheme of the application's deep links ("tovarin://...").
inline constexpr std::string_view urlScheme = "tovarin";

// The maker's web site: scheme and host only, no path. Made once on first use.
const std::string& website();

// The user's data folder ($XDG_DATA_HOME, else <home>/.local/share). Computed on each call; no
// trailing slash.
std::string supportBase();

// <supportBase>/Tovarin. Created (with missing parents) on every call; a failure to create it is
// ignored and the path is returned all the same, so a caller writing below it meets the failure
// itself.
std::string supportDirectory();
// The same path, not created: for a file that is read there before anything is written (a scan that
// only reads makes no folder), whose writer makes the folder (supportDirectory) as it writes.
std::string supportPath();

// The user's home folder: $HOME when it is an absolute path, else the password database's entry.
// Read on each call (tests change HOME).
std::string homeDirectory();

// The user's configuration folder ($XDG_CONFIG_HOME when it is an absolute path, else
// <home>/.config). Read on each call; no trailing slash.
std::string configBase();

// The user's runtime folder ($XDG_RUNTIME_DIR when it is an absolute path), else empty: the private
// folder of the login for sockets and short-lived files. Read on each call.
std::string runtimeDirectory();

// The folders searched for other programs' shared data (desktop entries, icons), in order:
// supportBase(), then each absolute entry of $XDG_DATA_DIRS, or "/usr/local/share" and "/usr/share"
// where it is unset or blank. Read on each call.
std::vector<std::string> dataDirectories();

}  // namespace ludrel::AppIdentity
