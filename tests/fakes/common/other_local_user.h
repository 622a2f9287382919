#pragma once
// A second local user of this computer, made for one test (useradd, as root) and removed after, to
// play the other user who can read what is readable by all and holds the kernel's locks on it.
//
//   qv::test::OtherLocalUser other;
//   if (!other.made()) GTEST_SKIP() << other.why_not();
//   auto held = other.hold_lock_on(folder);   // a process of that user holds flock on it
#include <sys/types.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

namespace qv::test {

class OtherLocalUser {
 public:
  OtherLocalUser();
  ~OtherLocalUser();
  OtherLocalUser(const OtherLocalUser&) = delete;
  OtherLocalUser& operator=(const OtherLocalUser&) = delete;

  bool made() const { return made_; }
  // One sentence for the skipped test when the user could not be made.
  const std::string& why_not() const { return why_not_; }
  uid_t uid() const { return uid_; }
  gid_t gid() const { return gid_; }

  // Runs a program as this user to its end: its exit status, or -1 when it did not end by itself.
  // `said` gets what it wrote on standard error.
  int run(const std::vector<std::string>& command, std::string* said = nullptr) const;

  // A process of this user that holds the lock (flock) of the path, as util-linux flock(1) takes
  // it, until the object dies.
  class HeldLock {
   public:
    HeldLock(pid_t pid, int input) : pid_(pid), input_(input) {}
    ~HeldLock();
    HeldLock(const HeldLock&) = delete;
    HeldLock& operator=(const HeldLock&) = delete;

   private:
    pid_t pid_;
    int input_;  // closing it ends the process
  };
  // Nothing when the user could not take it (the path cannot be reached, or another holds it);
  // `said` then tells why.
  std::unique_ptr<HeldLock> hold_lock_on(const std::filesystem::path& path, std::string* said = nullptr) const;

 private:
  // The program line that runs `command` as this user.
  std::vector<std::string> as_this_user(const std::vector<std::string>& command) const;

  std::string name_;
  bool made_ = false;
  std::string why_not_;
  uid_t uid_ = 0;
  gid_t gid_ = 0;
};

// Lets every user of the computer reach the path: each folder from `from` down to it gets
// search and read access for all (tests keep their folders to their own user at first).
void let_every_user_reach(const std::filesystem::path& path, const std::filesystem::path& from);

}  // namespace qv::test
