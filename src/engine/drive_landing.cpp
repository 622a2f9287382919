#include "engine/drive_landing.h"

#include <string>

#include "common/fold_case.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

bool same_time(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

// Everything the drive keeps of an entry but its number.
bool shown_alike(const struct stat& a, const struct stat& b) {
  return a.st_dev == b.st_dev && a.st_mode == b.st_mode && a.st_size == b.st_size && a.st_nlink == b.st_nlink &&
         same_time(a.st_mtim, b.st_mtim) && same_time(a.st_ctim, b.st_ctim);
}

}  // namespace

void DriveLanding::add(fs::path entry) {
  entries_.push_back(std::move(entry));
  status_.emplace_back();
  read_.push_back(false);
}

const struct stat* DriveLanding::status(size_t entry) {
  if (!read_[entry]) {
    read_[entry] = true;
    struct stat st {};
    if (::lstat(entries_[entry].c_str(), &st) == 0) status_[entry] = st;
  }
  return status_[entry] ? &*status_[entry] : nullptr;
}

std::vector<size_t> DriveLanding::landing(const fs::path& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return {};
  std::vector<size_t> same_entry, alike;
  for (size_t entry = 0; entry < entries_.size(); ++entry) {
    const struct stat* listed = status(entry);
    if (!listed) continue;
    if (listed->st_dev == found.st_dev && listed->st_ino == found.st_ino) same_entry.push_back(entry);
    else if (shown_alike(*listed, found)) alike.push_back(entry);
  }
  if (!same_entry.empty()) return same_entry;
  // The drive numbers an entry anew for each spelling it is looked up by (FUSE drives do): the
  // entry landed on shows the same kind, size and times as its listed self. Among entries that all
  // look alike, the likely ones are those whose name differs only in case, else those that some
  // drive could take for the name; when none is, every one is kept.
  for (const auto key : {lower_path_text, same_path_key}) {
    if (alike.size() <= 1) return alike;
    const std::string wanted = key(path.filename());
    std::vector<size_t> named_alike;
    for (size_t entry : alike)
      if (key(entries_[entry].filename()) == wanted) named_alike.push_back(entry);
    if (!named_alike.empty()) alike = std::move(named_alike);
  }
  return alike;
}

}  // namespace qv
