#pragma once
// A device that the device browser reports, and the camera device with media files and downloads.
#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "helper/device/camera_item.h"
#include "helper/device/delegates.h"
#include "helper/device/download_request.h"

namespace qv {

// The transport type of a device plugged in by USB.
inline constexpr const char* kUsbTransport = "ICTransportTypeUSB";

// What a device tells about itself; a missing value is one the device does not give.
struct DeviceFacts {
  std::optional<std::string> persistent_id;
  std::optional<std::string> uuid;
  std::optional<std::string> name;
  int usb_vendor_id = 0;
  int usb_product_id = 0;
  std::optional<std::string> serial_number;
  std::optional<std::string> product_kind;
  std::optional<std::string> transport_type;
};

class Device {
 public:
  virtual ~Device() = default;
  virtual const DeviceFacts& facts() const = 0;
  virtual std::shared_ptr<CameraDevice> as_camera() { return nullptr; }
  virtual void set_delegate(std::weak_ptr<CameraDeviceDelegate> delegate) = 0;
  // Both answer later through the delegate, if at all; failures are not reported.
  virtual void request_open_session() = 0;
  virtual void request_close_session() = 0;
};

class CameraDevice : public Device {
 public:
  // The media items in the device's order; none when the device gives no list.
  virtual std::optional<std::vector<CameraItemPtr>> media_files() const = 0;
  // Starts copying the file; progress and the outcome reach the download delegate.
  virtual void request_download(const CameraFilePtr& file, const DownloadOptions& options,
                                std::weak_ptr<DownloadDelegate> delegate) = 0;
};

}  // namespace qv
