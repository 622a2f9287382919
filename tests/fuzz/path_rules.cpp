// The rules that turn outside text into names and paths: backup folder names, names the program
// makes, a phone's catalogue paths and phone folder names, and paths the page asks for inside the
// backup or to restore. Whatever the text, a name stays one plain component, a path never leaves
// its root, and a file the page is shown can be asked for by what it was shown.
#include <filesystem>
#include <string>
#include <variant>
#include <vector>

#include "common/text.h"
#include "engine/backup_folder/name.h"
#include "engine/find/backup_path.h"
#include "engine/copy/name_fit.h"
#include "common/path_components.h"
#include "engine/restore/restore.h"
#include "fuzz_check.h"
#include "phone/copy/phone_file_target.h"
#include "phone/copy/phone_folder_name.h"

namespace {

using namespace qv;
namespace fs = std::filesystem;

bool one_plain_component(const std::string& name) {
  return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos &&
         name.find('\0') == std::string::npos;
}

void check_folder_name(std::string_view typed) {
  const auto name = clean_folder_name(typed);
  if (!name) return;
  QV_FUZZ_CHECK(one_plain_component(*name), "a backup folder name is one plain component");
  QV_FUZZ_CHECK(is_valid_utf8(*name), "a backup folder name is valid text");
  QV_FUZZ_CHECK(name->find_first_of("\\:*?\"<>|") == std::string::npos, "no character the systems refuse");
  for (const unsigned char c : *name) QV_FUZZ_CHECK(c >= 0x20 && c != 0x7f, "no control character");
  QV_FUZZ_CHECK(name->back() != '.' && name->back() != ' ', "no final dot or space");
  QV_FUZZ_CHECK(clean_folder_name(*name) == name, "a clean name stays as it is");
}

void check_made_names(std::string_view text) {
  const auto [head, tail] = fuzz::split_once(text, '\t');
  const std::string fitted = fit_name(head, tail.substr(0, 64));
  QV_FUZZ_CHECK(fitted.size() <= kMaxNameBytes, "a made name fits the file system");
  QV_FUZZ_CHECK(fitted.ends_with(tail.substr(0, 64)), "the tail is kept whole");
  if (is_valid_utf8(head) && is_valid_utf8(tail.substr(0, 64)))
    QV_FUZZ_CHECK(is_valid_utf8(fitted), "a name is cut at a character boundary");

  const fs::path root = "/backup/root";
  const fs::path joined = join_owned(root, text);
  QV_FUZZ_CHECK(joined.parent_path() == root && one_plain_component(joined.filename().string()),
                "a stored name is one more component of its folder");
}

void check_phone_paths(std::string_view text) {
  const auto relative = phone_file_relative_path(text);
  if (const auto* path = std::get_if<fs::path>(&relative)) {
    QV_FUZZ_CHECK(path->is_relative() && !path->empty(), "a catalogue path stays below the phone folder");
    for (const auto& part : *path) {
      QV_FUZZ_CHECK(one_plain_component(part.string()), "each piece is a plain name");
      QV_FUZZ_CHECK(part.native().size() <= kMaxNameBytes, "each piece fits a drive's names");
    }
  }
  const std::string folder = sanitize_name(text);
  QV_FUZZ_CHECK(folder.empty() || is_plain_folder_name(folder), "a phone's folder name is one plain name");
}

// Files of the backup below, among them two whose names are not valid UTF-8 and read alike.
const std::vector<std::string>& backup_files() {
  static const std::vector<std::string> files{"Documents/Letters/note.txt", "Documents/caf\xE9.txt",
                                              "Documents/caf\xE8.txt"};
  return files;
}

// A small backup with links that lead out of it, made once.
const fs::path& backup_fixture() {
  static const fs::path folder = [] {
    const fs::path base = fuzz::private_folder();
    const fs::path backup = base / "Backup";
    fs::create_directories(backup / "Documents/Letters");
    fs::create_directories(base / "Outside");
    for (const std::string& name : backup_files()) {
      std::FILE* file = std::fopen((backup / name).c_str(), "w");
      QV_FUZZ_CHECK(file != nullptr, "the harness can make its fixture");
      std::fclose(file);
    }
    fs::create_directory_symlink(base / "Outside", backup / "Documents/Away");
    fs::create_directory_symlink("..", backup / "Documents/Up");
    fs::create_directory_symlink("/", backup / "Root");
    return fs::canonical(backup);
  }();
  return folder;
}

// The text as the page may send it, and as a path below the backup folder (the page is given the
// folder's own path first, which no fuzzer would guess).
void check_backup_path(std::string_view text) {
  const fs::path& backup = backup_fixture();
  for (const std::string& asked : {std::string(text), backup.string() + "/" + std::string(text)}) {
    const auto resolved = resolve_in_backup(backup, asked);
    const auto* found = std::get_if<PathInBackup>(&resolved);
    if (found == nullptr) continue;
    QV_FUZZ_CHECK(asked.find('\0') == std::string::npos, "a path holding NUL names nothing in the backup");
    QV_FUZZ_CHECK(within_components(found->inside, backup), "what the page names lies inside the backup");
    QV_FUZZ_CHECK(within_components(found->actual, backup), "and so does what it resolves to");
    for (const PlaceInBackup& place : found->alike)
      QV_FUZZ_CHECK(within_components(place.actual, backup), "and so does every entry it names alike");
  }

  // The page is shown a file as its path read as text; sent back, that text names the file, and
  // so do the name's own bytes.
  for (const std::string& file : backup_files()) {
    if (file != text && utf8_lossy(file) != text) continue;
    const auto resolved = resolve_in_backup(backup, backup.string() + "/" + std::string(text));
    const auto* found = std::get_if<PathInBackup>(&resolved);
    QV_FUZZ_CHECK(found != nullptr, "the file is in the backup");
    bool named = found->inside == backup / file;
    for (const PlaceInBackup& place : found->alike) named = named || place.inside == backup / file;
    QV_FUZZ_CHECK(named, "and names that very file");
  }
}

// A restore whose path, name or folder holds NUL is refused before it starts: the system would
// read each only up to the NUL. A folder that is not absolute would be made under wherever the
// program runs.
void check_restore_request(std::string_view text) {
  if (!text.starts_with('/'))
    QV_FUZZ_CHECK(restore_request_refusal("/backup", "files", std::string(text)).has_value(),
                  "a folder that is not absolute is refused");
  if (text.find('\0') == std::string_view::npos) return;
  QV_FUZZ_CHECK(restore_request_refusal(text, "files", std::nullopt).has_value(), "a path holding NUL is refused");
  QV_FUZZ_CHECK(restore_request_refusal("/backup", text, std::nullopt).has_value(), "so is such a name");
  QV_FUZZ_CHECK(restore_request_refusal("/backup", "files", std::string(text)).has_value(), "and such a folder");
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text = fuzz::as_text(data, size);
  check_folder_name(text);
  check_made_names(text);
  check_phone_paths(text);
  check_backup_path(text);
  check_restore_request(text);
  return 0;
}
