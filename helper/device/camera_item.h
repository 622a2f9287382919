#pragma once
// The items on a camera device: folders and files, each knowing the folder above it.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

namespace qv {

class CameraFile;

class CameraItem {
 public:
  virtual ~CameraItem() = default;
  virtual const CameraFile* as_file() const { return nullptr; }

  std::optional<std::string> name;
  std::shared_ptr<const CameraItem> parent;  // the folder above; none at the top of the device
};

class CameraFolder : public CameraItem {};

class CameraFile : public CameraItem {
 public:
  const CameraFile* as_file() const override { return this; }

  std::int64_t size = 0;
  // Seconds since 1970-01-01 00:00 UTC, with their fraction.
  std::optional<double> modification_date;
  std::optional<double> creation_date;
};

using CameraItemPtr = std::shared_ptr<const CameraItem>;
using CameraFilePtr = std::shared_ptr<const CameraFile>;

}  // namespace qv
