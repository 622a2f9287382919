// The strict JSON reader that every record file and every page message goes through.
#include <cmath>
#include <set>
#include <string>
#include <variant>
#include <vector>

#include "common/json_record.h"
#include "fuzz_check.h"

namespace {

using qv::ojson;

// Checks that no object anywhere in the value holds a key twice and that nothing is nested deeper
// than the reader allows; true when every number is finite.
bool check_keys_depth_and_finite(const ojson& value, int depth = 0) {
  if (value.is_number_float()) return std::isfinite(value.get<double>());
  if (value.is_structured()) QV_FUZZ_CHECK(depth < qv::kMaxJsonDepth, "no value is nested deeper than the limit");
  bool finite = true;
  if (value.is_object()) {
    std::set<std::string> seen;
    for (const auto& [key, member] : value.items()) {
      QV_FUZZ_CHECK(seen.insert(key).second, "no object keeps a repeated key");
      finite = check_keys_depth_and_finite(member, depth + 1) && finite;
    }
  } else if (value.is_array()) {
    for (const auto& element : value) finite = check_keys_depth_and_finite(element, depth + 1) && finite;
  }
  return finite;
}

// A second, independent look at the text: whether any object in it names a key twice (the
// value read cannot tell, as the later member may have replaced the earlier).
struct RepeatedKeyInText : nlohmann::json_sax<ojson> {
  std::vector<std::set<std::string>> open_objects;
  bool repeated = false;

  bool null() override { return true; }
  bool boolean(bool) override { return true; }
  bool number_integer(number_integer_t) override { return true; }
  bool number_unsigned(number_unsigned_t) override { return true; }
  bool number_float(number_float_t, const string_t&) override { return true; }
  bool string(string_t&) override { return true; }
  bool binary(binary_t&) override { return true; }
  bool start_object(std::size_t) override {
    open_objects.emplace_back();
    return true;
  }
  bool key(string_t& name) override {
    if (!open_objects.back().insert(name).second) repeated = true;
    return true;
  }
  bool end_object() override {
    open_objects.pop_back();
    return true;
  }
  bool start_array(std::size_t) override { return true; }
  bool end_array() override { return true; }
  bool parse_error(std::size_t, const std::string&, const nlohmann::detail::exception&) override { return false; }
};

bool text_repeats_a_key(std::string_view text) {
  RepeatedKeyInText finder;
  ojson::sax_parse(text.begin(), text.end(), &finder, nlohmann::detail::input_format_t::json, false);
  return finder.repeated;
}

// The reading that keeps the rest of an object when one of its members has a problem.
void check_member_reading(std::string_view text, const std::variant<ojson, std::string>& whole) {
  const qv::StrictJson read = qv::read_json_strict(text);
  if (read.problem.empty()) {
    QV_FUZZ_CHECK(std::holds_alternative<ojson>(whole) && std::get<ojson>(whole) == read.value,
                  "both readings take the same text the same way");
    return;
  }
  QV_FUZZ_CHECK(!std::holds_alternative<ojson>(whole), "a text with a problem is refused whole");
  if (read.problem_member.empty()) return;
  QV_FUZZ_CHECK(read.value.is_object() && read.value.contains(read.problem_member) &&
                    read.value[read.problem_member].is_null(),
                "the member with the problem is left null, the rest kept");
  check_keys_depth_and_finite(read.value);
}

// The page's text goes through this first: lone surrogates escaped in it become U+FFFD.
void check_lone_surrogates_replaced(std::string_view text, bool text_reads) {
  const std::string replaced = qv::with_lone_surrogates_replaced(text);
  QV_FUZZ_CHECK(replaced.size() == text.size(), "replacing keeps the length");
  QV_FUZZ_CHECK(qv::with_lone_surrogates_replaced(replaced) == replaced, "replacing again changes nothing");
  // A text that reads holds no escaped lone surrogate, so nothing in it is replaced.
  if (text_reads) QV_FUZZ_CHECK(replaced == text, "a text that reads is left as it is");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = qv::fuzz::as_text(data, size);
  const auto parsed = qv::parse_json_strict(text);
  check_lone_surrogates_replaced(text, std::holds_alternative<ojson>(parsed));
  check_member_reading(text, parsed);
  const auto* value = std::get_if<ojson>(&parsed);
  if (value == nullptr) {
    QV_FUZZ_CHECK(!std::get<std::string>(parsed).empty(), "a refusal says why");
    return 0;
  }
  // A NUL can stand neither in JSON white space nor, unescaped, in a string.
  QV_FUZZ_CHECK(text.find('\0') == std::string_view::npos, "text holding a NUL byte is refused");
  QV_FUZZ_CHECK(!text.starts_with("\xEF\xBB\xBF"), "a byte-order mark is refused");
  QV_FUZZ_CHECK(!text_repeats_a_key(text), "a text naming a key twice in one object is refused");
  // A number too large for a double is the one thing that cannot survive the trip back.
  if (!check_keys_depth_and_finite(*value)) return 0;
  const auto again = qv::parse_json_strict(value->dump());
  QV_FUZZ_CHECK(std::holds_alternative<ojson>(again), "what the reader took, written out, reads again");
  QV_FUZZ_CHECK(std::get<ojson>(again) == *value, "and reads as the same value");
  return 0;
}
