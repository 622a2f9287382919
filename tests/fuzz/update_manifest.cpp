// The update manifest, and the Base64 text that carries the archive's signature in it.
#include <string>
#include <variant>

#include "fakes/updates/minisign_signer.h"
#include "fuzz_check.h"
#include "updates/minisign_verify.h"
#include "updates/update_manifest.h"
#include "updates/version_order.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  const std::string_view text = fuzz::as_text(data, size);

  // Base64 is read strictly: only the one canonical text of some bytes is taken.
  if (const auto decoded = decode_base64(text)) {
    QV_FUZZ_CHECK(test::encode_base64(*decoded) == text, "only canonical Base64 decodes");
  }

  const auto parsed = parse_update_manifest(text);
  if (const auto* offer = std::get_if<UpdateOffer>(&parsed)) {
    QV_FUZZ_CHECK(parse_semantic_version(offer->version).has_value(), "an offer's version is a version");
    QV_FUZZ_CHECK(!offer->url.empty(), "an offer names where its archive is");
  } else {
    QV_FUZZ_CHECK(!std::get<std::string>(parsed).empty(), "a refusal says why");
  }
  return 0;
}
