#pragma once
// The folders of the source and of the backup that one rel names on the backup drive, as the scan
// compares them a folder at a time.
#include <cstddef>
#include <filesystem>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

namespace qv {

// A folder of the source or of the backup, with its rel.
struct Side {
  std::filesystem::path path;
  std::string rel;
};

// The source folders and the backup folders that one rel names on the backup drive (usually one
// of each): their files are compared with each other, a folder at a time, with no set of every
// path seen. Names match exactly; a name left unmatched meets an entry of another spelling only
// where the drive itself lands on that entry when it looks the name up (DriveLanding), as a drive
// that ignores case does. There the folders are one folder, so the files of each count as seen
// for all of them.
struct Unit {
  std::vector<Side> sources;
  std::vector<Side> backups;
  bool unread = false;   // part of the source here could not be read: no copy below is missing
  bool top = false;      // the top of the source
};

// The sub-folders of one unit, by exact name.
class ChildUnits {
 public:
  Unit& operator[](std::string_view name);
  Unit* find(std::string_view name);
  std::vector<Unit>& units() { return units_; }
  // Makes the units of `a` and `b` one, in the place of the earlier: the drive takes them for one
  // folder.
  void join(size_t a, size_t b);
  // Hands the units that hold anything over to the walk's stack, so that it takes them in the
  // order of their names.
  void move_to(std::vector<Unit>& children);

 private:
  size_t joined(size_t unit) const;

  std::vector<Unit> units_;
  std::unordered_map<std::string, size_t> at_;
  std::vector<size_t> joined_into_;  // by unit: the unit it became a part of
};

}  // namespace qv
