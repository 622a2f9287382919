// Programs the app runs may leave something behind that holds their output, as a process list
// whose program leaves a child running. However often that happens, the app's descriptors stay
// bounded: under a Mac's default limit of 256 open files, a backup after 150 such runs still works.
#include <signal.h>
#include <sys/resource.h>

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "fakes/page/page_driver.h"
#include "fakes/page/page_world.h"

namespace qv {
namespace {

using nlohmann::ordered_json;
namespace fs = std::filesystem;

// The ids a fake program noted of the children it left running; they are ended with the test.
class Leftovers {
 public:
  Leftovers() : folder_("qv-leftovers") {}
  ~Leftovers() {
    for (pid_t pid : pids()) ::kill(pid, SIGKILL);
  }
  fs::path list() const { return folder_ / "pids"; }
  std::vector<pid_t> pids() const {
    std::vector<pid_t> ids;
    std::ifstream in(list());
    for (pid_t pid; in >> pid;) ids.push_back(pid);
    return ids;
  }

 private:
  test::TempFolder folder_;
};

TEST(PageLeftRunning, ABackupAfterManyProgramsLeftAChildHoldingTheirOutput) {
  test::PageWorld world;
  test::write_test_file(world.documents() / "budget.csv", "month,amount\n");
  world.write_settings({{"freq", "manual"}});
  Leftovers leftovers;
  // The process list behind the cloud folders, whose program leaves a child with its streams.
  const fs::path ps = fs::path(world.env().at("QV_SYSTEM_ROOT")) / "bin/ps";
  test::write_test_file(ps, "#!/bin/sh\nsleep 600 &\necho $! >> '" + leftovers.list().string() + "'\necho launchd\n");
  fs::permissions(ps, fs::perms::owner_all);
  test::AppUnderTest app(world.env());
  test::PageDriver page(app);
  page.wait_for("document.querySelector('#hero')");
  rlimit limit{};
  ASSERT_EQ(::prlimit(app.pid(), RLIMIT_NOFILE, nullptr, &limit), 0);
  limit.rlim_cur = 256;
  ASSERT_EQ(::prlimit(app.pid(), RLIMIT_NOFILE, &limit, nullptr), 0);

  EXPECT_EQ(page.js("let answered = 0;"
                    "for (let i = 0; i < 150; i++) answered += Array.isArray(await QvShell.invoke('cloud_folders'));"
                    "return answered;"),
            150);
  EXPECT_GE(leftovers.pids().size(), 150u);

  const ordered_json job = page.js(
      "await QvShell.invoke('start_backup');"
      "for (;;) {"
      "  const status = await QvShell.invoke('job_status');"
      "  if (!status.job.running) return status.job;"
      "  await new Promise((ok) => setTimeout(ok, 50));"
      "}");
  EXPECT_EQ(job["error"], nullptr) << job.dump();
  EXPECT_EQ(job["result"]["problems"], ordered_json::array()) << job.dump();
  EXPECT_EQ(test::read_test_file(world.backup_folder() / "Documents" / "budget.csv"), "month,amount\n");
  for (pid_t pid : leftovers.pids()) EXPECT_EQ(::kill(pid, 0), 0) << "a child left running was ended";
}

}  // namespace
}  // namespace qv
