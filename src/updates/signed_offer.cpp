/*
 * Compares an offer's own fields with text that a signature covers. The signature check comes
 * first and yields the trusted comment, which is then split into named fields. The version and the
 * archive name cut from the offered address must equal the signed ones character for character,
 * and the first mismatch ends the check with its sentence.
 */
#include "updates/signed_offer.h"

#include <map>
#include <variant>

#include "updates/minisign_verify.h"

namespace qv {

namespace {

// "name:value" fields separated by tabs (a bare name, such as minisign's "hashed", has an empty
// value); nothing when a name comes twice, so no reader can take another one of two versions.
std::optional<std::map<std::string, std::string, std::less<>>> comment_fields(std::string_view comment) {
  std::map<std::string, std::string, std::less<>> fields;
  for (;;) {
    const size_t tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    // Only the first colon splits a field, so "file:a:b" has the name "file" and the value "a:b".
    const size_t colon = field.find(':');
    const std::string_view value = colon == std::string_view::npos ? "" : field.substr(colon + 1);
    if (!fields.emplace(std::string(field.substr(0, colon)), std::string(value)).second) return std::nullopt;
    if (tab == std::string_view::npos) return fields;
    comment.remove_prefix(tab + 1);
  }
}

}  // namespace

std::string archive_name_of(std::string_view url) {
  url = url.substr(0, url.find_first_of("?#"));
  const size_t scheme = url.find("://");
  if (scheme != std::string_view::npos) url.remove_prefix(scheme + 3);
  const size_t path = url.find('/');
  if (path == std::string_view::npos) return "";
  return std::string(url.substr(url.rfind('/') + 1));
}

std::optional<std::string> check_signed_offer(const UpdateOffer& offer, std::string_view public_key_file) {
  const auto comment = verified_trusted_comment(offer.signature, public_key_file);
  if (const auto* problem = std::get_if<std::string>(&comment)) return *problem;
  const auto fields = comment_fields(std::get<TrustedComment>(comment).text);
  if (!fields) return "The update's signed comment gives a value twice.";

  const auto version = fields->find("version");
  if (version == fields->end()) return "The update's signature names no version.";
  // Versions are compared as text, so "1.2" and "1.2.0" count as different.
  if (version->second != offer.version)
    return "The update's signature is for version " + version->second + ", not " + offer.version + ".";

  const std::string archive = archive_name_of(offer.url);
  const auto file = fields->find("file");
  if (archive.empty()) return "The update's address names no archive file.";
  if (file == fields->end() || file->second != archive)
    return "The update's signature is for another archive than " + archive + ".";
  return std::nullopt;
}

}  // namespace qv
