/*
 * Reduces a camera file to a path, a size and a whole-second time, then writes these three either
 * as a JSON array for the catalogue or as one text key for comparing files.
 */
#include "helper/catalog_entry.h"

#include <cmath>
#include <limits>
#include <vector>

#include "common/text.h"

namespace qv {

std::string path_of(const CameraItem& item) {
  std::vector<const std::string*> folders;
  // Walks from the item up to the top, so the names gather bottom first and are read in reverse
  // below: DCIM, then 100APPLE, gives "DCIM/100APPLE/" before the item's name.
  for (const CameraItem* folder = item.parent.get(); folder; folder = folder->parent.get()) {
    if (folder->name && !folder->name->empty()) folders.push_back(&*folder->name);
  }
  std::string path;
  for (auto it = folders.rbegin(); it != folders.rend(); ++it) {
    path += **it;
    path += '/';
  }
  path += item.name.value_or("file");
  return utf8_lossy(path);
}

std::int64_t modification_time_of(const CameraFile& file) {
  std::optional<double> date = file.modification_date ? file.modification_date : file.creation_date;
  if (!date || std::isnan(*date)) return 0;
  double whole = std::trunc(*date);
  // Dates beyond the 64-bit range are held at its ends.
  if (whole <= static_cast<double>(std::numeric_limits<std::int64_t>::min())) {
    return std::numeric_limits<std::int64_t>::min();
  }
  // The maximum rounds up to 2^63 as a double, so >= also catches 2^63 itself, whose cast would be
  // undefined.
  if (whole >= static_cast<double>(std::numeric_limits<std::int64_t>::max())) {
    return std::numeric_limits<std::int64_t>::max();
  }
  return static_cast<std::int64_t>(whole);
}

nlohmann::json catalog_entry_json(const CameraFile& file) {
  return nlohmann::json::array({path_of(file), file.size, modification_time_of(file)});
}

std::string catalog_entry_key(const CameraFile& file) {
  // The numbers first and the path last: no two files' fields can run into each other.
  return std::to_string(file.size) + ' ' + std::to_string(modification_time_of(file)) + ' ' + path_of(file);
}

}  // namespace qv
