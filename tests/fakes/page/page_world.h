#pragma once
// The world around the program for page tests: an application data folder, a backup drive under
// the volumes folder, a Documents folder to back up, and the system programs the program runs
// (fake ones that answer like a Mac's). Pass env() to AppUnderTest.
//
//   qv::test::PageWorld world;
//   world.write_settings({{"dest", world.drive_dest()}});
//   qv::test::AppUnderTest app(world.env());
#include <filesystem>
#include <map>
#include <string>

#include <nlohmann/json.hpp>

#include "fakes/common/temp_folder.h"

namespace qv::test {

class PageWorld {
 public:
  PageWorld();

  std::filesystem::path data_dir() const { return folder_ / "data"; }
  std::filesystem::path documents() const { return folder_ / "Documents"; }
  std::filesystem::path drive() const { return folder_ / "Volumes" / kDriveLabel; }
  // Where the fake disk utility moves the drive when it ejects it.
  std::filesystem::path unplugged_drive() const { return folder_ / "Unplugged" / kDriveLabel; }
  std::filesystem::path backup_folder() const { return drive() / kBackupFolder; }

  // The settings of a finished first setup with terms accepted, backing up documents() onto
  // drive(), with the given keys replaced.
  void write_settings(const nlohmann::ordered_json& changes = nlohmann::ordered_json::object()) const;
  void write_history(const nlohmann::ordered_json& runs) const;
  // backup_folder() carries a mark whose id the program's record keeps, as a backup leaves it: the
  // folder is proven ours, and may be renamed.
  void keep_backup_folder_as_ours() const;
  nlohmann::ordered_json read_settings() const;
  nlohmann::ordered_json drive_dest() const;

  // While held, ejecting the drive waits: a backup that ejects stays in its last phase.
  void hold_eject(bool on) const;
  void plug_drive_back_in() const;
  // While held, the scan of this computer waits (at its list of running programs).
  void hold_scan(bool on) const;

  // The computer's name the fake system answers (before the program starts; "Test Mac" at first).
  void set_computer_name(const std::string& name) const;
  // The processor's name the fake system answers (before the program starts).
  void set_processor(const std::string& brand) const;
  // What the fake USB registry lists ("ioreg -p IOUSB -l -w0"); empty at first.
  void set_usb_listing(const std::string& listing) const;

  std::map<std::string, std::string> env() const;

  static constexpr const char* kDriveLabel = "Backup Drive";
  static constexpr const char* kBackupFolder = "Quorvale Backup";
  static constexpr int kTermsVersion = 3;  // legal/terms.json

 private:
  void write_program(const std::string& mac_path, const std::string& script) const;

  TempFolder folder_;
};

}  // namespace qv::test
