// The signature check of an update archive: a genuine signature verifies whatever the bytes are,
// and nothing a peer can make up or change verifies against the build's key.
#include <string>

#include "fakes/updates/minisign_signer.h"
#include "fuzz_check.h"
#include "updates/minisign_verify.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace qv;
  static const test::MinisignSigner signer;
  static const std::string public_key = signer.public_key_file();
  const std::string_view input = fuzz::as_text(data, size);

  const std::string genuine = signer.sign(input);
  QV_FUZZ_CHECK(!verify_minisign(input, genuine, public_key).has_value(), "a genuine signature verifies");

  // The input as a signature file of fixed bytes.
  QV_FUZZ_CHECK(verify_minisign("archive", input, public_key).has_value(), "a made-up signature never verifies");

  // The trusted comment is signed: any change to it is refused.
  // Its own line, not the end of the first line's "untrusted comment: ", which is not signed.
  const std::string marker = "\ntrusted comment: ";
  const auto comment = genuine.find(marker);
  QV_FUZZ_CHECK(comment != std::string::npos, "the signer writes a trusted comment");
  if (size >= 2 && data[1] != '\n' && data[1] != '\r') {
    std::string changed = genuine;
    const std::size_t at = comment + marker.size() + data[0] % 40;
    if (changed[at] != '\n' && changed[at] != static_cast<char>(data[1])) {
      changed[at] = static_cast<char>(data[1]);
      QV_FUZZ_CHECK(verify_minisign(input, changed, public_key).has_value(), "a changed trusted comment is refused");
    }
  }
  return 0;
}
