/*
 * Moves replaced files into dated folders, and finds, orders and measures those folders. A set's
 * time is not stored anywhere else: it is read back from the folder's name, so a name that does
 * not parse is left out of the list. Failures while moving come back as error numbers, while
 * listing and measuring stop at an error and give what they have so far.
 */
#include "engine/copy/older_copies.h"

#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

#include "common/local_time.h"
#include "common/text.h"
#include "engine/copy/copying.h"
#include "common/path_components.h"
#include "engine/copy/name_fit.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

// Reads `count` decimal digits at text[at..].
std::optional<int> digits(std::string_view text, size_t at, size_t count) {
  if (at + count > text.size()) return std::nullopt;
  int value = 0;
  for (size_t i = at; i < at + count; ++i) {
    if (text[i] < '0' || text[i] > '9') return std::nullopt;
    value = value * 10 + (text[i] - '0');
  }
  return value;
}

// The month must already be 1 to 12, as it indexes the table. 2000 is a leap year, 1900 is not.
int days_in_month(int year, int month) {
  static const int days[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  return month == 2 && leap ? 29 : days[month - 1];
}

// "YYYY-MM-DD HH.MM AM" -> Unix seconds of that local time.
std::optional<int64_t> parse_stamp(std::string_view text) {
  // Checks the length and separators first, so the fixed positions read below all lie inside the
  // text.
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != ' ' || text[13] != '.' ||
      text[16] != ' ')
    return std::nullopt;
  auto year = digits(text, 0, 4), month = digits(text, 5, 2), day = digits(text, 8, 2);
  auto hour = digits(text, 11, 2), minute = digits(text, 14, 2);
  if (!year || !month || !day || !hour || !minute) return std::nullopt;
  // Setting bit 0x20 turns an ASCII capital into its small letter, so "PM" and "pm" both pass.
  char a = static_cast<char>(text[17] | 0x20), m = static_cast<char>(text[18] | 0x20);
  if ((a != 'a' && a != 'p') || m != 'm') return std::nullopt;
  if (*month < 1 || *month > 12 || *day < 1 || *day > days_in_month(*year, *month)) return std::nullopt;
  if (*hour < 1 || *hour > 12 || *minute > 59) return std::nullopt;
  // 12 % 12 is 0, so 12 AM becomes hour 0 and 12 PM becomes 12, while 1 PM becomes 13.
  int hour24 = *hour % 12 + (a == 'p' ? 12 : 0);
  return from_local(*year, *month, *day, hour24, *minute, 0);
}

// "{stem} ({counter}){ext}", the stem cut short when the name would not fit.
std::string numbered_name(const fs::path& name, int counter) {
  return fit_tagged_name(name.native(), " (" + std::to_string(counter) + ")");
}

}  // namespace

int move_to_older_copies(const fs::path& root, std::string_view rel, std::string_view stamp) {
  fs::path rel_path{std::string(rel)};
  fs::path target = root / std::string(kOlderCopiesFolder) / std::string(stamp) / rel_path;
  // Never re-create a backup folder that went away (an unplugged drive's mount point).
  struct stat root_status {};
  if (::stat(root.c_str(), &root_status) != 0) return errno;
  std::error_code ec;
  fs::create_directories(target.parent_path(), ec);
  if (ec) return ec.value();
  if (entry_exists(target)) {
    for (int counter = 2;; ++counter) {
      // Numbers start at 2, so the first clash on "a.txt" tries "a (2).txt", and the next "a
      // (3).txt".
      fs::path candidate = temp_copy_path(target, numbered_name(target.filename(), counter));
      if (!entry_exists(candidate)) {
        target = candidate;
        break;
      }
    }
  }
  // A rename replaces a file already at the target without asking, which is why a free name is
  // looked for first.
  fs::rename(root / rel_path, target, ec);
  return ec ? ec.value() : 0;
}

// Judges the name alone and does not look at whether the entry is a folder.
std::optional<OlderCopySet> parse_set_name(const fs::path& entry) {
  auto when = parse_stamp(path_text(entry.filename()));
  if (!when) return std::nullopt;
  return OlderCopySet{*when, entry};
}

std::vector<OlderCopySet> list_older_copy_sets(const fs::path& backup_folder) {
  std::vector<OlderCopySet> sets;
  std::error_code ec;
  // When the folder is missing, ec is set, the loop does not run and the list is empty.
  fs::directory_iterator it(backup_folder / std::string(kOlderCopiesFolder), ec);
  for (fs::directory_iterator end; !ec && it != end; it.increment(ec)) {
    if (auto set = parse_set_name(it->path())) sets.push_back(*set);
  }
  std::stable_sort(sets.begin(), sets.end(),
                   [](const OlderCopySet& a, const OlderCopySet& b) { return a.when < b.when; });
  return sets;
}

uint64_t older_copy_set_bytes(const fs::path& set) {
  uint64_t bytes = 0;
  std::error_code ec;
  fs::recursive_directory_iterator it(set, fs::directory_options::skip_permission_denied, ec);
  for (fs::recursive_directory_iterator end; !ec && it != end; it.increment(ec)) {
    struct stat st {};
    // st_blocks counts units of 512 bytes, so 8 blocks add 4096. lstat measures a link itself, not
    // the file it points to.
    if (::lstat(it->path().c_str(), &st) == 0 && !S_ISDIR(st.st_mode))
      bytes += static_cast<uint64_t>(st.st_blocks) * 512;
  }
  struct stat st {};
  // The walk visits only what is inside the set, so a set that is itself a file is counted here.
  if (::lstat(set.c_str(), &st) == 0 && !S_ISDIR(st.st_mode)) bytes += static_cast<uint64_t>(st.st_blocks) * 512;
  return bytes;
}

}  // namespace qv
