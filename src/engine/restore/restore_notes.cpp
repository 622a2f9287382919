/*
 * Turns an errno value into one sentence by testing specific causes first and falling back to the
 * system's text.
 */
#include "engine/restore/restore_notes.h"

#include <cerrno>
#include <climits>

#include "common/json_record.h"
#include "common/text.h"

namespace qv {

std::string not_put_back_text(const std::string& subject, int error, RestoreSide side, std::string_view name) {
  const std::string lead = subject + " was not put back: ";
  if (error == ENAMETOOLONG) {
    // With a NAME_MAX of 255, a 300-byte name is blamed itself; a shorter or empty one means the
    // whole path is too long.
    if (name.size() > NAME_MAX)
      return lead + "its name is too long for the drive it goes to.";
    return lead + "its path is too long for this computer.";
  }
  // Must come before the name test below: restore_one passes a name for backup failures too, and
  // ENOENT there would blame the target drive.
  if (side == RestoreSide::backup)
    return lead + "it could not be read in the backup (" + os_error_text(error) + ").";
  if (error == ENOSPC || error == EDQUOT) return lead + "there is no room left for it where the files go back.";
  if (error == EROFS) return lead + "the drive the files go back to is locked (read-only).";
  // A name the drive refuses reads as "no such file" (exFAT through FUSE), or as not valid.
  if (!name.empty() && (error == ENOENT || error == EINVAL || error == EILSEQ))
    return lead + "the drive it goes to can't hold the name \"" + utf8_lossy(name) + "\".";
  return lead + "it could not be saved where the files go back (" + os_error_text(error) + ").";
}

}  // namespace qv
