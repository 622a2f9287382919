#pragma once
// The sentence of a phone copy that does not fit on the backup drive: which drive, how much room is
// missing (the files and the margin the copy keeps free) and what to do about it.
#include <cstdint>
#include <filesystem>
#include <string>

namespace qv {

// The drive is named by the destination's label when the phone folder lies in its backup folder.
std::string phone_room_problem(const std::string& phone_name, const std::filesystem::path& phone_folder,
                               uint64_t to_copy, uint64_t free);

}  // namespace qv
