#pragma once
// Folders: the user's pictures folder and the creation of a folder's last level.
#include <string>

namespace sys {

// The user's pictures folder: XDG_PICTURES_DIR as the desktop's user-dirs configuration sets it;
// when none is set, ~/Pictures; when that folder does not exist, the home folder (and the current
// folder when even that is unknown).
std::string PicturesFolder();

// Creates `path` when its parent exists. Only the last level is created. Returns true when the
// folder was created; false when it exists already or cannot be created.
bool CreateLastFolderLevel(const std::string& path);

// Joins a folder and a name with one separator.
std::string JoinPath(const std::string& folder, const std::string& name);

} // namespace sys
