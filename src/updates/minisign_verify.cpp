/*
 * Splits the key and signature files into lines, decodes their Base64 records and checks two
 * Ed25519 signatures: first the one over the trusted comment, then the one over the data.
 * verify_minisign and verified_trusted_comment share the first check, so a wrong key or an altered
 * comment is reported before any data is hashed. Bad input comes back as a sentence; a libsodium
 * that cannot start throws.
 */
#include "updates/minisign_verify.h"

#include <algorithm>
#include <array>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sodium.h>

namespace qv {

namespace {

// Both records start with two algorithm letters and this id; the key or the signature fills the
// rest.
constexpr size_t key_id_bytes = 8;
constexpr size_t public_key_record_bytes = 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr size_t signature_record_bytes = 2 + key_id_bytes + crypto_sign_BYTES;            // 74
constexpr std::string_view trusted_prefix = "trusted comment: ";

// sodium_init returns 1 when it was already initialised, so only a negative result is a failure.
// After a throw the flag stays unset and the next call tries again.
void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  });
}

// Lets "=" through at any position; whether the padding is right is left to libsodium.
bool is_base64_letter(char c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || (c >= '0' && c <= '9') || c == '+' || c == '/' ||
         c == '=';
}

// The lines are views into the text, which must outlive them. A final newline adds no empty line:
// "a\r\nb\n" gives "a" and "b".
std::vector<std::string_view> lines_of(std::string_view text) {
  std::vector<std::string_view> lines;
  while (!text.empty()) {
    const size_t end = text.find('\n');
    std::string_view line = text.substr(0, end);
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    lines.push_back(line);
    if (end == std::string_view::npos) break;
    text.remove_prefix(end + 1);
  }
  return lines;
}

// Checks no lengths: the signature must hold 64 bytes and the key 32, which the record readers
// below make sure of.
bool verify_ed25519(std::string_view message, std::string_view signature, std::string_view key) {
  return crypto_sign_verify_detached(reinterpret_cast<const unsigned char*>(signature.data()),
                                     reinterpret_cast<const unsigned char*>(message.data()), message.size(),
                                     reinterpret_cast<const unsigned char*>(key.data())) == 0;
}

struct PublicKey {
  std::string key_id;
  std::string key;
};

// The comment line is not examined, and lines after the second are ignored.
std::optional<PublicKey> read_public_key(std::string_view public_key_file) {
  const auto lines = lines_of(public_key_file);
  const auto record = lines.size() >= 2 ? decode_base64(lines[1]) : std::nullopt;
  if (!record || record->size() != public_key_record_bytes || record->compare(0, 2, "Ed") != 0) return std::nullopt;
  return PublicKey{record->substr(2, key_id_bytes), record->substr(2 + key_id_bytes)};
}

struct SignatureFile {
  std::string algorithm;  // "Ed" signs the data, "ED" its BLAKE2b-512 hash
  std::string key_id;
  std::string signature;
  std::string trusted_comment;
  std::string global_signature;  // over signature + trusted_comment
};

// Checks the form alone and verifies nothing; its fields prove nothing until
// read_verified_signature has passed them.
std::variant<SignatureFile, std::string> read_signature_file(std::string_view signature_file) {
  const auto lines = lines_of(signature_file);
  if (lines.size() < 4 || !lines[2].starts_with(trusted_prefix))
    return std::string("The update's signature is not in the minisign format.");
  const auto record = decode_base64(lines[1]);
  const auto global_signature = decode_base64(lines[3]);
  if (!record || record->size() != signature_record_bytes || !global_signature ||
      global_signature->size() != crypto_sign_BYTES)
    return std::string("The update's signature is not in the minisign format.");
  // The size check above makes these cuts exact: bytes 0 to 1, 2 to 9 and 10 to 73. The comment is
  // stored without its prefix, as the global signature covers it.
  SignatureFile file{record->substr(0, 2), record->substr(2, key_id_bytes), record->substr(2 + key_id_bytes),
                     std::string(lines[2].substr(trusted_prefix.size())), *global_signature};
  if (file.algorithm != "Ed" && file.algorithm != "ED")
    return std::string("The update's signature uses an unknown algorithm.");
  return file;
}

// The signature file read and its trusted comment verified by the key, or one sentence why not.
std::variant<SignatureFile, std::string> read_verified_signature(std::string_view signature_file,
                                                                 const PublicKey& key) {
  auto read = read_signature_file(signature_file);
  if (std::holds_alternative<std::string>(read)) return read;
  const auto& file = std::get<SignatureFile>(read);
  // The id is a mere label, so a match proves nothing; comparing it first lets a different key be
  // named as the cause instead of a failed signature.
  if (file.key_id != key.key_id) return std::string("The update was signed with a different key than this program trusts.");
  // The signed message is the 64 raw signature bytes followed by the comment, which ties the
  // comment to this one signature and so to its data.
  if (!verify_ed25519(file.signature + file.trusted_comment, file.global_signature, key.key))
    return std::string("The update's trusted comment does not verify.");
  return read;
}

const char* const not_a_key = "The public key for updates is not a valid minisign key.";

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  init_sodium();
  // libsodium 1.0.18 reads every byte from 0x80 up as the digit "/": those never reach it.
  if (!std::all_of(text.begin(), text.end(), is_base64_letter)) return std::nullopt;
  // Four letters give at most three bytes, and the 3 extra leave room for an incomplete group: the
  // 56 letters of a key record get 45 bytes for its 42.
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  // With an end pointer given, libsodium may succeed after decoding only the beginning, so the end
  // must be compared too. No characters are skipped, not even blanks.
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

// Judges the form of the record, not whether its key ever signed anything.
bool is_minisign_public_key(std::string_view public_key_file) { return read_public_key(public_key_file).has_value(); }

std::variant<TrustedComment, std::string> verified_trusted_comment(std::string_view signature_file,
                                                                   std::string_view public_key_file) {
  init_sodium();
  const auto key = read_public_key(public_key_file);
  if (!key) return std::string(not_a_key);
  auto read = read_verified_signature(signature_file, *key);
  if (const auto* problem = std::get_if<std::string>(&read)) return *problem;
  return TrustedComment{std::move(std::get<SignatureFile>(read).trusted_comment)};
}

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                           std::string_view public_key_file) {
  init_sodium();
  const auto key = read_public_key(public_key_file);
  if (!key) return not_a_key;
  const auto read = read_verified_signature(signature_file, *key);
  if (const auto* problem = std::get_if<std::string>(&read)) return *problem;
  const auto& file = std::get<SignatureFile>(read);

  // Declared outside the branch because signed_message may point into it until the verification is
  // done. Its full 64 bytes make the hash BLAKE2b-512.
  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::string_view signed_message = data;
  if (file.algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    signed_message = {reinterpret_cast<const char*>(hash.data()), hash.size()};
  }
  if (!verify_ed25519(signed_message, file.signature, key->key)) return "The update's signature does not verify.";
  // An empty result means success, so a caller must not take a returned value for a pass.
  return std::nullopt;
}

}  // namespace qv
