#pragma once
// Whether the scan of a folder really copies a folder inside it: a folder that lies in a skipped
// place (such as ~/Library) is not covered by the folder around it.
#include <filesystem>

namespace qv {

// For an inner folder whose text lies inside the outer's (letter case aside): true when every
// folder on the way from the outer one down to the inner one, the inner one included, is let
// through by the scan's skip rules and, where it exists, is a real folder (not a link). The outer
// folder itself is true.
bool scan_reaches(const std::filesystem::path& outer, const std::filesystem::path& inner);

// The same for a folder reached by any spelling: true when, links followed, the inner folder is the
// outer one or lies below it (folders compared by device and inode, so a link or other capitals
// above either make no difference) where the scan's skip rules let it through. False when either
// cannot be examined.
bool scan_reaches_same_folder(const std::filesystem::path& outer, const std::filesystem::path& inner);

// True when a backup of the whole user folder copies the folder: it is the home folder or lies
// inside it (letter case aside) where the scan reaches it.
bool home_backup_copies(const std::filesystem::path& folder);

}  // namespace qv
