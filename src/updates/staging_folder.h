#pragma once
// The folder an install works in, beside the program: "new" holds the update's files until each
// is moved in, "old" keeps aside each entry that an update's file replaced, and "names" lists the
// update's names while the moves are under way. It is opened once and worked on through its
// descriptors, so no entry in it is ever followed as a link.
#include <sys/stat.h>

#include <optional>
#include <string>
#include <string_view>
#include <variant>
#include <vector>

#include "common/file_descriptor.h"
#include "updates/update_names_list.h"

namespace qv {

inline constexpr std::string_view kStagingPrefix = ".quorvale-update-";

// The names in a folder open at `folder`, "." and ".." left out; nothing when it cannot be read
// or holds more than any staging folder or program folder does.
std::optional<std::vector<std::string>> entry_names(int folder);
// The status of the entry `name` in a folder open at `folder`, links not followed; nothing when
// there is no such entry or it cannot be examined.
std::optional<struct stat> entry_status(int folder, const std::string& name);

// What a staging folder's list says.
struct StagingList {
  enum class State { none, whole, torn } state = State::none;
  std::vector<ListedName> names;  // when whole
};

class StagingFolder {
 public:
  // A fresh one in the program's folder, with "new" and "old" made; else the system's error.
  static std::variant<StagingFolder, int> make(int program_folder);
  // One that an earlier install left, by its name in the program's folder; nothing when that
  // entry is not a folder (a link never is one).
  static std::optional<StagingFolder> open(int program_folder, const std::string& name);

  const std::string& name() const { return name_; }
  int fresh() const { return fresh_.get(); }  // "new"; -1 when it is not there
  int kept() const { return kept_.get(); }    // "old"; -1 when it is not there

  // The first entry this program never puts there ("old", "new/qv-phone"...): "new", "old" and
  // "names" that are not what they should be, or are links; anything but plain files in "new",
  // and but plain files and links in "old" (a name the program's folder held as a link is kept
  // aside as that link); more entries than any update has; and beside a whole list, a name it
  // does not hold.
  std::optional<std::string> odd_entry(const StagingList& list) const;

  // Each writes and syncs; nothing, or the system's error.
  // `modified` in whole seconds, which every drive keeps as they are.
  std::optional<int> write_new_file(const std::string& name, std::string_view bytes, unsigned mode,
                                    int64_t modified) const;
  // Written under a temporary name and renamed into place, so "names" is whole once it is there.
  std::optional<int> write_list(const std::vector<ListedName>& names) const;

  // Keeps the entry `name` of the folder open at `from` in `into` (fresh() or kept()) as well,
  // synced, while `from` still holds it: as a second link where the drive makes links, else as a
  // copy (made under a work name in this folder, then renamed there), so that the name holds its
  // file until another is renamed over it. Only an entry that is no plain file is moved there by
  // a rename. Nothing, or the system's error.
  std::optional<int> keep(int from, const std::string& name, int into) const;
  StagingList read_list() const;
  // Once the list is gone, the moves are no longer under way.
  std::optional<int> remove_list() const;

  // Removes the whole folder, never following a link. False when something in it stays.
  bool remove();

 private:
  StagingFolder(int program_folder, std::string name, FileDescriptor root);

  int program_folder_;
  std::string name_;
  FileDescriptor root_, fresh_, kept_;
};

}  // namespace qv
