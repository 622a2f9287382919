// The tie between an offered update and its signature. Input: the signed trusted comment, the
// version the manifest offers and the archive's address, one per line. An offer is taken only
// when the comment names exactly its version and archive, and never on a signature the build's key
// did not make.
#include <string>
#include <vector>

#include "fakes/updates/minisign_signer.h"
#include "fuzz_check.h"
#include "updates/signed_offer.h"

namespace {

using namespace qv;

// The values the tab-separated comment gives fields of this name, read apart from the program.
std::vector<std::string_view> field_values(std::string_view comment, std::string_view name) {
  std::vector<std::string_view> values;
  for (;;) {
    const auto tab = comment.find('\t');
    const std::string_view field = comment.substr(0, tab);
    const auto colon = field.find(':');
    if (field.substr(0, colon) == name) values.push_back(colon == std::string_view::npos ? "" : field.substr(colon + 1));
    if (tab == std::string_view::npos) return values;
    comment.remove_prefix(tab + 1);
  }
}

bool names_exactly(std::string_view comment, std::string_view name, std::string_view value) {
  const auto values = field_values(comment, name);
  return values.size() == 1 && values[0] == value;
}

// An offer is taken only when the signed comment names its version and its archive, once each.
void check_taken_only_as_signed(const UpdateOffer& offer, std::string_view comment, std::string_view public_key) {
  const auto refusal = check_signed_offer(offer, public_key);
  if (refusal) {
    QV_FUZZ_CHECK(!refusal->empty(), "a refusal says why");
    return;
  }
  QV_FUZZ_CHECK(names_exactly(comment, "version", offer.version), "an offer taken is of the one version signed");
  const std::string archive = archive_name_of(offer.url);
  QV_FUZZ_CHECK(!archive.empty() && names_exactly(comment, "file", archive), "and of the one archive signed");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const test::MinisignSigner signer;
  static const std::string public_key = signer.public_key_file();
  const auto [comment, rest] = fuzz::split_once(fuzz::as_text(data, size), '\n');
  const auto [version, url] = fuzz::split_once(rest, '\n');
  const std::string archive = archive_name_of(url);

  UpdateOffer offer{std::string(version), std::string(url), signer.sign("archive", true, comment), ""};
  check_taken_only_as_signed(offer, comment, public_key);
  // And under a version one digit longer, which a look at the version's beginning alone would take.
  offer.version += "0";
  check_taken_only_as_signed(offer, comment, public_key);

  // Made-up signature text is never taken.
  offer.signature = std::string(fuzz::as_text(data, size));
  QV_FUZZ_CHECK(check_signed_offer(offer, public_key).has_value(), "a made-up signature is never taken");

  // A comment signed as the README says, naming the offered version and archive, is taken.
  const auto fits_a_field = [](std::string_view text) { return text.find_first_of("\t\r\n") == std::string_view::npos; };
  if (!archive.empty() && fits_a_field(version) && fits_a_field(archive)) {
    offer.version = std::string(version);
    offer.signature = signer.sign("archive", true, "timestamp:1765872000\tfile:" + archive + "\tversion:" + offer.version);
    const auto refusal = check_signed_offer(offer, public_key);
    QV_FUZZ_CHECK(!refusal.has_value(), "a signature naming the offer's version and archive is taken");
  }
  return 0;
}
