/*
 * Lays out a temporary folder that stands in for a Mac: application data, Documents, a volumes
 * folder with the drive, and a system folder of shell scripts named like the real tools. env()
 * points the program at these places, so it has to be passed when the program starts. Tests steer
 * the scripts through files: a hold file keeps a script looping until it is removed, and the USB
 * listing is read afresh on each call.
 */
#include "fakes/page/page_world.h"

#include <sys/stat.h>

#include <fstream>
#include <stdexcept>

#include "fakes/engine/plain_folder_drives.h"

namespace qv::test {
namespace {

std::string quoted(const std::filesystem::path& path) {
  std::string out = "'";
  // Inside single quotes the shell treats everything but the quote itself as plain text, so each
  // quote closes the string, adds an escaped one and reopens it: it's becomes 'it'\''s'.
  for (char c : path.string()) out += c == '\'' ? std::string("'\\''") : std::string(1, c);
  return out + "'";
}

}  // namespace

PageWorld::PageWorld() : folder_("qv-page") {
  std::filesystem::create_directories(data_dir());
  std::filesystem::create_directories(documents());
  std::filesystem::create_directories(drive());
  // Only the parent is made. Were the target folder itself there, mv would put the drive inside it
  // instead of renaming it.
  std::filesystem::create_directories(unplugged_drive().parent_path());
  write_program("/usr/bin/sw_vers", "echo 14.5\n");
  set_processor("Apple M2");
  set_computer_name("Test Mac");
  // "diskutil eject <path>": waits while the hold file exists, then takes the drive away like an
  // unmount does. Any other use answers nothing.
  write_program("/usr/sbin/diskutil", "[ \"$1\" = eject ] || exit 1\n"
                                      "while [ -e " + quoted(folder_ / "hold-eject") + " ]; do sleep 0.05; done\n"
                                      "mv \"$2\" " + quoted(unplugged_drive()) + "\n");
  set_usb_listing("");
  // "ps": lists no running program, once the scan is let go.
  write_program("/bin/ps", "while [ -e " + quoted(folder_ / "hold-scan") + " ]; do sleep 0.05; done\n");
}

void PageWorld::set_computer_name(const std::string& name) const {
  write_program("/usr/sbin/scutil", "echo " + quoted(std::filesystem::path(name)) + "\n");
}

void PageWorld::set_processor(const std::string& brand) const {
  // The name asked for is the script's second argument, after an option. The memory size is in
  // bytes: 16 * 1024^3 = 17179869184.
  write_program("/usr/sbin/sysctl", "case \"$2\" in machdep.cpu.brand_string) echo " + quoted(std::filesystem::path(brand)) +
                                        ";; hw.memsize) echo 17179869184;; esac\n");
}

void PageWorld::set_usb_listing(const std::string& listing) const {
  // The listing is kept in a file of its own, so its text needs no shell quoting.
  write_test_file(folder_ / "ioreg.txt", listing);
  write_program("/usr/sbin/ioreg", "cat " + quoted(folder_ / "ioreg.txt") + "\n");
}

void PageWorld::write_program(const std::string& mac_path, const std::string& script) const {
  // The leading slash is dropped because joining an absolute path would discard the folder before
  // it: /bin/ps becomes system/bin/ps under the temporary folder.
  std::filesystem::path path = folder_ / "system" / mac_path.substr(1);
  write_test_file(path, "#!/bin/sh\n" + script);
  if (::chmod(path.c_str(), 0755) != 0) throw std::runtime_error("chmod " + path.string());
}

nlohmann::ordered_json PageWorld::drive_dest() const {
  return {{"root", drive().string()}, {"kind", "removable"}, {"label", kDriveLabel}, {"folder", kBackupFolder}};
}

void PageWorld::write_settings(const nlohmann::ordered_json& changes) const {
  nlohmann::ordered_json settings = {{"mode", "pick"},          {"picked", nlohmann::ordered_json::array()},
                                     {"extra", nlohmann::ordered_json::array({documents().string()})}, {"dest", drive_dest()},
                                     {"eject_after", false},    {"freq", "daily"},
                                     {"setup_done", true},      {"terms_accepted", kTermsVersion}};
  // Replaces whole top-level keys. A changed "dest" must therefore bring all its fields, since
  // nothing is merged inside it.
  for (const auto& [key, value] : changes.items()) settings[key] = value;
  write_test_file(data_dir() / "settings.json", settings.dump(2));
}

void PageWorld::write_history(const nlohmann::ordered_json& runs) const {
  write_test_file(data_dir() / "history.json", runs.dump());
}

void PageWorld::keep_backup_folder_as_ours() const {
  const std::string id = "0c1d2e3f405162738495a6b7c8d9eaf1";
  // The mark in the folder and the one in the record must be the same id; the file's copy only
  // adds a line end.
  write_test_file(backup_folder() / ".quorvale-backup-folder", id + "\n");
  const nlohmann::ordered_json kept = {{"path", backup_folder().string()}, {"made", 0}, {"mark", id}};
  write_test_file(data_dir() / "backup-folders.json", nlohmann::ordered_json{{"folders", {kept}}}.dump());
}

nlohmann::ordered_json PageWorld::read_settings() const {
  return nlohmann::ordered_json::parse(read_test_file(data_dir() / "settings.json"));
}

void PageWorld::hold_eject(bool on) const {
  if (on) {
    write_test_file(folder_ / "hold-eject", "");
  } else {
    // Removing a file that is not there is no error, so letting go twice does no harm.
    std::filesystem::remove(folder_ / "hold-eject");
  }
}

void PageWorld::hold_scan(bool on) const {
  if (on) {
    write_test_file(folder_ / "hold-scan", "");
  } else {
    std::filesystem::remove(folder_ / "hold-scan");
  }
}

// Call this once the eject has finished: rename throws while the drive has not yet been moved to
// the unplugged place.
void PageWorld::plug_drive_back_in() const { std::filesystem::rename(unplugged_drive(), drive()); }

std::map<std::string, std::string> PageWorld::env() const {
  return {{"QV_APP_DATA_DIR", data_dir().string()},
          {"QV_VOLUMES_DIR", (folder_ / "Volumes").string()},
          {"QV_SYSTEM_ROOT", (folder_ / "system").string()},
          {kSystemVolumeVariable, kElsewhereVolume}};
}

}  // namespace qv::test
