/*
 * Writes the Apple half of the report by appending lines to one string that is handed down from
 * the service to each device and then to its files. Requests to the service or a phone run as
 * timed steps whose failure is kept as text. A failed step ends only what depends on it: without a
 * lockdown answer or a file service the rest of that iPhone is skipped, and the next device still
 * gets its turn. Text from a phone passes through phone_text before it is shown, while paths sent
 * back to it are built from the unshortened names.
 */
#include "phone/diagnostics/apple_service_report.h"

#include <cstdint>
#include <cstdio>
#include <memory>
#include <optional>
#include <variant>
#include <vector>

#include "common/text.h"
#include "iphone/afc_client.h"
#include "iphone/pairing_record.h"
#include "phone/details/phone_text.h"

namespace qv {

namespace {

// Caps both the top folders named and the camera folder lines.
constexpr std::size_t kShownNames = 12;
constexpr std::size_t kShownExamples = 3;
// Real camera folders are numbered 100 to 999; a phone that names more gets no more questions.
constexpr std::size_t kMaxCameraFoldersListed = 1000;

std::string join(const std::vector<std::string>& parts) {
  std::string out;
  // The separator depends on the text so far, so empty parts at the front add no comma.
  for (const std::string& part : parts) out += (out.empty() ? "" : ", ") + part;
  return out;
}

std::string connection_text(const MuxConnectionType& connection) {
  if (std::holds_alternative<MuxConnectionUsb>(connection)) return "USB";
  if (const auto* network = std::get_if<MuxConnectionNetwork>(&connection))
    return "Wi-Fi " + mux_network_address_text(*network);
  // std::get throws if the variant holds anything else, so a new connection type needs its own
  // branch above.
  return phone_text(std::get<MuxConnectionUnknown>(connection).text);
}

std::string gigabytes(std::uint64_t bytes) {
  char text[64];
  // Decimal gigabytes, not powers of 1024: 127989493760 bytes give "128.0 GB". The buffer has room
  // for the largest 64-bit count.
  std::snprintf(text, sizeof text, "%.1f GB", static_cast<double>(bytes) / 1e9);
  return text;
}

// What the user can do about a file service that did not open.
std::string file_service_hint(const std::string& failure) {
  // Looks for error names inside the failure text, so rewording those failures silently loses the
  // hint. The result starts with a space because it is put straight after a finished sentence; an
  // unknown failure gives an empty string.
  if (failure.find("PasswordProtected") != std::string::npos) return " The iPhone is locked: unlock it and try again.";
  if (failure.find("InvalidHostID") != std::string::npos || failure.find("Pair") != std::string::npos)
    return " It does not trust this PC: unplug it, unlock it, plug it in and tap Trust.";
  return {};
}

TimedStep<AfcListing> list_timed(AfcClient& files, const std::string& path, const StepLimit& limit) {
  TimedStep<AfcListing> listing = time_limited<AfcListing>(limit, [&] { return afc_read_dir(files, path); });
  // Must come right after the step, before another request goes out over the same connection.
  close_if_broken(files.connection, listing);
  return listing;
}

// The first `most` names other than "." and "..", safe to show.
std::vector<std::string> shown_names(const AfcListing& listing, std::size_t most) {
  std::vector<std::string> shown;
  listing.for_each_name([&](std::string_view name) {
    // Tested before the name is added, so the list never grows past `most`, even when that is 0.
    if (shown.size() == most) return false;
    if (not_dot_entry(name)) shown.push_back(phone_text(utf8_lossy(name)));
    return true;
  });
  return shown;
}

// What the camera folders hold. Only the first lines and names are kept: a phone that names a
// million folders costs no more memory than one that names a thousand.
struct CameraSurvey {
  // Counts all folders named, also those past the bound on `folders`, so the report can say how
  // many were left out.
  std::uint64_t folder_count = 0;
  std::vector<std::string> folders;  // the first kMaxCameraFoldersListed, as the phone spells them
  std::vector<std::string> lines;    // the first kShownNames folder lines
  // The sum over the folders that could be listed.
  std::uint64_t files = 0;
  // Taken from the first listed folder that has a name to show.
  std::vector<std::string> examples;

  void add_line(std::string line) {
    if (lines.size() < kShownNames) lines.push_back(std::move(line));
  }
};

void survey_folder(CameraSurvey& survey, AfcClient& files, const std::string& folder, const StepLimit& limit) {
  // The path uses the folder's kept name; the shortened, cleaned form below is for display only
  // and might not name a folder on the phone.
  TimedStep<AfcListing> listing = list_timed(files, "/DCIM/" + folder, limit);
  const std::string shown = phone_text(folder);
  if (!listing.ok()) {
    // A folder that fails still takes a line, so it is not counted again among the "more folders".
    survey.add_line("DCIM/" + shown + ": could not list (" + phone_text(listing.failure) + ")");
    return;
  }
  std::uint64_t count = 0;
  listing.value->for_each_name([&](std::string_view name) {
    // The bool adds 1 for a real name and 0 for a dot entry.
    count += not_dot_entry(name);
    return true;
  });
  survey.files += count;
  // An empty folder leaves the examples empty, so the next folder gets to supply them.
  if (survey.examples.empty()) survey.examples = shown_names(*listing.value, kShownExamples);
  survey.add_line("DCIM/" + shown + ": " + std::to_string(count) + " files");
}

void report_camera_folders(std::string& out, CameraSurvey& survey) {
  out += "   DCIM: " + std::to_string(survey.folder_count) + " folder(s), " + std::to_string(survey.files) +
         " photo and video files in all\n";
  for (const std::string& line : survey.lines) out += "      " + line + "\n";
  // Folders without a shown line: past the first twelve, or never asked for.
  if (survey.folder_count > survey.lines.size())
    out += "      ... and " + std::to_string(survey.folder_count - survey.lines.size()) + " more folders\n";
  if (!survey.examples.empty()) out += "      e.g. " + join(survey.examples) + "\n";
  out += survey.files > 0 ? "   RESULT: this way CAN see the photos.\n"
                          : "   RESULT: this way also sees no photos (they may be in iCloud only: Settings, Photos, "
                            "Optimize iPhone Storage).\n";
}

// Storage, top folders and camera folders of an open file service.
void report_files(std::string& out, AfcClient& files, const PhoneStepLimits& limits) {
  TimedStep<AfcDeviceInfo> info =
      time_limited<AfcDeviceInfo>(limits.storage, [&] { return afc_device_info(files); });
  close_if_broken(files.connection, info);
  // Storage is an extra: when it cannot be read its line is left out and the report goes on. The
  // same holds for the top folders below.
  if (info.ok()) {
    const std::uint64_t total = info.value->total_bytes;
    // A phone that claims more free than total space gives 0 used; the unsigned subtraction would
    // otherwise wrap to a huge number.
    const std::uint64_t used = info.value->free_bytes > total ? 0 : total - info.value->free_bytes;
    out += "   storage: " + gigabytes(used) + " used of " + gigabytes(total) + "\n";
  }

  TimedStep<AfcListing> top = list_timed(files, "/", limits.root_listing);
  if (top.ok()) out += "   top folders: " + join(shown_names(*top.value, kShownNames)) + "\n";

  TimedStep<AfcListing> camera = list_timed(files, "/DCIM", limits.camera_listing);
  if (!camera.ok()) {
    out += "   DCIM: could not list it (" + phone_text(camera.failure) + ")\n";
    return;
  }
  CameraSurvey survey;
  // Walks the names to the end even after `folders` is full, because folder_count must cover them
  // all.
  camera.value->for_each_name([&](std::string_view name) {
    if (!not_dot_entry(name)) return true;
    ++survey.folder_count;
    if (survey.folders.size() < kMaxCameraFoldersListed) survey.folders.push_back(utf8_lossy(name));
    return true;
  });
  // The names needed are copied by now, so the whole listing is let go before the many folder
  // requests.
  camera.value.reset();
  const IoClock::time_point budget_end = IoClock::now() + limits.camera_folders_budget;
  for (const std::string& folder : survey.folders) {
    // The budget is checked only between folders: one that starts just before the end still gets
    // its full folder_listing limit. Folders not reached show up in the "more folders" count.
    if (IoClock::now() >= budget_end) break;
    survey_folder(survey, files, folder, limits.folder_listing);
  }
  report_camera_folders(out, survey);
}

void report_iphone(std::string& out, const MuxDevice& device, const MuxAddress& address,
                   const PhoneStepLimits& limits) {
  out += "\n   -- iPhone " + phone_text(device.udid) + " (" + connection_text(device.connection) + ")\n";
  // A phone seen over Wi-Fi gets its heading and no questions.
  if (!std::holds_alternative<MuxConnectionUsb>(device.connection)) return;

  // A missing pair record is only reported; the steps below still run and show what really fails.
  TimedStep<PairingRecord> trust =
      time_limited<PairingRecord>(limits.pair_record, [&] { return read_pair_record_at(address, device.udid); });
  out += trust.ok() ? "   trusts this PC: yes (pair record found)\n"
                    : "   trusts this PC: NO pair record (" + phone_text(trust.failure) +
                          "). Unlock the iPhone and tap Trust, or open Apple Devices once with it plugged in.\n";
  trust.value.reset();

  // Declared before both clients, so it is destroyed after them.
  std::unique_ptr<DeviceLink> link = phone_link_for(device, address);
  {
    // The inner scope ends the lockdown client before the file service is opened.
    TimedStep<LockdownClient> lockdown = lockdown_connect_timed(*link, limits.lockdown);
    if (!lockdown.ok()) {
      out += "   could not talk to it: " + phone_text(lockdown.failure) + "\n";
      return;
    }
    std::vector<std::string> pairs;
    for (const char* key : {"DeviceName", "ProductType", "ProductVersion"}) {
      TimedStep<PlistValue> value = lockdown_get_value_timed(*lockdown.value, key, limits.value);
      // A value that fails or is not a string is passed over, so one refusal does not hide the
      // others.
      const std::string* text = value.ok() ? value.value->get_if<std::string>() : nullptr;
      if (text != nullptr) pairs.push_back(std::string(key) + " " + phone_text(*text));
    }
    out += "\n   phone: " + (pairs.empty() ? std::string("(it did not say)") : join(pairs)) + "\n";
  }

  TimedStep<AfcClient> files = time_limited<AfcClient>(limits.file_service, [&] { return afc_connect(*link); });
  if (!files.ok()) {
    out += "   photos: could not open its files (" + phone_text(files.failure) + ")." +
           file_service_hint(files.failure) + "\n";
    return;
  }
  report_files(out, *files.value, limits);
}

}  // namespace

// Other names that begin with a dot, such as "...", give true and are counted and shown.
bool not_dot_entry(std::string_view name) { return name != "." && name != ".."; }

std::string apple_service_report(bool multiplexer_running, const PhoneStepLimits& limits) {
  std::string out = "\n== Apple phone service (the iTunes / Apple Devices way)\n";
  if (!multiplexer_running) {
    out += "   service: NOT running. Apple Devices (Microsoft Store) or iTunes is not installed, or its service is "
           "stopped.\n";
    return out;
  }
  out += "   service: running\n";
  const MuxAddress address = default_mux_address();
  TimedStep<std::vector<MuxDevice>> devices =
      time_limited<std::vector<MuxDevice>>(limits.device_list, [&] { return list_mux_devices(address); });
  if (!devices.ok()) {
    out += "   could not ask it for devices: " + phone_text(devices.failure) + "\n";
    return out;
  }
  // Counts each entry of the list, Wi-Fi ones included, though only USB ones are questioned.
  out += "   iPhones it sees: " + std::to_string(devices.value->size()) + "\n";
  for (const MuxDevice& device : *devices.value) report_iphone(out, device, address, limits);
  return out;
}

}  // namespace qv
