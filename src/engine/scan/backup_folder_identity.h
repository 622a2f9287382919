#pragma once
// The backup folder as a walk of the sources meets it. It is known by what it is, its device and
// inode, so no other spelling of a folder above it leads a walk in: on a Mac ~/Dropbox is a link to
// ~/Library/CloudStorage/Dropbox, and a backup kept in one spelling lies inside a source added in
// the other. It is also known by its path's text, letter case aside: a FUSE drive numbers each
// spelling of one folder anew.
#include <sys/stat.h>

#include <filesystem>
#include <optional>
#include <string>
#include <utility>

namespace qv {

class BackupFolderIdentity {
 public:
  // Reads the folder's identity (links followed); a folder not made yet is known by its path alone.
  explicit BackupFolderIdentity(const std::filesystem::path& folder);

  // True when the folder at the path, of this status (read without following links), is the
  // backup folder.
  bool is(const std::filesystem::path& path, const struct stat& status) const;

 private:
  std::string key_;
  std::optional<std::pair<dev_t, ino_t>> identity_;
};

}  // namespace qv
