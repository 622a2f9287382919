#pragma once
// The media of a simulated camera: files whose bytes come from memory or from a file on disk,
// and a builder that files them into shared folders by path.
#include <filesystem>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "helper/device/camera_item.h"

namespace qv {

// The bytes of a simulated file: held in memory, or read from a file when it is downloaded.
using SimContent = std::variant<std::string, std::filesystem::path>;

class SimCameraFile final : public CameraFile {
 public:
  SimContent content;
};

class SimMediaBuilder {
 public:
  // Adds a file at a "/"-separated path; the folders on the way are made once and shared.
  std::shared_ptr<SimCameraFile> add_file(std::string_view path, SimContent content,
                                          std::int64_t size, std::optional<double> modified);
  // Adds a file whose size is that of its bytes in memory.
  std::shared_ptr<SimCameraFile> add_file(std::string_view path, std::string bytes,
                                          std::optional<double> modified = std::nullopt);
  // Adds any item as it is (a folder listed among the media, say).
  void add_item(CameraItemPtr item);
  const std::vector<CameraItemPtr>& items() const { return items_; }

 private:
  std::shared_ptr<const CameraItem> folder_for(std::string_view folder_path);

  std::vector<CameraItemPtr> items_;
  std::map<std::string, std::shared_ptr<const CameraItem>, std::less<>> folders_;
};

}  // namespace qv
