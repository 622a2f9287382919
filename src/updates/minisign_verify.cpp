#include "updates/minisign_verify.h"

#include <array>
#include <cstring>
#include <mutex>
#include <stdexcept>
#include <vector>

#include <sodium.h>

namespace qv {

namespace {

constexpr size_t key_id_bytes = 8;
constexpr size_t public_key_record_bytes = 2 + key_id_bytes + crypto_sign_PUBLICKEYBYTES;  // 42
constexpr size_t signature_record_bytes = 2 + key_id_bytes + crypto_sign_BYTES;            // 74
constexpr std::string_view trusted_prefix = "trusted comment: ";

void init_sodium() {
  static std::once_flag once;
  std::call_once(once, [] {
    if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
  });
}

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

bool verify_ed25519(std::string_view message, const unsigned char* signature, const unsigned char* key) {
  return crypto_sign_verify_detached(signature, reinterpret_cast<const unsigned char*>(message.data()),
                                     message.size(), key) == 0;
}

}  // namespace

std::optional<std::string> decode_base64(std::string_view text) {
  init_sodium();
  std::string out(text.size() / 4 * 3 + 3, '\0');
  size_t length = 0;
  const char* end = nullptr;
  if (sodium_base642bin(reinterpret_cast<unsigned char*>(out.data()), out.size(), text.data(), text.size(), nullptr,
                        &length, &end, sodium_base64_VARIANT_ORIGINAL) != 0 ||
      end != text.data() + text.size())
    return std::nullopt;
  out.resize(length);
  return out;
}

std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                           std::string_view public_key_file) {
  init_sodium();
  const auto key_lines = lines_of(public_key_file);
  const auto key = key_lines.size() >= 2 ? decode_base64(key_lines[1]) : std::nullopt;
  if (!key || key->size() != public_key_record_bytes || key->compare(0, 2, "Ed") != 0)
    return "The public key for updates is not a valid minisign key.";

  const auto sig_lines = lines_of(signature_file);
  if (sig_lines.size() < 4 || sig_lines[2].substr(0, trusted_prefix.size()) != trusted_prefix)
    return "The update's signature is not in the minisign format.";
  const auto signature = decode_base64(sig_lines[1]);
  const auto global_signature = decode_base64(sig_lines[3]);
  if (!signature || signature->size() != signature_record_bytes || !global_signature ||
      global_signature->size() != crypto_sign_BYTES)
    return "The update's signature is not in the minisign format.";

  const std::string algorithm = signature->substr(0, 2);
  if (algorithm != "Ed" && algorithm != "ED") return "The update's signature uses an unknown algorithm.";
  if (signature->compare(2, key_id_bytes, *key, 2, key_id_bytes) != 0)
    return "The update was signed with a different key than this program trusts.";

  const auto* public_key = reinterpret_cast<const unsigned char*>(key->data() + 2 + key_id_bytes);
  const auto* raw_signature = reinterpret_cast<const unsigned char*>(signature->data() + 2 + key_id_bytes);

  std::array<unsigned char, crypto_generichash_BYTES_MAX> hash{};
  std::string_view signed_message = data;
  if (algorithm == "ED") {
    crypto_generichash(hash.data(), hash.size(), reinterpret_cast<const unsigned char*>(data.data()), data.size(),
                       nullptr, 0);
    signed_message = {reinterpret_cast<const char*>(hash.data()), hash.size()};
  }
  if (!verify_ed25519(signed_message, raw_signature, public_key)) return "The update's signature does not verify.";

  // The trusted comment is signed together with the signature itself.
  std::string global_message(reinterpret_cast<const char*>(raw_signature), crypto_sign_BYTES);
  global_message += sig_lines[2].substr(trusted_prefix.size());
  if (!verify_ed25519(global_message, reinterpret_cast<const unsigned char*>(global_signature->data()), public_key))
    return "The update's trusted comment does not verify.";
  return std::nullopt;
}

}  // namespace qv
