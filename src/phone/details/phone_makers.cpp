/*
 * Looks up a phone's maker by USB vendor id and a Galaxy's selling name by its model code. Both
 * are plain searches through small fixed tables, and each has its own way to say that nothing was
 * found: an empty text for the maker, no value for the model.
 */
#include "phone/details/phone_makers.h"

#include <array>
#include <utility>

#include "common/text.h"

namespace qv {
namespace {

constexpr std::array<std::pair<uint16_t, const char*>, 12> kVendors{{
    {0x04E8, "Samsung"},
    {0x05AC, "Apple"},
    {0x0FCE, "Sony"},
    {0x1004, "LG"},
    {0x12D1, "Huawei"},
    {0x18D1, "Google"},
    {0x22B8, "Motorola"},
    {0x22D9, "OPPO"},
    {0x2717, "Xiaomi"},
    {0x2A70, "OnePlus"},
    {0x2D95, "vivo"},
    {0x2E04, "Nokia"},
}};

// By the four characters after "SM-".
constexpr std::array<std::pair<std::string_view, const char*>, 19> kGalaxyModels{{
    {"S931", "Galaxy S25"},       {"S936", "Galaxy S25+"},    {"S938", "Galaxy S25 Ultra"},
    {"S937", "Galaxy S25 Edge"},  {"S921", "Galaxy S24"},     {"S926", "Galaxy S24+"},
    {"S928", "Galaxy S24 Ultra"}, {"S721", "Galaxy S24 FE"},  {"S911", "Galaxy S23"},
    {"S916", "Galaxy S23+"},      {"S918", "Galaxy S23 Ultra"}, {"S711", "Galaxy S23 FE"},
    {"S901", "Galaxy S22"},       {"S906", "Galaxy S22+"},    {"S908", "Galaxy S22 Ultra"},
    {"F946", "Galaxy Z Fold5"},   {"F956", "Galaxy Z Fold6"}, {"F731", "Galaxy Z Flip5"},
    {"F741", "Galaxy Z Flip6"},
}};

}  // namespace

std::string vendor_name(uint16_t vid, std::string_view kind) {
  // The vendor id is tried first, so the kind matters only for an id outside the table.
  for (const auto& [id, maker] : kVendors)
    if (id == vid) return maker;
  return kind == "iphone" ? "Apple" : "";
}

std::optional<std::string> galaxy_model_name(std::string_view device_name) {
  const std::string upper = upper_unicode(device_name);
  // Seven bytes are "SM-" and the four of the code, so the substr below is always in range and
  // full length.
  if (upper.size() < 7 || upper.compare(0, 3, "SM-") != 0) return std::nullopt;
  // What follows the code is ignored: "sm-s928b" is upper-cased to "SM-S928B", cut to "S928" and
  // found as "Galaxy S24 Ultra".
  const std::string_view code = std::string_view(upper).substr(3, 4);
  for (const auto& [model_code, name] : kGalaxyModels)
    if (model_code == code) return std::string(name);
  return std::nullopt;
}

}  // namespace qv
