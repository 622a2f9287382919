#include <gtest/gtest.h>

#include "common/process_runner.h"
#include "fakes/common/scoped_env.h"
#include "fakes/common/temp_folder.h"
#include "fakes/common/build_folders.h"

namespace qv {
namespace {

TEST(ShellStartup, WithoutADisplayTheProgramStopsWithItsMessageAndStatus101) {
  test::TempFolder home("qv-nodisplay");
  test::ScopedEnv h("HOME", home.path().string());
  test::ScopedEnv display("DISPLAY", std::nullopt);
  test::ScopedEnv wayland("WAYLAND_DISPLAY", std::nullopt);
  test::ScopedEnv applications("QV_APPLICATIONS_DIR", (home / "Applications").string());
  ProgramRun run;
  run.program = test::program_folder() + "/quorvale-backup";
  run.map_system_root = false;
  ProgramResult r = run_program(run);
  ASSERT_TRUE(r.started);
  EXPECT_EQ(r.exit_code, 101);
  EXPECT_NE(r.err.find("error while running Quorvale Backup: "), std::string::npos) << r.err;
}

}  // namespace
}  // namespace qv
