#pragma once
// The home folder of this test program: one temporary folder set as HOME before any test runs,
// since the home skip list is read once per process.
#include <filesystem>

namespace qv::test {
const std::filesystem::path& process_home();
}
