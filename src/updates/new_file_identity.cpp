/*
 * Makes the identity of a file, turns it into text and back, and checks whether a file on disk
 * still has it. Reading is strict, so an identity has just one accepted spelling. The check
 * compares the cheap facts from fstat first and hashes the content only if they agree, with the
 * same Digest that made the identity.
 */
#include "updates/new_file_identity.h"

#include <fcntl.h>
#include <unistd.h>

#include <array>
#include <charconv>
#include <mutex>
#include <stdexcept>

#include <sodium.h>

#include "common/file_descriptor.h"

namespace qv {

namespace {

constexpr size_t kDigestBytes = 32;

// Hashes bytes given in pieces; how they are divided does not change the result.
class Digest {
 public:
  Digest() {
    static std::once_flag once;
    std::call_once(once, [] {
      if (sodium_init() < 0) throw std::runtime_error("libsodium could not start");
    });
    crypto_generichash_init(&state_, nullptr, 0, kDigestBytes);
  }
  void add(std::string_view bytes) {
    crypto_generichash_update(&state_, reinterpret_cast<const unsigned char*>(bytes.data()), bytes.size());
  }
  // Finishes the hash state, so call it once and after the last add.
  std::string hex() {
    std::array<unsigned char, kDigestBytes> out{};
    crypto_generichash_final(&state_, out.data(), out.size());
    // The extra place is for the NUL that sodium_bin2hex writes; the returned string leaves it
    // out.
    std::array<char, kDigestBytes * 2 + 1> text{};
    sodium_bin2hex(text.data(), text.size(), out.data(), out.size());
    return std::string(text.data(), kDigestBytes * 2);
  }

 private:
  crypto_generichash_state state_{};
};

// Accepts the text only as a whole: an empty text, a number too large for the type or anything
// after the digits gives nothing.
template <typename Number>
std::optional<Number> number_in(std::string_view text) {
  Number value{};
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size()) return std::nullopt;
  if (std::to_string(value) != text) return std::nullopt;  // one spelling of each number: no "007", no "-0"
  return value;
}

// True for an empty text, so the caller checks the length as well.
bool is_lower_hex(std::string_view text) {
  for (char c : text)
    if (!((c >= '0' && c <= '9') || (c >= 'a' && c <= 'f'))) return false;
  return true;
}

}  // namespace

// The size comes from the status and the digest from the bytes, so if the two disagree,
// holds_identity can never match.
NewFileIdentity identity_of(std::string_view bytes, const struct stat& status) {
  Digest digest;
  digest.add(bytes);
  return {static_cast<uint64_t>(status.st_size), static_cast<int64_t>(status.st_mtim.tv_sec), digest.hex()};
}

std::string identity_text(const NewFileIdentity& identity) {
  return std::to_string(identity.size) + "/" + std::to_string(identity.modified) + "/" + identity.digest;
}

std::optional<NewFileIdentity> read_identity_text(std::string_view text) {
  const size_t first = text.find('/');
  // Searching on from npos + 1 would start again at 0. In "12/3456/..." the slashes are at 2 and
  // 7, so the time is the 4 characters from 3. A third slash would land in the digest and fail its
  // check.
  const size_t second = first == std::string_view::npos ? first : text.find('/', first + 1);
  if (second == std::string_view::npos) return std::nullopt;
  const auto size = number_in<uint64_t>(text.substr(0, first));
  const auto modified = number_in<int64_t>(text.substr(first + 1, second - first - 1));
  const std::string_view digest = text.substr(second + 1);
  if (!size || !modified || digest.size() != kDigestBytes * 2 || !is_lower_hex(digest)) return std::nullopt;
  return NewFileIdentity{*size, *modified, std::string(digest)};
}

bool holds_identity(int folder, const std::string& name, const NewFileIdentity& identity) {
  // Non-blocking, so a pipe or a device put at the name is never waited on; fstat then refuses it.
  FileDescriptor file(::openat(folder, name.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY | O_CLOEXEC));
  struct stat status {};
  if (!file.valid() || ::fstat(file.get(), &status) != 0 || !S_ISREG(status.st_mode) ||
      static_cast<uint64_t>(status.st_size) != identity.size || status.st_mtim.tv_sec != identity.modified ||
      status.st_mtim.tv_nsec != 0)  // the install's time has none: a write since, in the same second, has
    return false;
  Digest digest;
  std::array<char, 1 << 16> buffer{};
  uint64_t read_so_far = 0;
  for (;;) {
    const ssize_t n = ::read(file.get(), buffer.data(), buffer.size());
    // A signal interrupted the read before it gave anything; that is no failure of the file.
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) return false;
    if (n == 0) break;
    read_so_far += static_cast<uint64_t>(n);
    // Also bounds the work: a file that keeps growing cannot hold the loop.
    if (read_so_far > identity.size) return false;  // it grew meanwhile
    digest.add(std::string_view(buffer.data(), static_cast<size_t>(n)));
  }
  // A file shortened during the reading ends with too few bytes and is refused before the digests
  // are compared.
  return read_so_far == identity.size && digest.hex() == identity.digest;
}

}  // namespace qv
