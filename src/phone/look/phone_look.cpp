#include "phone/look/phone_look.h"

#include <optional>
#include <system_error>
#include <vector>

#include <dirent.h>
#include <sys/stat.h>

#include <cerrno>
#include <cstring>

#include "app/settings.h"
#include "common/local_time.h"
#include "phone/helper/connected_phones.h"
#include "phone/helper/helper_link.h"
#include "phone/copy/phone_folder_name.h"
#include "phone/look/phone_look_cache.h"
#include "phone/copy/phone_media.h"
#include "phone/look/phones_answer.h"

namespace qv {

namespace {

namespace fs = std::filesystem;

PhoneLook catalogue_look(const ConnectedPhone& phone) {
  std::optional<HelperDevice> device = helper_device(phone.id);
  if (device && device->catalog && !device->catalog->empty())
    return media_stats(phone_media_files(*device->catalog, device->kind));
  PhoneLook nothing;
  nothing.problem = kPhoneNotSharing;
  nothing.at = now_secs();
  return nothing;
}

bool is_real_folder(const fs::path& path) {
  std::error_code error;
  return fs::symlink_status(path, error).type() == fs::file_type::directory;
}

// The phone's folder when it is one plain folder inside the backup's "Phones" folder and neither
// is a link: the look never counts anything outside it.
std::optional<fs::path> own_phone_folder(const std::string& key) {
  const std::optional<fs::path> phones = phones_folder(load_settings());
  if (!phones) return std::nullopt;
  for (const PhoneStatus& status : list_phones()) {
    if (status.key != key) continue;
    if (status.folder.empty()) return std::nullopt;
    const fs::path folder(status.folder);
    if (folder.parent_path() != *phones || !is_plain_folder_name(folder.filename().string())) return std::nullopt;
    if (!is_real_folder(*phones) || !is_real_folder(folder)) return std::nullopt;
    return folder;
  }
  return std::nullopt;
}

}  // namespace

bool list_folder(const fs::path& folder, const std::function<void(const ListedItem&)>& each) {
  // A listing that fails this often in a row will not get past its error.
  constexpr int kErrorsInARow = 8;
  DIR* dir = ::opendir(folder.c_str());
  if (!dir) return false;
  int errors = 0;
  for (;;) {
    errno = 0;
    const dirent* entry = ::readdir(dir);
    if (!entry) {
      if (errno == 0) break;
      each(std::error_code(errno, std::generic_category()));
      if (++errors >= kErrorsInARow) break;
      continue;
    }
    errors = 0;
    if (std::strcmp(entry->d_name, ".") == 0 || std::strcmp(entry->d_name, "..") == 0) continue;
    each(std::string(entry->d_name));
  }
  ::closedir(dir);
  return true;
}

OnDriveCount count_phone_folder(const fs::path& folder, std::chrono::steady_clock::time_point deadline,
                                const FolderLister& list) {
  OnDriveCount count;
  std::vector<fs::path> stack{folder};
  while (!stack.empty()) {
    if (std::chrono::steady_clock::now() > deadline) break;
    const fs::path current = std::move(stack.back());
    stack.pop_back();
    list(current, [&](const ListedItem& item) {
      const std::string* name = std::get_if<std::string>(&item);
      if (!name) return;  // an entry the listing could not give
      const fs::path path = current / *name;
      struct stat info {};
      if (::lstat(path.c_str(), &info) != 0) return;  // its type cannot be read
      if (S_ISDIR(info.st_mode)) {
        stack.push_back(path);
        return;
      }
      ++count.files;
      count.bytes += static_cast<uint64_t>(info.st_size);
    });
  }
  return count;
}

std::variant<PhoneInfo, std::string> look_phone(const std::string& key) {
  std::optional<ConnectedPhone> phone = connected_phone_with_key(connected_phones(), key);
  if (!phone) return std::string(kPhoneNotPluggedIn);
  PhoneLookEntry entry{catalogue_look(*phone), 0, 0};
  if (std::optional<fs::path> folder = own_phone_folder(key)) {
    const OnDriveCount on_drive = count_phone_folder(*folder, std::chrono::steady_clock::now() + kOnDriveWalkLimit);
    entry.on_drive_files = on_drive.files;
    entry.on_drive_bytes = on_drive.bytes;
  }
  store_phone_look(key, std::move(entry));
  return phone_info(*phone);
}

}  // namespace qv
