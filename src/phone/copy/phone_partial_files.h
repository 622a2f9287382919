#pragma once
// The partial files of a phone copy in the phone's folder of the backup: the copy's own
// ".{name}.part", which the helper is asked to save a file as, and the helper's hidden
// ".qv-phone-XXXXXX" that it writes before naming it. Both are hidden names, and no file of a
// phone is copied under a hidden name, so any such file found there is a leftover of a copy that
// was killed and can go.
#include <filesystem>
#include <string>
#include <string_view>

namespace qv {

// The name the helper saves the file of this name as: ".{name}.part", with the bytes the helper
// refuses in a name replaced and a name too long cut and told apart by a checksum, so it always
// fits 255 bytes and is a name the helper takes.
std::string phone_part_name(std::string_view file_name);

// True for the copy's part names and the helper's temporary names.
bool is_phone_partial_name(std::string_view name);

// Deletes every regular file with such a name in the phone folder and its folders, never
// following a link. Folders it cannot open are passed over.
void remove_phone_partial_files(const std::filesystem::path& phone_folder);

}  // namespace qv
