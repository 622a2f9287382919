#pragma once
// Finds the devices plugged in and reports them to its delegate on the main run loop.
#include <cstdint>
#include <memory>

#include "helper/device/delegates.h"

namespace qv {

// Device-type mask bits: cameras, and devices attached to this computer.
inline constexpr std::uint32_t kDeviceTypeCamera = 0x001;
inline constexpr std::uint32_t kDeviceLocationLocal = 0x100;

class DeviceBrowser {
 public:
  virtual ~DeviceBrowser() = default;
  virtual void set_delegate(std::weak_ptr<DeviceBrowserDelegate> delegate) = 0;
  virtual void set_device_type_mask(std::uint32_t mask) = 0;
  virtual void start() = 0;
};

}  // namespace qv
