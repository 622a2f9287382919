/*
 * Turns the manifest's JSON text into an offer. The first step that fails ends the parse with its
 * own sentence, so an offer that comes out has a version that parses and a decoded signature,
 * while its url and notes are passed on unchecked beyond being text.
 */
#include "updates/update_manifest.h"

#include "common/json_record.h"
#include "updates/minisign_verify.h"
#include "updates/version_order.h"

namespace qv {

namespace {

// Nothing means a fault, also for an optional key whose value is no string: "notes": 5 refuses the
// manifest, while absent notes become "".
std::optional<std::string> text_field(const ojson& manifest, const char* key, bool required) {
  const auto found = manifest.find(key);
  if (found == manifest.end()) return required ? std::nullopt : std::optional<std::string>("");
  if (!found->is_string()) return std::nullopt;
  return found->get<std::string>();
}

}  // namespace

std::variant<UpdateOffer, std::string> parse_update_manifest(std::string_view text) {
  auto parsed = parse_json_strict(text);
  if (auto* problem = std::get_if<std::string>(&parsed)) return "The update manifest is not valid JSON (" + *problem + ").";
  const ojson& manifest = std::get<ojson>(parsed);
  if (!manifest.is_object()) return std::string("The update manifest is not a JSON object.");

  const auto version = text_field(manifest, "version", true);
  const auto url = text_field(manifest, "url", true);
  const auto signature = text_field(manifest, "signature", true);
  const auto notes = text_field(manifest, "notes", false);
  if (!version || !url || !signature || !notes)
    return std::string("The update manifest lacks a text \"version\", \"url\" or \"signature\".");
  // Updater::check dereferences its own parse of this version untested, so one that does not parse
  // must not get past here.
  if (!parse_semantic_version(*version)) return "The update manifest's version " + *version + " is not valid.";
  const auto signature_file = decode_base64(*signature);
  if (!signature_file) return std::string("The update manifest's signature is not Base64 text.");
  return UpdateOffer{*version, *url, *signature_file, *notes};
}

}  // namespace qv
