#pragma once
// The callbacks a device layer delivers, always on the main run loop.
#include <cstdint>
#include <memory>
#include <vector>

#include "helper/device/camera_item.h"
#include "helper/device/download_request.h"

namespace qv {

class Device;
class CameraDevice;

class DeviceBrowserDelegate {
 public:
  virtual ~DeviceBrowserDelegate() = default;
  virtual void device_added(const std::shared_ptr<Device>& device) = 0;
  virtual void device_removed(const std::shared_ptr<Device>& device) = 0;
};

class CameraDeviceDelegate {
 public:
  virtual ~CameraDeviceDelegate() = default;
  // The session is open and the device's list of media files is complete.
  virtual void device_ready(const std::shared_ptr<CameraDevice>& device) = 0;
  virtual void access_restriction_enabled(const std::shared_ptr<CameraDevice>& device) = 0;
  virtual void access_restriction_removed(const std::shared_ptr<CameraDevice>& device) = 0;
  // Items the device no longer has: deleted, or replaced by a changed file.
  virtual void items_removed(const std::shared_ptr<CameraDevice>& device, const std::vector<CameraItemPtr>& items) = 0;
};

class DownloadDelegate {
 public:
  virtual ~DownloadDelegate() = default;
  // `received` is the running total of the file's bytes so far.
  virtual void download_progress(const CameraFile& file, std::uint64_t received,
                                 std::uint64_t expected) = 0;
  virtual void download_finished(const CameraFile& file, const DownloadResult& result) = 0;
};

}  // namespace qv
