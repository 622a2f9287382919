// qv-test-install: puts an update in place beside a program with the program's own install, or
// puts back what an install cut short left there with the program's own undo, for end-to-end
// tests that meet an install with starts of the real program.
//
//   qv-test-install <program path> <folder holding the update's files> [<pauses folder>]
//   qv-test-install --undo <program path> [<pauses folder>]
//
// With a pauses folder the install or undo stops before each step (see updates/install_pauses.h).
// Prints the install's or undo's sentence when it fails. Exit status: 0 done, 1 refused, 2 misused.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <optional>
#include <string>

#include "updates/install_pauses.h"
#include "updates/program_swap.h"

namespace {

std::optional<std::string> install(const char* program, const char* update_folder) {
  std::vector<qv::ArchiveFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(update_folder)) {
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(), static_cast<unsigned>(status.st_mode & 0777),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  // In the order of their names, as a test expects the steps.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  return qv::swap_in_update(files, program);
}

}  // namespace

int main(int argc, char** argv) {
  const bool undo = argc >= 2 && std::string(argv[1]) == "--undo";
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qv-test-install <program path> <folder of the update's files> [<pauses folder>]\n"
                         "       qv-test-install --undo <program path> [<pauses folder>]\n");
    return 2;
  }
  if (argc == 4) ::setenv(qv::kInstallPausesVariable, argv[3], 1);
  const auto problem = undo ? qv::undo_interrupted_update(argv[2]) : install(argv[1], argv[2]);
  if (problem) {
    std::printf("%s\n", problem->c_str());
    return 1;
  }
  return 0;
}
