#include "phone/details/phone_text.h"

#include <unicode/utf8.h>

#include "common/text.h"

namespace qv {

namespace {

constexpr std::string_view kReplacement = "\xEF\xBF\xBD";
constexpr std::string_view kEllipsis = "\xE2\x80\xA6";

bool is_control(UChar32 c) {
  return c < 0x20 || (c >= 0x7F && c <= 0x9F) || c == 0x2028 || c == 0x2029;
}

}  // namespace

std::string phone_text(std::string_view raw) {
  // Only the start is shown: more than 4 bytes a character is never needed to fill the limit and
  // see that there is more.
  const std::size_t kept_bytes = kPhoneTextMaxChars * 4 + 4;
  const std::string clean = utf8_lossy(raw.substr(0, kept_bytes));
  const auto* s = reinterpret_cast<const uint8_t*>(clean.data());
  const auto length = static_cast<int32_t>(clean.size());
  std::string out;
  std::size_t chars = 0;
  for (int32_t at = 0; at < length;) {
    if (chars == kPhoneTextMaxChars) {
      out += kEllipsis;
      return out;
    }
    const int32_t start = at;
    UChar32 c = 0;
    U8_NEXT(s, at, length, c);
    if (c < 0 || is_control(c)) out += kReplacement;
    else out.append(clean, static_cast<std::size_t>(start), static_cast<std::size_t>(at - start));
    ++chars;
  }
  return out;
}

}  // namespace qv
