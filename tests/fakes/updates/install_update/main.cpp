// qv-test-install: puts an update in place beside a program with the program's own install, for
// end-to-end tests that meet an install with starts of the real program.
//
//   qv-test-install <program path> <folder holding the update's files> [<pauses folder>]
//
// With a pauses folder the install stops before each step (see updates/install_pauses.h). Prints the install's sentence when it fails. Exit status: 0 installed, 1 refused, 2 misused.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "updates/install_pauses.h"
#include "updates/program_swap.h"

int main(int argc, char** argv) {
  if (argc != 3 && argc != 4) {
    std::fprintf(stderr, "usage: qv-test-install <program path> <folder of the update's files> [<pauses folder>]\n");
    return 2;
  }
  if (argc == 4) ::setenv(qv::kInstallPausesVariable, argv[3], 1);
  std::vector<qv::ArchiveFile> files;
  for (const auto& entry : std::filesystem::directory_iterator(argv[2])) {
    struct stat status {};
    if (::stat(entry.path().c_str(), &status) != 0 || !S_ISREG(status.st_mode)) continue;
    std::ifstream in(entry.path(), std::ios::binary);
    files.push_back({entry.path().filename().string(), static_cast<unsigned>(status.st_mode & 0777),
                     std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>())});
  }
  // In the order of their names, as a test expects the steps.
  std::sort(files.begin(), files.end(), [](const auto& a, const auto& b) { return a.name < b.name; });
  if (auto problem = qv::swap_in_update(files, argv[1])) {
    std::printf("%s\n", problem->c_str());
    return 1;
  }
  return 0;
}
