#pragma once
// The backup folder inside the destination and the sentence for a destination that is not there.
#include <filesystem>
#include <string>

#include "app/settings.h"

namespace qv {

// root/folder, or root/"{home name}'s Backup" ("My Backup" when that is no usable name) when
// folder is empty.
std::filesystem::path backup_folder_path(const Dest& dest);

// A drive of its own ("removable" or "fixed"), as opposed to a folder, a share or a cloud folder.
bool is_drive(const Dest& dest);

// Why the destination is not there, in words chosen by its kind.
std::string dest_unreachable_text(const Dest& dest);

// The same, followed by what to do before clicking `button` again: plug a drive in; for the other
// kinds the sentence above already says what to check.
std::string dest_unreachable_then_click(const Dest& dest, const std::string& button);

// The sentence a backup ends with when the destination is mounted read-only (a stick or card with
// its lock switch on), which refuses every write alike.
std::string locked_drive_text(const std::string& label);

}  // namespace qv
