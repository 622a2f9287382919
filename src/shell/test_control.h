#pragma once
// Remote control of the running window for end-to-end tests, and only for them: it exists only
// when the environment variable QV_TEST_CONTROL names a socket path. One JSON request a line in,
// one JSON answer a line out: run a script in the page, read the window, resize, take a
// screenshot, close, run one of the program's timers (waiting for its end, or not), and have the
// next job start paused.
//
// Under test control the program's own timers (the scheduler's round, the automatic update check)
// never fire by themselves, so a test never races them: it runs each when it chooses.
#include <optional>
#include <string>

#include "app/app_state.h"
#include "shell/main_window.h"

namespace qv {

inline constexpr const char* kTestControlVariable = "QV_TEST_CONTROL";
// A file whose script runs in the page before the page's own, only under test control.
inline constexpr const char* kTestPageScriptVariable = "QV_TEST_PAGE_SCRIPT";
// Set (to anything), only under test control: walks measuring a folder's size wait from the start
// until the test lets them go, so it sees Home before the backup folder's size is known.
inline constexpr const char* kTestHoldFolderWalksVariable = "QV_TEST_HOLD_FOLDER_WALKS";

bool under_test_control();
std::optional<std::string> test_page_script();

void start_test_control_if_asked(MainWindow window, AppState state);

}  // namespace qv
