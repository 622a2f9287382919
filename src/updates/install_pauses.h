#pragma once
// For tests only: an install or an undo that stops before each of its steps, so that a test can
// start another copy of the program, or kill this one, at the step it chooses. It stops only
// while QV_TEST_INSTALL_PAUSES names a folder; otherwise every call returns at once.
#include <string_view>

namespace qv {

inline constexpr const char* kInstallPausesVariable = "QV_TEST_INSTALL_PAUSES";

// The n-th stop of this process writes "paused-<n>" holding the step's name into that folder,
// then waits until "go-<n>" is there, or "go", which lets every stop go.
void pause_before_install_step(std::string_view step);

}  // namespace qv
