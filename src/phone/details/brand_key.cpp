/*
 * Finds a phone's maker by searching its joined, lower-cased texts for known words.
 */
#include "phone/details/brand_key.h"

#include <string_view>
#include <utility>

#include "common/text.h"

namespace qv {

namespace {

// In order: the first word found anywhere in the phone's words gives its maker.
constexpr std::pair<std::string_view, std::string_view> kMakerWords[] = {
    {"apple", "apple"},     {"iphone", "apple"},      {"samsung", "samsung"}, {"galaxy", "samsung"},
    {"sm-", "samsung"},     {"pixel", "google"},      {"google", "google"},   {"motorola", "motorola"},
    {"moto ", "motorola"},  {"oneplus", "oneplus"},   {"xiaomi", "xiaomi"},   {"redmi", "xiaomi"},
    {"oppo", "oppo"},       {"vivo", "vivo"},         {"lg", "lg"},           {"sony", "sony"},
    {"huawei", "huawei"},   {"nokia", "nokia"},
};

}  // namespace

std::string brand_key(const ConnectedPhone& phone) {
  // The joining spaces keep the fields apart, and also let a brand of just "Moto" match the
  // table's "moto ".
  const std::string words = lower_unicode(phone.brand + " " + phone.name + " " + phone.label);
  // Table order decides, not position in the text: words holding both "google" and "samsung" give
  // "samsung".
  for (const auto& [word, key] : kMakerWords)
    if (words.find(word) != std::string::npos) return std::string(key);
  return phone.kind == "iphone" ? "apple" : "android";
}

}  // namespace qv
