#pragma once
// The description file of a simulated device ("device.json" in its folder).
#include <optional>
#include <string>
#include <string_view>
#include <variant>

#include "helper/clock.h"
#include "helper/device/camera_device.h"

namespace qv {

struct SimDeviceDescription {
  DeviceFacts facts;
  ClockSpan ready_delay{};  // from the session request to the device being ready
};

// The description, or the reason the text is not one.
std::variant<SimDeviceDescription, std::string> parse_sim_device_description(std::string_view json_text);

}  // namespace qv
