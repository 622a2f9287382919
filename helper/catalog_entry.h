#pragma once
// One media file as the catalogue lists it: path, size and modification time.
#include <cstdint>
#include <string>

#include <nlohmann/json.hpp>

#include "helper/device/camera_item.h"

namespace qv {

// The names of the folders above the item, top down, and its own name ("file" when it has none),
// joined with "/". Folders without a name are left out. Always valid UTF-8.
std::string path_of(const CameraItem& item);
// The modification date, else the creation date, in whole Unix seconds (toward zero); 0 for neither.
std::int64_t modification_time_of(const CameraFile& file);
// [path, size, modification time].
nlohmann::json catalog_entry_json(const CameraFile& file);
// One text for each file as the catalogue lists it: its path, size and modification time.
std::string catalog_entry_key(const CameraFile& file);

}  // namespace qv
