/*
 * Chooses which entries of a phone's catalogue are copied and sums up the chosen files for
 * display. The choice goes through pick(), which drops hidden paths and then applies a test that
 * depends on the kind of phone. The statistics work from names and listed sizes alone, so dates
 * come from digits in the path and not from mtime.
 */
#include "phone/copy/phone_media.h"

#include <algorithm>
#include <array>

#include "common/ascii_case.h"
#include "common/local_time.h"
#include "common/text.h"

namespace qv {
namespace {

constexpr std::array<std::string_view, 6> kAndroidMediaFolders{"DCIM",     "Pictures",  "Movies",
                                                               "Download", "Documents", "Recordings"};
constexpr std::string_view kWhatsAppMedia = "Android/media/com.whatsapp/WhatsApp/Media/";
constexpr std::array<std::string_view, 15> kMediaExtensions{"jpg", "jpeg", "heic", "heif", "png",
                                                            "gif", "webp", "dng",  "raw",  "mp4",
                                                            "mov", "m4v",  "3gp",  "avi",  "mkv"};

std::string_view file_name_of(std::string_view path) {
  const size_t slash = path.rfind('/');
  return slash == std::string_view::npos ? path : path.substr(slash + 1);
}

// The month named by a run of six or more digits, or empty.
std::string month_of_run(std::string_view run) {
  // The first four digits are the year and the next two the month; further digits are ignored.
  // "20230415" gives "2023-04", while "13579024" fails the year range, which weeds out many plain
  // counters.
  if (run.size() < 6) return {};
  const int year = std::stoi(std::string(run.substr(0, 4)));
  const int month = std::stoi(std::string(run.substr(4, 2)));
  if (year < 1995 || year > 2100 || month < 1 || month > 12) return {};
  return std::string(run.substr(0, 4)) + "-" + std::string(run.substr(4, 2));
}

// Keeps the catalogue's own index in each entry, since positions in the shorter list no longer
// match it.
std::vector<PhoneFile> pick(const std::vector<CatalogEntry>& catalogue,
                            const std::function<bool(std::string_view)>& test) {
  std::vector<PhoneFile> files;
  for (const CatalogEntry& entry : catalogue)
    if (visible_path(entry.path, test)) files.push_back({entry.path, entry.index, entry.size, entry.mtime});
  return files;
}

}  // namespace

// The ordered type writes the keys in the order given here.
nlohmann::ordered_json phone_look_json(const PhoneLook& look) {
  return {{"files", look.files},           {"bytes", look.bytes},
          {"media", look.media},           {"oldest", look.oldest},
          {"newest", look.newest},         {"storage_total", look.storage_total},
          {"storage_free", look.storage_free}, {"problem", look.problem},
          {"at", look.at}};
}

// Looks at folders as well as the file name, so "DCIM/.thumbnails/1.jpg" is hidden. The test gets
// the whole path, and only when no piece is hidden.
bool visible_path(std::string_view path, const std::function<bool(std::string_view)>& test) {
  std::string_view rest = path;
  while (!rest.empty()) {
    const size_t slash = rest.find('/');
    const std::string_view piece = rest.substr(0, slash);
    // "." and ".." are no hidden names: such a path goes on to the copy, which fails it on its own line.
    if (piece.starts_with('.') && piece != "." && piece != "..") return false;
    if (slash == std::string_view::npos) break;
    rest.remove_prefix(slash + 1);
  }
  return test(path);
}

bool android_media_path(std::string_view path) {
  const std::string_view top = path.substr(0, path.find('/'));
  for (const std::string_view folder : kAndroidMediaFolders)
    if (ascii_iequals(top, folder)) return true;
  // Unlike the top folders above, this prefix must match in case.
  return path.starts_with(kWhatsAppMedia);
}

// The wider choice applies only when the media folders gave nothing at all; a single visible file
// in Download is enough to rule it out. Files at the top level, outside any folder, are not part
// of it.
std::vector<PhoneFile> phone_media_files(const std::vector<CatalogEntry>& catalogue, std::string_view kind) {
  if (kind == "iphone") return pick(catalogue, [](std::string_view) { return true; });
  std::vector<PhoneFile> media = pick(catalogue, android_media_path);
  if (!media.empty()) return media;
  return pick(catalogue, [](std::string_view path) {
    return path.find('/') != std::string_view::npos && !path.starts_with("Android/");
  });
}

// Goes by the extension of the last piece, in any case: "DCIM/A.HEIC" counts, while a dot in a
// folder name does not matter.
bool is_media_name(std::string_view path) {
  const std::string name = lower_unicode(file_name_of(path));
  const size_t dot = name.rfind('.');
  if (dot == std::string::npos) return false;
  const std::string_view extension = std::string_view(name).substr(dot + 1);
  return std::find(kMediaExtensions.begin(), kMediaExtensions.end(), extension) != kMediaExtensions.end();
}

// Gives the month of the first run that names one, reading from the left, so a dated folder wins
// over the file name. In "DCIM/100APPLE/IMG_20230415.jpg" the run "100" is too short and the next
// gives "2023-04".
std::string month_of_path(std::string_view path) {
  size_t run_start = std::string_view::npos;
  // Goes one step past the end, so that a run closing the path is tested too.
  for (size_t i = 0; i <= path.size(); ++i) {
    const bool digit = i < path.size() && path[i] >= '0' && path[i] <= '9';
    if (digit) {
      if (run_start == std::string_view::npos) run_start = i;
      continue;
    }
    // A run ends at any other character, "/" included, so a run never spans two pieces.
    if (run_start != std::string_view::npos) {
      if (std::string month = month_of_run(path.substr(run_start, i - run_start)); !month.empty()) return month;
      run_start = std::string_view::npos;
    }
  }
  return {};
}

// Files and bytes cover the whole list; media and months cover only names with a media extension.
// The storage figures and the problem keep their defaults here.
PhoneLook media_stats(const std::vector<PhoneFile>& files) {
  PhoneLook look;
  std::vector<std::string> months;
  for (const PhoneFile& file : files) {
    ++look.files;
    look.bytes += file.size;
    if (!is_media_name(file.path)) continue;
    ++look.media;
    if (std::string month = month_of_path(file.path); !month.empty()) months.push_back(std::move(month));
  }
  if (!months.empty()) {
    // "YYYY-MM" has a fixed width, so text order is also time order.
    const auto [oldest, newest] = std::minmax_element(months.begin(), months.end());
    look.oldest = *oldest;
    look.newest = *newest;
  }
  look.at = now_secs();
  return look;
}

}  // namespace qv
