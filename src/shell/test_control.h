#pragma once
// Remote control of the running window for end-to-end tests, and only for them: it exists only
// when the environment variable QV_TEST_CONTROL names a socket path. One JSON request a line in,
// one JSON answer a line out: run a script in the page, read the window, resize, take a
// screenshot, close.
#include "shell/main_window.h"

namespace qv {

inline constexpr const char* kTestControlVariable = "QV_TEST_CONTROL";

void start_test_control_if_asked(MainWindow window);

}  // namespace qv
