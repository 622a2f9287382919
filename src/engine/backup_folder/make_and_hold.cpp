/*
 * Checks the destination's root, then makes the backup folder in it and hands it to the anchor.
 * One handle to the root serves the place check, the making and the anchoring, while the refusal
 * check goes by the folder's path and comes before anything is made.
 */
#include "engine/backup_folder/make_and_hold.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <cerrno>

#include "common/file_descriptor.h"
#include "engine/backup_folder/judgement.h"
#include "engine/backup_folder/respelling.h"
#include "engine/backup_folder/destination_online.h"

namespace qv {

FolderHoldOutcome make_and_hold_backup_folder(const Dest& dest, const std::filesystem::path& folder,
                                              BackupFolderAnchor& anchor) {
  using Kind = FolderHoldOutcome::Kind;
  // A path-only handle is enough for fstat and mkdirat, and needs no read permission on the root.
  FileDescriptor root(::open(dest.root.c_str(), O_PATH | O_DIRECTORY | O_CLOEXEC));
  struct stat held {};
  if (!root.valid() || ::fstat(root.get(), &held) != 0) return {Kind::place_gone, {}, 0};
  if (!is_chosen_place(dest, held)) return {Kind::not_chosen, {}, 0};
  finish_cut_short_respelling(root, dest.root, folder);
  // Another computer may keep its backup there too: nothing in such a folder is moved, pruned or written.
  if (auto refusal = refusal_to_write_into(folder)) return {Kind::not_ours, std::move(*refusal), 0};
  int error = 0;
  // Made through the handle, so a drive that went away meanwhile gets no stray folder at its old
  // mount point. Only the last name of the path is used, so the folder must sit directly inside
  // the root. One already there (EEXIST) is taken as it is.
  if (::mkdirat(root.get(), folder.filename().c_str(), 0777) != 0 && errno != EEXIST) error = errno;
  if (error == 0) error = anchor.take(root, dest.root, folder);
  if (error != 0) return {Kind::failed, {}, error};
  return {};
}

}  // namespace qv
