/*
 * Turns the JSON text of a device description into device facts and a ready delay, or into a
 * readable reason for refusing it. The helpers throw on a value of the wrong kind, and the parser
 * turns each such exception into the returned text. Keys it does not know are ignored.
 */
#include "helper/sim/sim_device_description.h"

#include <chrono>

#include <nlohmann/json.hpp>

namespace qv {

namespace {

using nlohmann::json;

// A text key: absent or null gives none.
std::optional<std::string> optional_text(const json& object, const char* key) {
  auto found = object.find(key);
  if (found == object.end() || found->is_null()) return std::nullopt;
  if (!found->is_string()) throw std::invalid_argument(std::string("\"") + key + "\" must be text");
  return found->get<std::string>();
}

// An absent key gives 0, but a null one is refused, as is 5.0, which the JSON library holds as a
// floating-point number. Both bounds are allowed.
std::int64_t whole_number(const json& object, const char* key, std::int64_t low, std::int64_t high) {
  auto found = object.find(key);
  if (found == object.end()) return 0;
  if (!found->is_number_integer() || found->get<std::int64_t>() < low || found->get<std::int64_t>() > high) {
    throw std::invalid_argument(std::string("\"") + key + "\" must be a whole number from " +
                                std::to_string(low) + " to " + std::to_string(high));
  }
  return found->get<std::int64_t>();
}

}  // namespace

std::variant<SimDeviceDescription, std::string> parse_sim_device_description(std::string_view json_text) {
  try {
    json object = json::parse(json_text);
    if (!object.is_object()) return std::string("the description must be a JSON object");
    SimDeviceDescription description;
    DeviceFacts& facts = description.facts;
    facts.persistent_id = optional_text(object, "persistent_id");
    facts.uuid = optional_text(object, "uuid");
    facts.name = optional_text(object, "name");
    facts.serial_number = optional_text(object, "serial");
    facts.product_kind = optional_text(object, "product");
    facts.usb_vendor_id = static_cast<int>(whole_number(object, "vendor_id", 0, 0xFFFF));
    facts.usb_product_id = static_cast<int>(whole_number(object, "product_id", 0, 0xFFFF));
    // Absent and null differ here: with no key the device counts as USB, while an explicit null
    // leaves the transport unset. The text "usb" becomes kUsbTransport and other text is kept as
    // written.
    if (!object.contains("transport")) {
      facts.transport_type = kUsbTransport;
    } else {
      std::optional<std::string> transport = optional_text(object, "transport");
      facts.transport_type = transport == "usb" ? std::optional<std::string>(kUsbTransport) : transport;
    }
    description.ready_delay =
        std::chrono::milliseconds(whole_number(object, "ready_after_ms", 0, 3'600'000));
    return description;
  } catch (const std::exception& error) {
    // Covers malformed JSON as well as the helpers' own refusals.
    return std::string(error.what());
  }
}

}  // namespace qv
