#include "fakes/common/build_folders.h"

namespace qv::test {

std::string source_folder() { return QV_TEST_SOURCE_DIR; }
std::string program_folder() { return QV_TEST_BINARY_DIR; }

}  // namespace qv::test
