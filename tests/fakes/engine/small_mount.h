#pragma once
// A small real file system (tmpfs) mounted on a folder for the life of the object, to meet a full
// or read-only drive for real. Mounting needs root; tests skip when it is refused.
#include <filesystem>
#include <string>

namespace qv::test {

class SmallMount {
 public:
  SmallMount(const std::filesystem::path& at, const std::string& size);
  ~SmallMount();
  SmallMount(const SmallMount&) = delete;
  SmallMount& operator=(const SmallMount&) = delete;

  bool mounted() const { return mounted_; }
  bool remount_read_only();
  // Detaches the file system as a pulled-out drive's is: the folder is left empty at once, while
  // files still open on the file system keep it alive for their holders.
  bool unmount_lazily();

 private:
  std::filesystem::path at_;
  bool mounted_ = false;
};

}  // namespace qv::test
