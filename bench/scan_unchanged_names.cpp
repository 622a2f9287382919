// A "nothing changed" scan of a tree whose names are not ASCII (accents, sharp s, ligatures,
// Greek, fullwidth letters, CJK) against the same tree with ASCII names of the same length: every
// file has its copy in the backup, with the same size and time. Names meet their copies exactly,
// so the scan should cost no more for the one tree than for the other.
//
//   bench_scan_unchanged_names [--files 100000] [--repeats 5] [--dir FOLDER]
//
// Prints the median time of the repeated scans of each tree (after one scan that warms the
// system's caches). Build it at an older commit too to compare before and after.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "app/app_state.h"
#include "engine/place/backup_sources.h"
#include "engine/scan/scan.h"
#include "fakes/common/temp_folder.h"

namespace {

namespace fs = std::filesystem;
constexpr size_t kFilesPerFolder = 1000;

// The name of file `n`; both kinds have the same number of bytes.
std::string file_name(size_t n, bool ascii) {
  static const char* const plain[] = {"Ueberweisung Strasse ", "final report 2 ", "Apple Ohm ", "Kanji ABCDEF "};
  static const char* const unicode[] = {"\xc3\x9c" "berweisung Stra\xc3\x9f" "e",  // Überweisung Straße
                                        "\xef\xac\x81nal report\xc2\xb2",          // ﬁnal report²
                                        "\xef\xbc\xa1pple \xce\xa9",              // Ａpple Ω
                                        "\xe6\xbc\xa2\xe5\xad\x97"};              // 漢字
  const size_t kind = n % 4;
  std::string name = ascii ? plain[kind] : unicode[kind];
  if (!ascii) name.resize(std::string(plain[kind]).size(), ' ');
  return name + std::to_string(n) + ".txt";
}

// Writes the file with a fixed time, so its copy is unchanged.
void write_file(const fs::path& path) {
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0644);
  if (fd < 0 || ::write(fd, "sixteen bytes..\n", 16) != 16) {
    std::perror(path.c_str());
    std::exit(1);
  }
  const struct timespec times[2] = {{1700000000, 0}, {1700000000, 0}};
  ::futimens(fd, times);
  ::close(fd);
}

// A source tree and its backup, every file copied.
void make_tree(const fs::path& top, size_t files, bool ascii) {
  for (size_t n = 0; n < files; ++n) {
    const std::string folder = (ascii ? "Folder " : "Ordner \xc3\xa9t\xc3\xa9 ") + std::to_string(n / kFilesPerFolder);
    for (const char* side : {"source", "backup/Source"}) {
      const fs::path dir = top / side / folder;
      if (n % kFilesPerFolder == 0) fs::create_directories(dir);
      write_file(dir / file_name(n, ascii));
    }
  }
}

double median_scan_ms(const fs::path& top, size_t files, int repeats) {
  const std::vector<qv::BackupSource> sources{{top / "source", "Source", std::nullopt}};
  std::vector<double> times;
  for (int run = 0; run <= repeats; ++run) {
    const auto start = std::chrono::steady_clock::now();
    const qv::ScanResult result = qv::scan_sources(top / "backup", sources, {}, qv::new_progress());
    const double ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
    if (!result.copy.empty() || !result.missing.empty() || result.total_files != files) {
      std::fprintf(stderr, "the scan found changes: %zu to copy, %zu missing, %llu files\n", result.copy.size(),
                   result.missing.size(), static_cast<unsigned long long>(result.total_files));
      std::exit(1);
    }
    if (run > 0) times.push_back(ms);  // the first one warms the caches
  }
  std::sort(times.begin(), times.end());
  return times[times.size() / 2];
}

}  // namespace

int main(int argc, char** argv) {
  size_t files = 100000;
  int repeats = 5;
  fs::path dir;
  for (int i = 1; i + 1 < argc; i += 2) {
    const std::string option = argv[i];
    if (option == "--files") files = std::stoul(argv[i + 1]);
    else if (option == "--repeats") repeats = std::max(1, std::stoi(argv[i + 1]));
    else if (option == "--dir") dir = argv[i + 1];
  }
  qv::test::TempFolder temp("qv-bench-names");
  const fs::path top = dir.empty() ? temp.path() : dir;
  std::printf("a \"nothing changed\" scan of %zu files, median of %d\n", files, repeats);
  for (const bool ascii : {true, false}) {
    const fs::path tree = top / (ascii ? "ascii" : "unicode");
    make_tree(tree, files, ascii);
    std::printf("  %-14s %8.1f ms\n", ascii ? "ASCII names" : "non-ASCII names", median_scan_ms(tree, files, repeats));
    std::fflush(stdout);
    fs::remove_all(tree);
  }
  return 0;
}
