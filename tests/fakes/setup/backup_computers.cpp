#include "fakes/setup/backup_computers.h"

#include <functional>

#include "fakes/common/eventually.h"
#include "fakes/common/temp_folder.h"

namespace qv::test {

namespace fs = std::filesystem;
using json = nlohmann::ordered_json;

Computer::Computer(const std::string& name, const std::string& user) : user_(user) {
  world_.set_computer_name(name);
  fs::create_directories(home());
  forget_records();
}

void Computer::forget_records() const {
  fs::remove_all(world_.data_dir());
  world_.write_settings({{"dest", nullptr}, {"freq", "manual"}});
}

std::map<std::string, std::string> Computer::env(const fs::path& volumes) const {
  auto env = world_.env();
  env["HOME"] = home().string();
  env["QV_VOLUMES_DIR"] = volumes.string();
  if (!user_.empty()) env["USER"] = user_;
  return env;
}

Program::Program(const Computer& computer, const fs::path& volumes, const std::map<std::string, std::string>& more_env)
    : app_(merged_env(computer.env(volumes), more_env)) {}

json Program::pick(const fs::path& root, const std::string& folder) {
  return app_.run_js("return await QvShell.invoke('set_destination', { root: " + json(root.string()).dump() +
                     ", kind: 'removable', label: 'Backup Drive', folder: " + json(folder).dump() + " })");
}

json Program::rename(const std::string& name) {
  return app_.run_js("return await QvShell.invoke('rename_backup_folder', { name: " + json(name).dump() + " })");
}

json Program::job_end(const std::string& start) {
  const json refused = app_.run_js("try { " + start + "; return null; } catch (e) { return String(e.message || e); }");
  if (!refused.is_null()) return json{{"error", refused}, {"result", nullptr}, {"refused", true}};
  json job;
  EXPECT_TRUE(eventually([&] {
    job = app_.run_js("return (await QvShell.invoke('job_status')).job");
    return !job["running"].get<bool>();
  }));
  return job;
}

json Program::back_up() { return job_end("await QvShell.invoke('start_backup')"); }

json Program::back_up_phone(const std::string& key) {
  return job_end("await QvShell.invoke('start_phone_backup', { key: " + json(key).dump() + " })");
}

void Program::wait_for_phone(const std::string& key) {
  EXPECT_TRUE(eventually([&] {
    return app_.run_js("return (await QvShell.invoke('phones')).some((p) => p.key === " + json(key).dump() +
                       " && p.state === 'ready')") == true;
  })) << key << " is never listed as ready";
}

namespace {

// A file's bytes as they are; a large one's by its size and a digest of them.
std::string file_entry(const fs::path& file) {
  const std::string bytes = read_test_file(file);
  if (bytes.size() <= 64 * 1024) return "file: " + bytes;
  return "file of " + std::to_string(bytes.size()) + " bytes, digest " + std::to_string(std::hash<std::string>{}(bytes));
}

}  // namespace

std::map<std::string, std::string> entries_in(const fs::path& folder) {
  std::map<std::string, std::string> entries;
  for (const auto& entry : fs::recursive_directory_iterator(folder)) {
    const std::string rel = entry.path().lexically_relative(folder).string();
    switch (entry.symlink_status().type()) {
      case fs::file_type::regular: entries[rel] = file_entry(entry.path()); break;
      case fs::file_type::symlink: entries[rel] = "link: " + fs::read_symlink(entry.path()).string(); break;
      case fs::file_type::directory: entries[rel] = "folder"; break;
      case fs::file_type::fifo: entries[rel] = "pipe"; break;
      default: entries[rel] = "other"; break;
    }
  }
  return entries;
}

std::string error_of(const json& job) { return job["error"].is_string() ? job["error"].get<std::string>() : ""; }

::testing::AssertionResult finished(const json& job) {
  if (job["error"].is_null() && job["result"].is_object()) return ::testing::AssertionSuccess();
  return ::testing::AssertionFailure() << "the job ended " << job.dump();
}

}  // namespace qv::test
