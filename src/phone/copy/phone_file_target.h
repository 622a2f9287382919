#pragma once
// Where one file of a phone lands inside the phone's folder of the backup. A catalogue path is
// data from a device: it is taken apart piece by piece, and nothing it names may lead outside the
// phone folder, not even through a link already in the backup.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "phone/copy/phone_media.h"

namespace qv {

// The catalogue path as a relative path below the phone folder, or why it cannot be used: an
// empty, "." or ".." piece, or a NUL. A piece longer than one name may be is cut between letters
// to fit, the file name keeping its extension.
std::variant<std::filesystem::path, std::string> phone_file_relative_path(std::string_view catalogue_path);

// Where each file of the list lands below the phone folder, or why it cannot: its catalogue path
// (phone_file_relative_path), except that a file whose place a drive that ignores case would take
// for an earlier file's (same_path_key) gets its name numbered "{stem} ({n}){ext}" with the first
// n from 2 that no other file's place has. Such twins come from names that differ only in case,
// names cut to fit, and bytes that are not UTF-8, which the helper shows as U+FFFD; numbered in
// catalogue order, each keeps its own name from copy to copy, on any drive. The broad key only
// ever adds a number, never joins two files; asking the drive instead would name one file
// differently on another drive, so a backup moved there would take its files for new ones.
std::vector<std::variant<std::filesystem::path, std::string>> phone_file_relative_paths(
    const std::vector<PhoneFile>& files);

// The name an older copy is renamed to: "{stem} (before {date}){ext}", or with n >= 2
// "{stem} (before {date}, {n}){ext}", the stem shortened when the name would not fit.
std::string before_copy_name(std::string_view name, std::string_view date, unsigned n = 1);

// The phone folder of one copy and the checks that keep every file inside it.
class PhoneFolder {
 public:
  explicit PhoneFolder(std::filesystem::path folder) : folder_(std::move(folder)) {}
  const std::filesystem::path& path() const { return folder_; }

  // True when the path exists and, with every link followed, lies inside the phone folder.
  bool holds(const std::filesystem::path& path) const;
  // Makes the folders of `relative_folder` below the phone folder (and the phone folder itself),
  // refusing to pass through anything that leads outside it. Gives the error text, or nothing.
  std::optional<std::string> make_folders(const std::filesystem::path& relative_folder);

 private:
  std::filesystem::path folder_;
  std::filesystem::path real_;               // the phone folder with links resolved, once it exists
  std::filesystem::path last_made_;          // the last folder made or checked, for runs of one folder
};

// The text for a file whose folder leads outside the phone folder.
inline constexpr const char* kLeavesPhoneFolderText = "its folder leads outside the phone's folder in the backup";

// Renames an existing entry at `target` to the first free "(before …)" name in its folder.
// Gives the error text, or nothing.
std::optional<std::string> move_older_copy_aside(const std::filesystem::path& target, std::string_view date);

}  // namespace qv
