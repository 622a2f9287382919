#pragma once
// qv-test-install running beside the test: the program's own install of the files of an update
// folder, put in place beside a program, or the program's own undo of an install cut short there.
//
//   qv::test::InstallRun install(world.program(), world.update(), pauses.folder());
//   ASSERT_TRUE(pauses.run_to("move quorvale-backup"));
//   install.kill_now();                            // as a power cut would stop it
//   auto undo = qv::test::InstallRun::undo(world.program(), undo_pauses.folder());
#include <sys/types.h>

#include <filesystem>
#include <string>
#include <vector>

namespace qv::test {

class InstallRun {
 public:
  // Without a pauses folder the install runs through.
  InstallRun(const std::filesystem::path& program, const std::filesystem::path& update,
             const std::filesystem::path& pauses = {});
  // The undo that a start runs before anything else.
  static InstallRun undo(const std::filesystem::path& program, const std::filesystem::path& pauses = {});
  ~InstallRun();
  InstallRun(const InstallRun&) = delete;
  InstallRun& operator=(const InstallRun&) = delete;

  // Ends it at once with SIGKILL and reaps it.
  void kill_now();

  struct Outcome {
    int status = -1;   // 0 installed, 1 refused; -1 killed
    std::string said;  // the install's sentence when it refused
  };
  // Waits for it to end.
  Outcome finish();

 private:
  explicit InstallRun(const std::vector<std::string>& args);

  pid_t pid_ = -1;
  int output_ = -1;
};

}  // namespace qv::test
