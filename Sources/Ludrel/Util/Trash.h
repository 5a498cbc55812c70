#pragma once
// Moving items to the user's Trash in the freedesktop.org Trash layout, so that
// file managers show them and can put them back. Nothing here ever deletes an item: when no trash
// can take it, the move fails and the item stays where it was.

#include <string>
#include <string_view>

namespace ludrel::Trash {

// "$XDG_DATA_HOME/Trash" (XDG_DATA_HOME used when absolute, else "~/.local/share").
std::string homeTrash();

// Moves the item (a symbolic link itself, not its target) into `homeTrash` when it lies on the same
// file system, else into its file system's top-directory trash ($topdir/.Trash/$uid when an
// administrator made a sticky $topdir/.Trash, else $topdir/.Trash-$uid). Writes
// info/<name>.trashinfo with the original Path= (percent-encoded) and DeletionDate= (local time);
// <name> is the item's name, or "<stem>.2<ext>", "<stem>.3<ext>", ... when taken. Returns the new
// path under files/. Throws std::system_error.
std::string moveToTrash(const std::string& path, const std::string& homeTrash);

// A path in the URI path form the trash info file wants: bytes outside A-Z a-z 0-9 - _ . ~ / as %XX.
std::string percentEncodePath(std::string_view path);

}  // namespace ludrel::Trash
