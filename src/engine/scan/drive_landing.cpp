/*
 * Finds which listed entries a looked-up path ends on by comparing lstat results first and
 * spellings only to settle ties. Entries are added first; the first landing that finds something
 * reads them all into indexes of their positions, so an entry added later is not found. A landing
 * tries device and inode, then equal metadata, narrowed by lower-case name and then by path key.
 * names_listed_for runs this for a single folder and turns the positions back into names.
 */
#include "engine/scan/drive_landing.h"

#include <algorithm>
#include <functional>
#include <system_error>

#include "common/fold_case.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

bool same_time(const struct timespec& a, const struct timespec& b) { return a.tv_sec == b.tv_sec && a.tv_nsec == b.tv_nsec; }

std::string number_of(const struct stat& st) {
  return std::to_string(st.st_dev) + ":" + std::to_string(st.st_ino);
}

const std::vector<size_t>* find_in(const auto& index, const auto& key) {
  auto found = index.find(key);
  return found == index.end() ? nullptr : &found->second;
}

}  // namespace

DriveLanding::Looks DriveLanding::looks_of(const struct stat& st) {
  return {st.st_dev, st.st_mode, st.st_size, st.st_nlink, st.st_mtim, st.st_ctim};
}

bool DriveLanding::Looks::operator==(const Looks& other) const {
  return device == other.device && mode == other.mode && size == other.size && links == other.links &&
         same_time(modified, other.modified) && same_time(changed, other.changed);
}

// Covers just the fields operator== compares, so equal looks hash alike; hashing a field that is
// not compared would break the lookup.
size_t DriveLanding::LooksHash::operator()(const Looks& looks) const {
  size_t hash = std::hash<long long>()(looks.size);
  for (long long part : {static_cast<long long>(looks.device), static_cast<long long>(looks.mode),
                         static_cast<long long>(looks.links), static_cast<long long>(looks.modified.tv_sec),
                         static_cast<long long>(looks.modified.tv_nsec), static_cast<long long>(looks.changed.tv_sec),
                         static_cast<long long>(looks.changed.tv_nsec)})
    hash = hash * 1000003u ^ std::hash<long long>()(part);
  return hash;
}

void DriveLanding::add(fs::path entry) { entries_.push_back(std::move(entry)); }

void DriveLanding::read_entries() {
  read_ = true;
  // Going upwards leaves each index list sorted, which the binary search in only_among relies on.
  for (size_t entry = 0; entry < entries_.size(); ++entry) {
    struct stat st {};
    // An entry gone since it was listed is skipped but keeps its number, so positions still match
    // entries_.
    if (::lstat(entries_[entry].c_str(), &st) != 0) continue;
    by_number_[number_of(st)].push_back(entry);
    alike_[looks_of(st)].push_back(entry);
    by_lower_name_[lower_path_text(entries_[entry].filename())].push_back(entry);
  }
}

std::vector<size_t> DriveLanding::only_among(const std::vector<size_t>* candidates, const std::vector<size_t>& among) {
  std::vector<size_t> kept;
  if (candidates)
    for (size_t entry : *candidates)
      if (std::binary_search(among.begin(), among.end(), entry)) kept.push_back(entry);
  return kept;
}

std::vector<size_t> DriveLanding::landing(const fs::path& path) {
  struct stat found {};
  if (::lstat(path.c_str(), &found) != 0) return {};
  if (!read_) read_entries();
  // Several entries can share one number, as hard links do, and then all of them are returned.
  if (const auto* same_entry = find_in(by_number_, number_of(found))) return *same_entry;
  // The drive numbers an entry anew for each spelling it is looked up by (FUSE drives do): the
  // entry landed on shows the same kind, size and times as its listed self. Among entries that all
  // look alike, the likely ones are those whose name differs only in case, else those that some
  // drive could take for the name; when none is, every one is kept.
  const std::vector<size_t>* alike = find_in(alike_, looks_of(found));
  if (!alike) return {};
  if (alike->size() <= 1) return *alike;
  std::vector<size_t> named_alike = only_among(find_in(by_lower_name_, lower_path_text(path.filename())), *alike);
  if (named_alike.size() == 1) return named_alike;
  // With entries 2, 5 and 7 alike, and 2 and 5 matching by lower-case name, the keys choose
  // between 2 and 5 only; with no match by name they choose among all three.
  const std::vector<size_t>& likely = named_alike.empty() ? *alike : named_alike;
  if (!by_same_key_) {
    by_same_key_.emplace();
    for (size_t entry = 0; entry < entries_.size(); ++entry)
      (*by_same_key_)[same_path_key(entries_[entry].filename())].push_back(entry);
  }
  std::vector<size_t> keyed_alike = only_among(find_in(*by_same_key_, same_path_key(path.filename())), likely);
  return keyed_alike.empty() ? likely : keyed_alike;
}

std::vector<std::string> names_listed_for(const fs::path& folder, std::string_view name) {
  DriveLanding drive;
  std::vector<fs::path> entries;
  std::error_code ec;
  for (fs::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().native() == name) return {std::string(name)};
    entries.push_back(it->path());
    // Both lists grow together, so a number that landing returns is also an index into entries.
    drive.add(it->path());
  }
  std::vector<std::string> names;
  for (size_t entry : drive.landing(folder / name)) names.push_back(entries[entry].filename().string());
  return names;
}

}  // namespace qv
