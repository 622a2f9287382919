#pragma once
// Two source files whose names the backup drive takes for one (Report.txt and report.txt on a drive
// that ignores case): it keeps only one of them, and the other is told, never copied over it.
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

// "{source} was not backed up: the drive {label} keeps only one of {name} and {kept name}.", each
// name from the first folder where the two paths differ.
std::string twin_problem(const std::filesystem::path& source, std::string_view rel, std::string_view kept_rel,
                         const std::string& label);

// Where a copy goes to a name the scan found nothing under: the path of the entry that the drive
// now holds under that name with another spelling (a file copied earlier in this backup), or
// nothing. `folder` is the open folder the copy goes into; rel is below the backup folder.
std::optional<std::string> taken_under_another_spelling(int folder, const std::filesystem::path& backup_folder,
                                                        std::string_view rel);

}  // namespace qv
