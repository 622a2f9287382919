#pragma once
// A minisign key pair made for one test (never stored), and signatures made with it.
#include <string>
#include <string_view>

namespace qv::test {

class MinisignSigner {
 public:
  MinisignSigner();
  ~MinisignSigner();

  // The two-line public-key file, and its Base64 as the build's public key setting holds it.
  std::string public_key_file() const;
  std::string public_key_setting() const;

  // The four-line signature file; prehashed gives the "ED" form (BLAKE2b-512 of the data is signed).
  std::string sign(std::string_view data, bool prehashed = true,
                   std::string_view trusted_comment = "timestamp:1765872000\tfile:update.tar") const;

 private:
  unsigned char key_id_[8];
  unsigned char public_key_[32];
  unsigned char secret_key_[64];
};

std::string encode_base64(std::string_view bytes);

}  // namespace qv::test
