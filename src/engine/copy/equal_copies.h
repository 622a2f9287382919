#pragma once
// Copies found to hold their source's bytes, remembered so that a later backup does not read them
// again while nothing about either file changed. Only where times cannot tell: a source on a card
// or stick (FAT, exFAT), which keeps no change time of its own, backed up to a drive that keeps no
// times. An entry holds only while the source and the copy both still show the size, times and
// file id they had when they were found equal: a copy replaced or touched, or an older version put
// back in the source's place, is compared by its bytes again.
#include <sys/stat.h>

#include <cstdint>
#include <mutex>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "engine/copy/drive_clock.h"

namespace qv {

// What a file shows of itself: any change of its bytes moves one of these.
struct FileShape {
  uint64_t size = 0;
  int64_t modified = 0;  // ns since 1970
  int64_t changed = 0;   // the change time, ns since 1970
  uint64_t id = 0;       // the file's number on its drive
  bool operator==(const FileShape&) const = default;
};

FileShape file_shape(const struct stat& status);

struct EqualCopy {
  std::string rel;  // the copy, below the backup folder
  FileShape source;
  FileShape copy;
  // How far the drive's clock was ahead of this computer's, at least and at most, in the run that
  // found the two equal: the offset the copy's stamp was judged by.
  int64_t ahead_least = 0, ahead_most = 0;
  bool operator==(const EqualCopy&) const = default;
};

// The memo of one backup folder for one run: what earlier runs found, and what this run confirms
// or finds. Safe to use from several threads.
class EqualCopies {
 public:
  EqualCopies() = default;
  explicit EqualCopies(std::vector<EqualCopy> found_before);

  // True when the copy at rel was found equal to this source as both files are now. The entry is
  // then kept for the next run.
  bool holds(std::string_view rel, const struct stat& source, const struct stat& copy);
  // The copy at rel holds the source's bytes: found so by comparing them, or just written from it.
  void remember(std::string rel, const struct stat& source, const struct stat& copy, const DriveClock& drive);

  // What the next run may trust: the entries this run confirmed or found, in the order of their rels.
  std::vector<EqualCopy> kept() const;
  // The kept entries differ from those this run started with.
  bool differs_from_before() const;

 private:
  std::unordered_map<std::string, EqualCopy> before_;
  mutable std::mutex mutex_;
  std::unordered_map<std::string, EqualCopy> kept_;
  bool found_new_ = false;
};

}  // namespace qv
