/*
 * Lower-cases text for comparing and builds wider keys for names that may clash. Pure ASCII takes
 * a short path; other text is made valid UTF-8 before the Unicode functions see it.
 */
#include "common/fold_case.h"

#include "common/text.h"

#include <unicode/normalizer2.h>
#include <unicode/bytestream.h>

namespace qv {
namespace {

bool is_ascii(std::string_view text) {
  for (unsigned char c : text)
    if (c >= 0x80) return false;
  return true;
}

char ascii_lower(char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c + 32) : c; }

}  // namespace

std::string lower_text(std::string_view utf8) {
  if (!is_ascii(utf8)) return lower_unicode(is_valid_utf8(utf8) ? std::string(utf8) : utf8_lossy(utf8));
  std::string out(utf8);
  for (char& c : out) c = ascii_lower(c);
  return out;
}

std::string lower_path_text(const std::filesystem::path& path) {
  return lower_text(path.native());
}

namespace {

std::string nfkc_casefold(const std::string& utf8) {
  UErrorCode status = U_ZERO_ERROR;
  const icu::Normalizer2* fold = icu::Normalizer2::getNFKCCasefoldInstance(status);
  // When ICU cannot supply its folding, the key falls back to plain lower-casing, so callers still
  // get one.
  if (U_FAILURE(status)) return lower_unicode(utf8);
  std::string out;
  icu::StringByteSink<std::string> sink(&out, static_cast<int32_t>(utf8.size()));
  fold->normalizeUTF8(0, icu::StringPiece(utf8.data(), static_cast<int32_t>(utf8.size())), sink, nullptr,
                      status);
  if (U_FAILURE(status)) return lower_unicode(utf8);
  return out;
}

}  // namespace

std::string same_name_key(std::string_view utf8) {
  // Folding ASCII changes only A to Z, so this shortcut gives the key that the longer way would.
  if (is_ascii(utf8)) return lower_text(utf8);
  const std::string folded = nfkc_casefold(utf8_lossy(utf8));
  // The first folding keeps "ı", upper-casing makes it "I", and the second folding turns that into
  // "i".
  return nfkc_casefold(upper_unicode(folded));
}

std::string same_path_key(const std::filesystem::path& path) { return same_name_key(std::string_view(path.native())); }

}  // namespace qv
