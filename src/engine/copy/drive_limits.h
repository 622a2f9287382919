#pragma once
// What the backup drive cannot hold, known from its format before anything is copied: the largest
// file (FAT: 4 GiB - 1 byte) and the characters its names refuse (FAT and exFAT long names:
// " * : < > ? \ | and the control characters 0x01 to 0x1F; DEL is a character like any other).
#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>

#include "mac/volume_format.h"

namespace qv {

struct DriveLimits {
  VolumeFormat format = VolumeFormat::other;
  std::optional<uint64_t> largest_file;  // bytes; nothing when the format sets no limit we know
  std::string largest_file_words;        // that limit as a note says it ("4 GB")
  bool refuses_dos_characters = false;
};

DriveLimits drive_limits(const std::filesystem::path& backup_folder);

// The first character of `name` the drive refuses; nothing when it takes the name.
std::optional<char> refused_character(const DriveLimits& limits, std::string_view name);

// The character as a note names it: "\":\"", or "a control character".
std::string refused_character_words(char c);

// "... (4.5 GB) was not backed up: the drive {label} can't hold a file larger than 4 GB."; where the
// limit is not known (the drive refused the write), "... a file this large".
std::string too_large_note(const std::filesystem::path& source, uint64_t size, const std::string& largest_words,
                           const std::string& label);

// "... was not backed up: the drive {label} can't hold ":" in a name. Rename it to back it up."; for
// a folder, with the number of files in it (none named when it holds none).
std::string refused_name_note(const std::filesystem::path& source, char refused, bool folder, uint64_t files,
                              const std::string& label);

}  // namespace qv
