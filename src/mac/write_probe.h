#pragma once
// Proving that files can be saved in a folder: ".quorvale-write-test" holding "ok", written and
// deleted again.
#include <filesystem>
#include <string>

namespace qv {

inline constexpr const char* kWriteTestFileName = ".quorvale-write-test";

// "" when the test file could be written (it is then deleted; a failure to delete is ignored),
// else the system's error text. A link already standing at the test file's name is never followed,
// so the test cannot overwrite a file elsewhere.
std::string probe_folder_writable(const std::filesystem::path& folder);

}  // namespace qv
