/*
 * Mirrors a directory tree into simulated cameras by polling. Each poll lists the sub-folders,
 * finds or creates a camera for each, refreshes its media, access and faults from disk, and then
 * unplugs the cameras whose folder no longer qualifies. The map of plugged cameras carries
 * identity from one poll to the next, keyed by folder name, so a renamed folder becomes a new
 * device.
 */
#include "helper/sim/sim_folder_watcher.h"

#include <algorithm>
#include <fstream>
#include <set>
#include <sstream>
#include <variant>
#include <vector>

#include <sys/stat.h>
#include <unistd.h>

#include "helper/event_line.h"
#include "helper/sim/sim_device_description.h"
#include "helper/sim/sim_media.h"

namespace qv {

namespace fs = std::filesystem;

namespace {

constexpr const char* kDescriptionFile = "device.json";
constexpr const char* kMediaFolder = "media";
constexpr const char* kNeedsOkMarker = "needs-ok";
constexpr const char* kFailingDownloads = "download-fails";
constexpr const char* kStallingDownloads = "download-stalls";

std::optional<std::string> read_text(const fs::path& path) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return std::nullopt;
  std::ostringstream text;
  text << in.rdbuf();
  return text.str();
}

std::optional<double> modification_seconds(const fs::path& path) {
  struct stat info;
  if (::stat(path.c_str(), &info) != 0) return std::nullopt;
  return static_cast<double>(info.st_mtim.tv_sec) + static_cast<double>(info.st_mtim.tv_nsec) / 1e9;
}

// Regular files under the media folder (links are not followed), in path order.
std::optional<std::vector<CameraItemPtr>> list_media(const fs::path& media_folder) {
  std::error_code error;
  // No media folder gives none, which differs from the empty list that an empty folder gives.
  if (!fs::is_directory(media_folder, error)) return std::nullopt;
  std::vector<fs::path> found;
  for (fs::recursive_directory_iterator it(media_folder, fs::directory_options::skip_permission_denied, error), end;
       !error && it != end; it.increment(error)) {
    if (it->symlink_status(error).type() == fs::file_type::regular) found.push_back(it->path());
  }
  // Directory order is unspecified, so sorting keeps the item order stable between polls.
  std::ranges::sort(found);
  SimMediaBuilder media;
  for (const fs::path& path : found) {
    std::uintmax_t size = fs::file_size(path, error);
    // The catalogue path is relative to the media folder: "media/a/b.jpg" is filed as "a/b.jpg". A
    // file whose size cannot be read is still listed, with size 0.
    media.add_file(path.lexically_relative(media_folder).generic_string(), SimContent(path),
                   error ? 0 : static_cast<std::int64_t>(size), modification_seconds(path));
  }
  return media.items();
}

// Lines "<catalogue path or *>" with an optional TAB and message.
void read_faults(const fs::path& file, SimDownloadFault::Kind kind,
                 std::map<std::string, SimDownloadFault>& faults) {
  std::optional<std::string> text = read_text(file);
  if (!text) return;
  std::istringstream lines(*text);
  std::string line;
  while (std::getline(lines, line)) {
    if (!line.empty() && line.back() == '\r') line.pop_back();
    if (line.empty()) continue;
    std::size_t tab = line.find('\t');
    std::string message = tab == std::string::npos ? kSimReadFailure : line.substr(tab + 1);
    // Without a TAB, substr takes the whole line as the key. A later entry for the same key
    // replaces the earlier one.
    faults[line.substr(0, tab)] = SimDownloadFault{kind, message};
  }
}

}  // namespace

SimFolderWatcher::SimFolderWatcher(RunLoop& loop, SimDeviceBrowser& browser, fs::path root)
    : loop_(loop), browser_(browser), root_(std::move(root)) {}

void SimFolderWatcher::start() {
  poll();
  // The callback holds a bare `this`, so the watcher must outlive its timer on the loop.
  loop_.every(kSimFolderPollInterval, [this] {
    poll();
    return true;
  });
}

void SimFolderWatcher::tell_problem(const std::string& folder_name, const std::string& problem) {
  // A new folder starts with an empty text, so its first problem is told; after that only a
  // changed problem is, not the same one at every poll.
  std::string& told = told_problems_[folder_name];
  if (told == problem) return;
  told = problem;
  write_all(STDERR_FILENO, "qv-phone: simulated device folder \"" + folder_name +
                               "\" is not a device: " + problem + "\n");
}

std::shared_ptr<SimCamera> SimFolderWatcher::device_in(const fs::path& folder) {
  std::string name = folder.filename().string();
  std::error_code error;
  fs::path description_file = folder / kDescriptionFile;
  if (!fs::exists(description_file, error)) return nullptr;
  // A plugged device keeps its first description: edits to the file count only after it has been
  // unplugged and plugged in again. Removing the file is noticed, because that check comes first.
  if (auto plugged = plugged_.find(name); plugged != plugged_.end()) return plugged->second;
  std::optional<std::string> text = read_text(description_file);
  if (!text) {
    tell_problem(name, std::string(kDescriptionFile) + " cannot be read");
    return nullptr;
  }
  auto parsed = parse_sim_device_description(*text);
  if (auto* problem = std::get_if<std::string>(&parsed)) {
    tell_problem(name, std::string(kDescriptionFile) + ": " + *problem);
    return nullptr;
  }
  const auto& description = std::get<SimDeviceDescription>(parsed);
  auto camera = std::make_shared<SimCamera>(loop_, description.facts);
  camera->set_ready_delay(description.ready_delay);
  // Forgetting the old problem lets it be told again if the folder breaks after a later unplug.
  told_problems_.erase(name);
  plugged_[name] = camera;
  browser_.plug(camera);
  return camera;
}

void SimFolderWatcher::refresh(SimCamera& camera, const fs::path& folder) {
  camera.set_media(list_media(folder / kMediaFolder));
  std::error_code error;
  camera.set_access_restricted(fs::exists(folder / kNeedsOkMarker, error));
  std::map<std::string, SimDownloadFault> faults;
  read_faults(folder / kFailingDownloads, SimDownloadFault::Kind::fail, faults);
  // Read second into the same map, so a path named in both files stalls instead of failing.
  read_faults(folder / kStallingDownloads, SimDownloadFault::Kind::stall, faults);
  camera.set_download_faults(std::move(faults));
}

void SimFolderWatcher::poll() {
  std::error_code error;
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(root_, error), end; !error && it != end; it.increment(error)) {
    if (it->is_directory(error)) folders.push_back(it->path());
  }
  // New devices are plugged in path order, whatever order the directory gives.
  std::ranges::sort(folders);
  std::set<std::string> present;
  for (const fs::path& folder : folders) {
    if (auto camera = device_in(folder)) {
      present.insert(folder.filename().string());
      refresh(*camera, folder);
    }
  }
  // Whatever was not seen in this pass is unplugged. If the root cannot be opened, nothing was
  // seen and all devices go.
  for (auto it = plugged_.begin(); it != plugged_.end();) {
    if (present.contains(it->first)) {
      ++it;
      continue;
    }
    browser_.unplug(it->second);
    it = plugged_.erase(it);
  }
}

}  // namespace qv
