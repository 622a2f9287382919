#pragma once
// Checks a minisign signature (Ed25519; the "ED" form signs the BLAKE2b-512 hash of the data) of
// downloaded bytes against a public key, including the signature of its trusted comment.
#include <optional>
#include <string>
#include <string_view>
#include <variant>

namespace qv {

// public_key_file: the two-line minisign public-key file (comment line and key line).
// signature_file: the four-line minisign signature file.
// Nothing when both signatures verify, else one sentence saying why not.
std::optional<std::string> verify_minisign(std::string_view data, std::string_view signature_file,
                                           std::string_view public_key_file);

struct TrustedComment {
  std::string text;
};

// The trusted comment of the signature file once its signature by the key verifies (the signed
// data is not looked at, so this can be asked before downloading it); else one sentence why not.
std::variant<TrustedComment, std::string> verified_trusted_comment(std::string_view signature_file,
                                                                   std::string_view public_key_file);

// True when the text is a minisign public-key file of an Ed25519 key.
bool is_minisign_public_key(std::string_view public_key_file);

// Base64 (standard alphabet, padded) decoded; nothing when the text is not valid Base64.
std::optional<std::string> decode_base64(std::string_view text);

}  // namespace qv
