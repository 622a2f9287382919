/*
 * Builds a flat list of camera items from slash-separated paths, linking each file to its chain of
 * parent folders. Folders are cached by full path, so files in the same folder share one parent
 * object; they are not added to the item list themselves.
 */
#include "helper/sim/sim_media.h"

namespace qv {

std::shared_ptr<const CameraItem> SimMediaBuilder::folder_for(std::string_view folder_path) {
  if (folder_path.empty()) return nullptr;
  if (auto found = folders_.find(folder_path); found != folders_.end()) return found->second;
  auto folder = std::make_shared<CameraFolder>();
  std::size_t slash = folder_path.rfind('/');
  folder->name = std::string(slash == std::string_view::npos ? folder_path : folder_path.substr(slash + 1));
  // Recursion makes the missing ancestors: "a/b" creates "b", whose parent is the folder cached
  // under "a". It ends at a part without a slash or at an empty path, which has no folder.
  if (slash != std::string_view::npos) folder->parent = folder_for(folder_path.substr(0, slash));
  folders_.emplace(std::string(folder_path), folder);
  return folder;
}

std::shared_ptr<SimCameraFile> SimMediaBuilder::add_file(std::string_view path, SimContent content,
                                                         std::int64_t size,
                                                         std::optional<double> modified) {
  auto file = std::make_shared<SimCameraFile>();
  std::size_t slash = path.rfind('/');
  file->name = std::string(slash == std::string_view::npos ? path : path.substr(slash + 1));
  if (slash != std::string_view::npos) file->parent = folder_for(path.substr(0, slash));
  file->content = std::move(content);
  file->size = size;
  file->modification_date = modified;
  items_.push_back(file);
  return file;
}

std::shared_ptr<SimCameraFile> SimMediaBuilder::add_file(std::string_view path, std::string bytes,
                                                         std::optional<double> modified) {
  // The size must be taken before the bytes are moved away.
  auto size = static_cast<std::int64_t>(bytes.size());
  return add_file(path, SimContent(std::move(bytes)), size, modified);
}

void SimMediaBuilder::add_item(CameraItemPtr item) { items_.push_back(std::move(item)); }

}  // namespace qv
