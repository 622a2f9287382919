#pragma once
// Where the project's sources and the built programs are. Only one file knows the build's own
// paths, so the other test files compile the same in every build folder.
#include <string>

namespace qv::test {

// The project's top folder.
std::string source_folder();
// The build's bin folder, where quorvale-backup and qv-phone are.
std::string program_folder();

}  // namespace qv::test
