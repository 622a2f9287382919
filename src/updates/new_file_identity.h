#pragma once
// What proves that an entry of the program's folder is the file an install wrote, and not one the
// user put there since: its size, the modification time the install gave it, and a digest of its
// bytes. Inode numbers cannot tell: a FUSE drive (exFAT) numbers its files anew as it forgets them
// and at every mount, and a file the user copies over ours may keep our inode. A copy of the user's
// with the same bytes still has another time.
#include <sys/stat.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace qv {

struct NewFileIdentity {
  uint64_t size = 0;
  int64_t modified = 0;  // whole seconds, as every drive keeps them; the file's time has no fraction
  std::string digest;    // BLAKE2b-256 of the bytes, in hexadecimal

  bool operator==(const NewFileIdentity&) const = default;
};

// The identity of a file holding `bytes`, as `status` (of that file, read back from its drive) shows it.
NewFileIdentity identity_of(std::string_view bytes, const struct stat& status);

// "size/modified/digest": text without a NUL, whose "/" keeps it apart from any name.
std::string identity_text(const NewFileIdentity& identity);
std::optional<NewFileIdentity> read_identity_text(std::string_view text);

// True when the entry `name` of the folder open at `folder` is a plain file (never a link followed)
// with that identity; what cannot be read is not it.
bool holds_identity(int folder, const std::string& name, const NewFileIdentity& identity);

}  // namespace qv
