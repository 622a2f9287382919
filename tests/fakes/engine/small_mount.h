#pragma once
// A small real file system (tmpfs) mounted on a folder for the life of the object, to meet a full
// or read-only drive for real. Mounting needs root; tests skip when it is refused.
#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class SmallMount {
 public:
  SmallMount(const std::filesystem::path& at, const std::string& size);
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  bool mounted() const { return mounted_; }
  bool remount_read_only();
  bool remount_read_write();
  // Detaches the file system as a pulled-out drive's is: the folder is left empty at once, while
  // files still open on the file system keep it alive for their holders.
  bool unmount_lazily();
  // Shows the file system at another folder too, as the same drive plugged in there (a bind
  // mount), and takes it away from there again; what it holds stays on the mount meanwhile, so
  // drives can take turns at one place.
  bool plug_in_at(const std::filesystem::path& place);
  bool unplug_from(const std::filesystem::path& place);
  // Takes a place where another program (a fake mount helper) showed the file system as one of
  // its own, so that it is taken away there too when the object dies.
  void adopt_place(const std::filesystem::path& place) { places_.push_back(place); }

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
  std::vector<std::filesystem::path> places_;
};

}  // namespace qv::test
