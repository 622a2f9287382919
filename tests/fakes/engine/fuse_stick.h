#pragma once
// A small USB stick mounted on a folder for the life of the object, through a FUSE driver as people
// plug them in: exFAT (an image file in the test's folder on a loop device, the exfat-fuse driver)
// or FAT32 (an image file through fusefat, read-write). Both ignore the case of names; FAT keeps
// times in 2 s steps and local time. Needs root and the exfat-fuse, exfatprogs, fusefat and
// dosfstools packages; tests skip without.
#include <filesystem>
#include <string>

namespace qv::test {

enum class StickFormat { exfat, fat32 };

class FuseStick {
 public:
  // `options` go to the driver as they stand ("uid=65534,gid=65534": a drive mounted for another user).
  FuseStick(const std::filesystem::path& image, const std::filesystem::path& at, uintmax_t size,
            const std::string& options = "", StickFormat format = StickFormat::exfat);
  ~FuseStick();
  FuseStick(const FuseStick&) = delete;
  FuseStick& operator=(const FuseStick&) = delete;

  bool mounted() const { return mounted_; }
  // Unmounts and mounts the drive again, so what is read next comes from the drive itself and not
  // from what the system kept of it (the FUSE driver's view of one file under two spellings can
  // differ by a cached page until then).
  bool mount_again();
  // Unmounts the drive, keeping what it holds, so another drive can be mounted in its place; and
  // mounts it again there.
  bool unplug();
  bool plug_in();
  // Mounts the drive again read-only, as a stick with its lock switch on is plugged in; and
  // writable, as once the switch is off again.
  bool plug_in_locked() { return plug_in_again(true); }
  bool plug_in_unlocked() { return plug_in_again(false); }
  // Why it is not mounted, for the skip message.
  const std::string& why_not() const { return why_not_; }

 private:
  bool plug_in_again(bool read_only);
  bool mount();
  bool device_let_go() const;

  std::filesystem::path at_;
  std::string options_;
  StickFormat format_;
  std::filesystem::path image_;
  std::string loop_device_;
  bool mounted_ = false;
  bool read_only_ = false;
  std::string why_not_;
  std::filesystem::path output_;
};

}  // namespace qv::test
