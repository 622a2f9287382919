#include "phone/look/phone_info.h"

#include <filesystem>
#include <system_error>
#include <vector>

#include "common/platform_roots.h"
#include "common/text.h"
#include "engine/place/backup_sources.h"
#include "phone/details/brand_key.h"
#include "phone/details/iphone_model.h"
#include "phone/details/iphone_serial.h"
#include "phone/details/multiplexer_probe.h"
#include "phone/look/phone_look_cache.h"

namespace qv {

namespace {

using ojson = nlohmann::ordered_json;

void apply_iphone_details(PhoneInfo& info, const IphoneDetails& details) {
  info.apple_reached = details.reached;
  if (details.reached) info.trusted = details.trusted ? 1 : 0;
  info.model = details.model;
  info.model_code = details.model_code;
  const IphonePlug plug = iphone_plug(details.model_code);
  info.connector = plug.connector;
  info.fast_usb = plug.fast_usb;
  info.os = details.os_version.empty() ? std::string() : "iOS " + details.os_version;
}

}  // namespace

ojson phone_info_json(const PhoneInfo& info) {
  return ojson{{"brand", info.brand},
               {"model", info.model},
               {"model_code", info.model_code},
               {"os", info.os},
               {"connector", info.connector},
               {"fast_usb", info.fast_usb},
               {"apple_service", info.apple_service},
               {"apple_driver", info.apple_driver},
               {"apple_reached", info.apple_reached},
               {"trusted", static_cast<int>(info.trusted)},
               {"look", info.look ? phone_look_json(*info.look) : ojson(nullptr)},
               {"on_drive_files", info.on_drive_files},
               {"on_drive_bytes", info.on_drive_bytes},
               {"icloud_photos", info.icloud_photos}};
}

PhoneInfoSources process_phone_info_sources() { return {usbmuxd_running, &iphone_details_cache()}; }

PhoneInfo phone_info(const ConnectedPhone& phone) { return phone_info(phone, process_phone_info_sources()); }

PhoneInfo phone_info(const ConnectedPhone& phone, const PhoneInfoSources& sources) {
  PhoneInfo info;
  info.brand = brand_key(phone);
  if (std::optional<PhoneLookEntry> stored = stored_phone_look(phone.key)) {
    info.look = std::move(stored->look);
    info.on_drive_files = stored->on_drive_files;
    info.on_drive_bytes = stored->on_drive_bytes;
  }
  if (info.brand != "apple") {
    info.model = phone.name;
    if (phone.label != phone.name) info.model_code = phone.label;
    return info;
  }
  info.apple_driver = true;
  info.apple_service = sources.multiplexer_running();
  info.icloud_photos = icloud_photos_folder();
  const std::string serial = normalize_serial(phone.serial);
  if (serial.empty()) return info;
  if (std::optional<IphoneDetails> details = sources.iphone->details(serial, info.apple_service))
    apply_iphone_details(info, *details);
  return info;
}

std::string icloud_photos_folder() {
  std::vector<std::filesystem::path> candidates;
  for (const UserFolder& folder : default_folders())
    if (folder.name == "Pictures") candidates.emplace_back(folder.path);
  if (std::optional<std::filesystem::path> home = home_folder()) candidates.push_back(*home / "Pictures");
  for (const std::filesystem::path& pictures : candidates) {
    const std::filesystem::path icloud = pictures / "iCloud Photos";
    std::error_code error;
    if (std::filesystem::is_directory(icloud, error)) return path_text(icloud);
  }
  return {};
}

}  // namespace qv
