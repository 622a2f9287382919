// The update archive: whatever it holds, unpacking can only give plain files beside the program.
#include <set>
#include <string>
#include <variant>

#include "fakes/updates/tar_writer.h"
#include "fuzz_check.h"
#include "updates/update_archive.h"

namespace {

using namespace qv;

// Order counts as well as content: entry i is compared with entry i. The size check comes first
// because the loop reads b at each index of a.
bool same_files(const std::vector<ArchiveFile>& a, const std::vector<ArchiveFile>& b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i)
    if (a[i].name != b[i].name || a[i].mode != b[i].mode || a[i].bytes != b[i].bytes) return false;
  return true;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto read = read_update_archive(fuzz::as_text(data, size));
  const auto* files = std::get_if<std::vector<ArchiveFile>>(&read);
  // The result holds either files or a text. A refusal is a proper outcome here, as long as its
  // text is not empty.
  if (files == nullptr) {
    QV_FUZZ_CHECK(!std::get<std::string>(read).empty(), "a refusal says why");
    return 0;
  }
  std::set<std::string> names;
  std::size_t bytes = 0;
  for (const ArchiveFile& file : *files) {
    QV_FUZZ_CHECK(!file.name.empty() && file.name != "." && file.name != "..", "a file has a name of its own");
    QV_FUZZ_CHECK(file.name.find('/') == std::string::npos && file.name.find('\0') == std::string::npos,
                  "a file name is one component: nothing lands outside the program's folder");
    // insert gives false for a name already in the set; a second entry of that name would compete
    // for the same place on disk.
    QV_FUZZ_CHECK(names.insert(file.name).second, "no file comes twice");
    QV_FUZZ_CHECK(file.mode <= 0777, "no special mode bits");
    bytes += file.bytes.size();
  }
  QV_FUZZ_CHECK(bytes <= size, "no byte is made up");

  std::vector<test::TarEntry> entries;
  // '0' is tar's type flag for a regular file. Names and modes go in just as they were read, so
  // the second read has to accept and keep them.
  for (const ArchiveFile& file : *files) entries.push_back({file.name, file.bytes, file.mode, '0'});
  const auto again = read_update_archive(test::make_tar(entries));
  QV_FUZZ_CHECK(std::holds_alternative<std::vector<ArchiveFile>>(again), "the files packed again read again");
  QV_FUZZ_CHECK(same_files(std::get<std::vector<ArchiveFile>>(again), *files), "and read as the same files");
  return 0;
}
