#pragma once
// What an iPhone's ProductType ("iPhone15,4") tells: the model's name and its plug.
#include <string>
#include <string_view>

namespace qv {

// The model's name from the table of known iPhones; any other iPad type gives "iPad", any other
// type itself; empty gives empty.
std::string iphone_model_name(std::string_view product_type);

struct IphonePlug {
  std::string connector;  // "Lightning", "USB-C", or empty when not known
  bool fast_usb = false;  // the USB-C port runs at USB 3 speed
};

// From the numbers of an "iPhone{major},{minor}" type; USB-C from the iPhone 15 (15,4) on.
IphonePlug iphone_plug(std::string_view product_type);

}  // namespace qv
