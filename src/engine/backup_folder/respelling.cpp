#include "engine/backup_folder/respelling.h"

#include <fcntl.h>
#include <stdio.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "engine/backup_folder/anchor.h"
#include "engine/backup_folder/judgement.h"
#include "engine/backup_folder/backup_folder_lock.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Renames `from` to `to` in the folder `dir` only where nothing has the name `to`: the rename that
// never replaces, or, on a drive without it (FUSE), the name claimed by an exclusive mkdir and the
// folder renamed over that empty claim. Gives 0 or the errno.
int rename_folder_onto_free_name(int dir, const char* from, const char* to) {
  if (::renameat2(dir, from, dir, to, RENAME_NOREPLACE) == 0) return 0;
  if (errno != EINVAL) return errno;
  if (::mkdirat(dir, to, 0700) != 0) return errno;
  if (::renameat(dir, from, dir, to) == 0) return 0;
  const int error = errno;
  ::unlinkat(dir, to, AT_REMOVEDIR);
  return error;
}

}  // namespace

int respell_backup_folder(const fs::path& root, const fs::path& from, const fs::path& to) {
  FileDescriptor dir(::open(root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  if (!dir.valid()) return errno;
  const std::string temp(kRespellingName);
  // An empty claim a cut-short rename left; anything in it stays.
  ::unlinkat(dir.get(), temp.c_str(), AT_REMOVEDIR);
  if (int error = rename_folder_onto_free_name(dir.get(), from.filename().c_str(), temp.c_str())) return error;
  if (int error = rename_folder_onto_free_name(dir.get(), temp.c_str(), to.filename().c_str())) {
    ::renameat(dir.get(), temp.c_str(), dir.get(), from.filename().c_str());
    return error;
  }
  return 0;
}

void finish_cut_short_respelling(const FileDescriptor& root, const fs::path& root_path, const fs::path& folder) {
  const std::string temp(kRespellingName);
  const std::string name = folder.filename().string();
  struct stat st {};
  if (::fstatat(root.get(), temp.c_str(), &st, AT_SYMLINK_NOFOLLOW) != 0 || !S_ISDIR(st.st_mode)) return;
  if (!judge_backup_folder(root_path / temp).is_proven_ours()) return;
  // A rename under way holds the folder's lock: only a rename that ended without its second step is finished.
  BackupFolderAnchor anchor;
  BackupFolderLock lock;
  if (anchor.take(root, root_path, root_path / temp) != 0 || lock.take(anchor) != BackupFolderLock::Outcome::held) return;
  // The second step's claim may stand at the name, empty; anything else there is left as it is.
  if (::fstatat(root.get(), name.c_str(), &st, AT_SYMLINK_NOFOLLOW) == 0 &&
      (!S_ISDIR(st.st_mode) || ::unlinkat(root.get(), name.c_str(), AT_REMOVEDIR) != 0))
    return;
  rename_folder_onto_free_name(root.get(), temp.c_str(), name.c_str());
}

}  // namespace qv
