// The strict JSON reader that every record file and every page message goes through.
#include <cmath>
#include <set>
#include <string>
#include <variant>

#include "common/json_record.h"
#include "fuzz_check.h"

namespace {

using qv::ojson;

// Checks that no object anywhere in the value holds a key twice; true when every number is finite.
bool check_keys_and_finite(const ojson& value) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  bool finite = true;
  if (value.is_object()) {
    std::set<std::string> seen;
    for (const auto& [key, member] : value.items()) {
      QV_FUZZ_CHECK(seen.insert(key).second, "no object keeps a repeated key");
      finite = check_keys_and_finite(member) && finite;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) finite = check_keys_and_finite(element) && finite;
  }
  return finite;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const auto parsed = qv::parse_json_strict(text);
  const auto* value = std::get_if<ojson>(&parsed);
  if (value == nullptr) {
    QV_FUZZ_CHECK(!std::get<std::string>(parsed).empty(), "a refusal says why");
    return 0;
  }
  // A NUL can stand neither in JSON white space nor, unescaped, in a string.
  QV_FUZZ_CHECK(text.find('\0') == std::string_view::npos, "text holding a NUL byte is refused");
  QV_FUZZ_CHECK(!text.starts_with("\xEF\xBB\xBF"), "a byte-order mark is refused");
  // A number too large for a double is the one thing that cannot survive the trip back.
  if (!check_keys_and_finite(*value)) return 0;
  const auto again = qv::parse_json_strict(value->dump());
  QV_FUZZ_CHECK(std::holds_alternative<ojson>(again), "what the reader took, written out, reads again");
  QV_FUZZ_CHECK(std::get<ojson>(again) == *value, "and reads as the same value");
  return 0;
}
