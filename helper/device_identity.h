#pragma once
// How the helper names a device and tells an iPhone from an Android phone.
#include <string>

#include "helper/device/camera_device.h"

namespace qv {

// The persistent id, else the UUID, else the name, else "phone"; always valid UTF-8.
std::string helper_id_of(const DeviceFacts& facts);
// "iphone" for Apple's vendor id or a product kind naming an iPhone or iPad, else "android".
std::string device_kind_of(const DeviceFacts& facts);

}  // namespace qv
