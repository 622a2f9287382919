#include "engine/scan/new_spellings.h"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <optional>
#include <string>
#include <utility>

#include "common/file_descriptor.h"

namespace qv {
namespace {

std::pair<std::string, std::string> folder_and_name(const std::string& rel) {
  const size_t slash = rel.rfind('/');
  if (slash == std::string::npos) return {std::string(), rel};
  return {rel.substr(0, slash), rel.substr(slash + 1)};
}

// The folder the changes in a row go into, opened once for them.
class OpenFolder {
 public:
  explicit OpenFolder(const BackupFolderAnchor& anchor) : anchor_(anchor) {}
  // 0, or why the folder could not be opened.
  int open(const std::string& rel) {
    if (rel_ != rel) {
      rel_ = rel;
      error_ = anchor_.open_below(rel, folder_);
    }
    return error_;
  }
  int fd() const { return folder_.get(); }

 private:
  const BackupFolderAnchor& anchor_;
  std::optional<std::string> rel_;
  FileDescriptor folder_;
  int error_ = 0;
};

}  // namespace

std::vector<SpellingFailure> take_new_spellings(const BackupFolderAnchor& anchor,
                                                const std::vector<SpellingChange>& changes) {
  // One at a time: the driver of a drive that folds case may serve one request at a time, and
  // threads only wait for it the longer.
  std::vector<SpellingFailure> failures;
  OpenFolder folder(anchor);
  for (const bool folders : {false, true}) {
    for (size_t at = changes.size(); at-- > 0;) {
      if (changes[at].folder != folders) continue;
      const auto [parent, old_name] = folder_and_name(changes[at].rel);
      if (int error = folder.open(parent)) failures.push_back({at, error});
      else if (::renameat(folder.fd(), old_name.c_str(), folder.fd(), changes[at].name.c_str()) != 0)
        failures.push_back({at, errno});
    }
  }
  return failures;
}

}  // namespace qv
