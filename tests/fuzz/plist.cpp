// Property lists in both forms, as phones and the disk utility send them. A value read is never
// deeper than the readers allow, and written again (binary form, and XML form where it has one)
// it reads back as the same value.
#include <bit>
#include <cmath>
#include <string>

#include "common/text.h"
#include "fakes/iphone/binary_plist_writer.h"
#include "fuzz_check.h"
#include "iphone/plist_reader.h"
#include "iphone/plist_xml_writer.h"

namespace {

using namespace qv;

int depth_of(const PlistValue& value) {
  int deepest = 0;
  if (const auto* array = value.get_if<PlistArray>()) {
    for (const auto& element : *array) deepest = std::max(deepest, depth_of(element));
    return deepest + 1;
  }
  if (const auto* dict = value.get_if<PlistDict>()) {
    for (const auto& [key, member] : dict->entries()) deepest = std::max(deepest, depth_of(member));
    return deepest + 1;
  }
  return 0;
}

// True when every string and key is valid UTF-8: the binary form keeps text as ASCII or UTF-16.
bool all_text_valid(const PlistValue& value) {
  if (const auto* text = value.get_if<std::string>()) return is_valid_utf8(*text);
  if (const auto* array = value.get_if<PlistArray>())
    for (const auto& element : *array)
      if (!all_text_valid(element)) return false;
  if (const auto* dict = value.get_if<PlistDict>())
    for (const auto& [key, member] : dict->entries())
      if (!is_valid_utf8(key) || !all_text_valid(member)) return false;
  return true;
}

bool has_uid(const PlistValue& value) {
  if (value.is<PlistUid>()) return true;
  if (const auto* array = value.get_if<PlistArray>())
    for (const auto& element : *array)
      if (has_uid(element)) return true;
  if (const auto* dict = value.get_if<PlistDict>())
    for (const auto& [key, member] : dict->entries())
      if (has_uid(member)) return true;
  return false;
}

// Reals compared bit for bit, so that a NaN equals itself. Dates in whole seconds when asked:
// the XML form has no fractions of a second.
bool same(const PlistValue& a, const PlistValue& b, bool whole_seconds) {
  if (a.storage().index() != b.storage().index()) return false;
  if (const auto* x = a.get_if<double>()) return std::bit_cast<std::uint64_t>(*x) == std::bit_cast<std::uint64_t>(*b.get_if<double>());
  if (const auto* x = a.get_if<PlistDate>()) {
    // Whole seconds of Unix time, as the XML form writes them.
    constexpr double kUnixAt2001 = 978307200.0;
    const double left =
        whole_seconds ? std::floor(x->seconds_since_2001 + kUnixAt2001) - kUnixAt2001 : x->seconds_since_2001;
    return std::bit_cast<std::uint64_t>(left) == std::bit_cast<std::uint64_t>(b.get_if<PlistDate>()->seconds_since_2001);
  }
  if (const auto* x = a.get_if<PlistArray>()) {
    const auto& y = *b.get_if<PlistArray>();
    if (x->size() != y.size()) return false;
    for (std::size_t i = 0; i < x->size(); ++i)
      if (!same((*x)[i], y[i], whole_seconds)) return false;
    return true;
  }
  if (const auto* x = a.get_if<PlistDict>()) {
    const auto& left = x->entries();
    const auto& right = b.get_if<PlistDict>()->entries();
    if (left.size() != right.size()) return false;
    for (std::size_t i = 0; i < left.size(); ++i)
      if (left[i].first != right[i].first || !same(left[i].second, right[i].second, whole_seconds)) return false;
    return true;
  }
  return a == b;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const PlistReadResult read = read_plist(data, size);
  if (!read.value) {
    QV_FUZZ_CHECK(!read.error.empty(), "a refusal says why");
    return 0;
  }
  const PlistValue& value = *read.value;
  QV_FUZZ_CHECK(depth_of(value) <= kPlistMaxDepth, "no value is deeper than the readers allow");

  // Text that is not valid UTF-8 has no exact form to be written in; the XML writer refuses it.
  if (!all_text_valid(value)) return 0;
  const std::string binary = test::write_plist_binary(value);
  const PlistReadResult binary_again = read_plist_binary(reinterpret_cast<const std::uint8_t*>(binary.data()), binary.size());
  QV_FUZZ_CHECK(binary_again.value.has_value(), "the binary form of a value read reads again");
  QV_FUZZ_CHECK(same(value, *binary_again.value, false), "and reads as the same value");

  if (has_uid(value)) return 0;  // keyed-archive references have no XML form
  std::string why;
  const auto xml = write_plist_xml(value, &why);
  if (!xml) {
    QV_FUZZ_CHECK(!why.empty(), "a value the XML writer refuses is refused with a reason");
    return 0;
  }
  const PlistReadResult xml_again = read_plist_xml(reinterpret_cast<const std::uint8_t*>(xml->data()), xml->size());
  QV_FUZZ_CHECK(xml_again.value.has_value(), "the XML the writer makes reads again");
  QV_FUZZ_CHECK(same(value, *xml_again.value, true), "and reads as the same value");
  return 0;
}
