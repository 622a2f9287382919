/*
 * Makes Ed25519 keys and signatures with libsodium and wraps them in minisign's text formats. The
 * constructor draws a fresh key pair and a random key id, which goes into both the public key and
 * the signatures so that a reader can match them. Each binary record is joined as raw bytes first
 * and turned into Base64 as a whole.
 */
#include "fakes/updates/minisign_signer.h"

#include <sodium.h>

#include <stdexcept>

namespace qv::test {

std::string encode_base64(std::string_view bytes) {
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  // The length macro counts a terminating NUL: 3 bytes need 4 characters, so it gives 5 and the
  // resize below leaves 4.
  std::string out(sodium_base64_ENCODED_LEN(bytes.size(), sodium_base64_VARIANT_ORIGINAL), '\0');
  sodium_bin2base64(out.data(), out.size(), reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size(),
                    sodium_base64_VARIANT_ORIGINAL);
  out.resize(out.size() - 1);  // the terminating NUL
  return out;
}

MinisignSigner::MinisignSigner() {
  // libsodium returns 1 when it was already started, so only a negative result is a failure.
  if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  crypto_sign_keypair(public_key_, secret_key_);
  randombytes_buf(key_id_, sizeof key_id_);
}

MinisignSigner::~MinisignSigner() { sodium_memzero(secret_key_, sizeof secret_key_); }

std::string MinisignSigner::public_key_file() const {
  // The record is 2 + 8 + 32 = 42 bytes, which makes 56 Base64 characters.
  std::string record = "Ed";
  record.append(reinterpret_cast<const char*>(key_id_), sizeof key_id_);
  record.append(reinterpret_cast<const char*>(public_key_), sizeof public_key_);
  return "untrusted comment: minisign public key of a test\n" + encode_base64(record) + "\n";
}

// Encodes the whole file, comment line included, so the key inside ends up in Base64 twice.
std::string MinisignSigner::public_key_setting() const { return encode_base64(public_key_file()); }

std::string MinisignSigner::sign(std::string_view data, bool prehashed, std::string_view trusted_comment) const {
  std::string message(data);
  if (prehashed) {
    unsigned char hash[crypto_generichash_BYTES_MAX];
    crypto_generichash(hash, sizeof hash, reinterpret_cast<const unsigned char*>(data.data()), data.size(), nullptr, 0);
    message.assign(reinterpret_cast<const char*>(hash), sizeof hash);
  }
  unsigned char signature[crypto_sign_BYTES];
  crypto_sign_detached(signature, nullptr, reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                       secret_key_);
  // The two letters tell a verifier whether the data itself or its 64-byte hash was signed; they
  // must agree with the branch above.
  std::string record = prehashed ? "ED" : "Ed";
  record.append(reinterpret_cast<const char*>(key_id_), sizeof key_id_);
  record.append(reinterpret_cast<const char*>(signature), sizeof signature);

  // The second signature covers the first one followed by the trusted comment, so changing that
  // comment breaks it. The signature goes in raw, not as Base64.
  std::string global(reinterpret_cast<const char*>(signature), sizeof signature);
  global += trusted_comment;
  unsigned char global_signature[crypto_sign_BYTES];
  crypto_sign_detached(global_signature, nullptr, reinterpret_cast<const unsigned char*>(global.data()), global.size(),
                       secret_key_);
  return "untrusted comment: signature from a test key\n" + encode_base64(record) + "\ntrusted comment: " +
         std::string(trusted_comment) + "\n" +
         encode_base64(std::string_view(reinterpret_cast<const char*>(global_signature), sizeof global_signature)) +
         "\n";
}

}  // namespace qv::test
