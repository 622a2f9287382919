/*
 * Recognises one folder by the device and inode read once at construction, or else by its path
 * key; either match is enough.
 */
#include "engine/scan/backup_folder_identity.h"

#include "engine/place/backup_sources.h"

namespace qv {

BackupFolderIdentity::BackupFolderIdentity(const std::filesystem::path& folder) : key_(path_key(folder)) {
  struct stat status {};
  // A missing folder or a plain file leaves identity_ empty, so only the key can match.
  if (::stat(folder.c_str(), &status) == 0 && S_ISDIR(status.st_mode))
    identity_ = std::pair(status.st_dev, status.st_ino);
}

bool BackupFolderIdentity::is(const std::filesystem::path& path, const struct stat& status) const {
  if (identity_ && *identity_ == std::pair(status.st_dev, status.st_ino)) return true;
  return path_key(path) == key_;
}

}  // namespace qv
