#pragma once
// Which files of a phone's catalogue count, and the photo statistics of those files. Plain
// functions: no state, no lock, neither the phone nor the disk.
#include <cstdint>
#include <functional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "phone/helper/helper_link.h"

namespace qv {

// A catalogue entry chosen for copying (lists keep the catalogue's order).
struct PhoneFile {
  std::string path;
  uint64_t index = 0;  // the index a "get" line sends for it
  uint64_t size = 0;
  int64_t mtime = 0;
  bool operator==(const PhoneFile&) const = default;
};

// The counts of one look at a phone.
struct PhoneLook {
  uint64_t files = 0;
  uint64_t bytes = 0;
  uint64_t media = 0;
  std::string oldest;  // "YYYY-MM" or empty
  std::string newest;
  uint64_t storage_total = 0;
  uint64_t storage_free = 0;
  std::string problem;  // empty when there is none
  int64_t at = 0;       // Unix seconds
  bool operator==(const PhoneLook&) const = default;
};
nlohmann::ordered_json phone_look_json(const PhoneLook& look);

// False when any piece of the path is a hidden name (starts with "." and is neither "." nor "..");
// else the test's answer.
bool visible_path(std::string_view path, const std::function<bool(std::string_view)>& test);
// Inside DCIM, Pictures, Movies, Download, Documents or Recordings (any case of A to Z), or in
// WhatsApp's media folder.
bool android_media_path(std::string_view path);

// iPhones: every visible file. Others: the visible files in the media folders, or when there are
// none, the visible files inside any folder but "Android/".
std::vector<PhoneFile> phone_media_files(const std::vector<CatalogEntry>& catalogue, std::string_view kind);

// Counts, media files and the months (from runs of digits in the path) of the files; `at` is now.
PhoneLook media_stats(const std::vector<PhoneFile>& files);
// The month a media file's path names ("2023-04"), or empty.
std::string month_of_path(std::string_view path);
bool is_media_name(std::string_view path);

}  // namespace qv
