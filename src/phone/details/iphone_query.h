#pragma once
// One background look at an iPhone through the multiplexer: is it listed, does it trust this
// computer, and what are its model and system version. Each step has its own time limit.
#include <cstdint>
#include <functional>
#include <string>

#include "iphone/multiplexer_client.h"
#include "phone/details/timed_steps.h"

namespace qv {

// What one query learned; a query that learns nothing has empty texts and both flags false.
struct IphoneDetails {
  int64_t queried_at = 0;   // Unix seconds when the query ended
  std::string model_code;   // ProductType, such as "iPhone15,4"
  std::string model;        // its name from the table of models
  std::string os_version;   // ProductVersion
  bool reached = false;     // listed by the multiplexer as a USB device
  bool trusted = false;     // its pairing record could be read
};

// Asks the multiplexer at that address about the USB iPhone whose normalised serial is given.
// Blocks for at most the sum of the step limits; never fails, errors leave fields empty.
IphoneDetails query_iphone(const std::string& serial, const MuxAddress& address, const PhoneStepLimits& limits,
                           const std::function<int64_t()>& now);

}  // namespace qv
