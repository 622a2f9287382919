/*
 * Turns the format of the backup folder's volume into a set of limits, and words the notes about
 * files and folders those limits keep out. The limits from drive_limits go into refused_character,
 * and the character it finds goes into refused_name_note. Nothing here compares sizes:
 * largest_file is only handed out, and its words go into too_large_note.
 */
#include "engine/copy/drive_limits.h"

#include "app/format_bytes.h"
#include "common/text.h"
#include "mac/volume_format.h"

namespace qv {

namespace {
// 4294967295, the largest size that fits FAT's 32-bit size field.
constexpr uint64_t kFatLargestFile = 4ull * 1024 * 1024 * 1024 - 1;
constexpr std::string_view kDosRefused = "\"*:<>?\\|";
}  // namespace

DriveLimits drive_limits(const std::filesystem::path& backup_folder) {
  DriveLimits limits;
  limits.format = volume_format(backup_folder);
  switch (limits.format) {
    case VolumeFormat::fat:
      limits.largest_file = kFatLargestFile;
      limits.largest_file_words = "4 GB";  // 4 GiB, as FAT's limit is known
      limits.refuses_dos_characters = true;
      break;
    // largest_file_words stays empty here, so a note on size says "this large".
    case VolumeFormat::exfat:
      limits.refuses_dos_characters = true;
      break;
    case VolumeFormat::other:
    case VolumeFormat::unnamed:
      break;
  }
  return limits;
}

std::optional<char> refused_character(const DriveLimits& limits, std::string_view name) {
  if (!limits.refuses_dos_characters) return std::nullopt;
  // Without the cast, bytes of 0x80 and up would be negative where char is signed, and accented
  // letters would pass for control characters.
  for (char c : name)
    if (static_cast<unsigned char>(c) < 0x20 || kDosRefused.find(c) != std::string_view::npos) return c;
  return std::nullopt;
}

std::string refused_character_words(char c) {
  if (static_cast<unsigned char>(c) < 0x20) return "a control character";
  return std::string("\"") + c + "\"";
}

std::string too_large_note(const std::filesystem::path& source, uint64_t size, const std::string& largest_words,
                           const std::string& label) {
  return path_text(source) + " (" + format_bytes(size) + ") was not backed up: the drive " + label +
         " can't hold a file " + (largest_words.empty() ? "this large" : "larger than " + largest_words) + ".";
}

std::string refused_name_note(const std::filesystem::path& source, char refused, bool folder, uint64_t files,
                              const std::string& label) {
  const std::string cannot = "the drive " + label + " can't hold " + refused_character_words(refused) + " in a name.";
  if (!folder) return path_text(source) + " was not backed up: " + cannot + " Rename it to back it up.";
  // The verb follows the count: 0 files gives "was", 3 give "and the 3 files in it were".
  const std::string what = files == 0   ? " was"
                           : files == 1 ? " and the file in it were"
                                        : " and the " + std::to_string(files) + " files in it were";
  return "The folder " + path_text(source) + what + " not backed up: " + cannot + " Rename the folder to back it up.";
}

}  // namespace qv
