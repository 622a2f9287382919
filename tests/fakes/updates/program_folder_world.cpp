/*
 * Lays out a folder with an old program, an update folder with new files and another program's
 * files, then describes what a test left of them. The old and new bytes are kept in memory, so
 * names() can tell by comparison which version each file holds. outside() lists what lies around
 * the program folder, so two listings taken before and after a run show any change there.
 */
#include "fakes/updates/program_folder_world.h"

#include <sys/stat.h>

#include <functional>

#include "common/process_runner.h"
#include "fakes/common/build_folders.h"

namespace qv::test {

namespace fs = std::filesystem;

namespace {

// One file beside the program, under the same name in both versions; names() tells them apart by
// these bytes, so the two must differ.
struct Contents {
  const char* name;
  const char* old_bytes;
  const char* new_bytes;
};
// Beside the program: what its helper and resources hold before and after the update.
constexpr Contents kBeside[] = {{"qv-phone", "old helper\n", "new helper\n"},
                                {"Resources", "old resources\n", "new resources\n"}};

// The build's program without its debugging information: a few MB in place of a hundred, which
// the install writes and syncs once per case.
std::string program_bytes(const fs::path& scratch) {
  const std::string built = program_folder() + "/quorvale-backup";
  ProgramRun strip;
  strip.program = "/usr/bin/strip";
  strip.args = {"--strip-debug", "-o", scratch.string(), built};
  strip.map_system_root = false;
  const bool stripped = run_program(strip).exit_code == 0;
  // When strip fails the unstripped build is read instead, so the tests still run, only with a
  // larger file.
  std::string bytes = read_test_file(stripped ? scratch : fs::path(built));
  // Removes the scratch file so that it does not turn up in later listings of the root; a file
  // that was never made is no error here.
  fs::remove(scratch);
  return bytes;
}

void write_executable(const fs::path& path, const std::string& bytes, bool executable) {
  write_test_file(path, bytes);
  // Sets the mode outright, so it does not depend on the umask of whoever runs the tests.
  fs::permissions(path, executable ? fs::perms(0755) : fs::perms(0644));
}

// Small contents as they are; a program by its size and a hash, so a failure stays readable.
std::string shown_bytes(const std::string& bytes) {
  // Up to 256 bytes are shown whole. The hash is for comparing within one run, as std::hash
  // promises no equal values across runs.
  if (bytes.size() <= 256) return bytes;
  return std::to_string(bytes.size()) + " bytes hashing to " + std::to_string(std::hash<std::string>{}(bytes));
}

}  // namespace

// Maps each path, relative to the folder, to its permissions and kind, plus the target of a link
// or the contents of a file. Permissions are printed in decimal, so a file of mode 0644 reads "420
// file ...".
std::map<std::string, std::string> everything_below(const fs::path& folder, const fs::path& left_out) {
  std::map<std::string, std::string> found;
  // The loop holds the iterator itself because leaving out a folder needs a call on it, which a
  // range-for would hide.
  for (auto entry = fs::recursive_directory_iterator(folder); entry != fs::recursive_directory_iterator(); ++entry) {
    if (!left_out.empty() && entry->path() == left_out) {
      // Skipping the entry alone would still descend into it, so its contents have to be ruled out
      // as well.
      entry.disable_recursion_pending();
      continue;
    }
    // Looks at a link itself, not its target, so a dangling link is listed instead of failing.
    const auto status = entry->symlink_status();
    std::string what = std::to_string(static_cast<unsigned>(status.permissions()));
    if (fs::is_symlink(status)) what += " link to " + fs::read_symlink(entry->path()).string();
    else if (fs::is_directory(status)) what += " folder";
    else what += " file " + shown_bytes(read_test_file(entry->path()));
    found[entry->path().lexically_relative(folder).string()] = what;
  }
  return found;
}

ProgramFolderWorld::ProgramFolderWorld() : root_("qv-program-folder") {
  old_program_ = program_bytes(root_ / "stripped");
  // The added text makes the new program differ from the old one, while the loader ignores bytes
  // after the end of the ELF image, so it still runs.
  new_program_ = old_program_ + "\nnew program\n";
  write_executable(update() / "quorvale-backup", new_program_, true);
  for (const Contents& c : kBeside) write_executable(update() / c.name, c.new_bytes, c.name == std::string("qv-phone"));
  write_test_file(elsewhere() / "Resources", "resources of another program\n");
  write_test_file(elsewhere() / "qv-phone", "a helper of another program\n");
  lay_out_old_program();
}

// Writes the program folder's files alone and leaves the update and the other program's files as
// they are, so a test can call it again to restore the old contents.
void ProgramFolderWorld::lay_out_old_program() const {
  write_executable(program(), old_program_, true);
  for (const Contents& c : kBeside) write_executable(folder() / c.name, c.old_bytes, c.name == std::string("qv-phone"));
}

std::map<std::string, std::string> ProgramFolderWorld::env() const {
  return {{"QV_HELPER_PATH", program_folder() + "/qv-phone"}};
}

std::map<std::string, std::string> ProgramFolderWorld::names() const {
  std::map<std::string, std::string> found;
  const auto state = [](const fs::path& path, const std::string& old_bytes, const std::string& new_bytes) {
    struct stat status {};
    // lstat does not follow links, so a symbolic link in a file's place counts as "other" even
    // when its target holds the right bytes.
    if (::lstat(path.c_str(), &status) != 0) return "missing";
    if (!S_ISREG(status.st_mode)) return "other";
    const std::string bytes = read_test_file(path);
    return bytes == old_bytes ? "old" : bytes == new_bytes ? "new" : "other";
  };
  found["quorvale-backup"] = state(program(), old_program_, new_program_);
  for (const Contents& c : kBeside) found[c.name] = state(folder() / c.name, c.old_bytes, c.new_bytes);
  // try_emplace keeps the states found above, so just the unexpected names, such as a leftover
  // backup, become "left".
  for (const auto& entry : fs::directory_iterator(folder())) found.try_emplace(entry.path().filename().string(), "left");
  return found;
}

// Builds the map names() gives when all the program's files share one state and nothing else lies
// in the folder, ready for a direct comparison.
std::map<std::string, std::string> ProgramFolderWorld::every_name(const std::string& state) {
  std::map<std::string, std::string> all{{"quorvale-backup", state}};
  for (const Contents& c : kBeside) all[c.name] = state;
  return all;
}

std::map<std::string, std::string> ProgramFolderWorld::outside() const {
  auto found = everything_below(root(), folder());
  // Drops the entries whose relative path begins with "pauses", along with what lies below them,
  // so pause files do not count as changes.
  std::erase_if(found, [](const auto& entry) { return entry.first.starts_with("pauses"); });
  return found;
}

}  // namespace qv::test
