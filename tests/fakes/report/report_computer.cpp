#include "fakes/report/report_computer.h"

#include <fcntl.h>
#include <sys/stat.h>

#include <fstream>

#include "mac/mount_facts.h"
#include "mac/online_only.h"

namespace qv::test {
namespace fs = std::filesystem;

namespace {

constexpr const char* kRemovablePlist =
    "<plist version=\"1.0\"><dict><key>BusProtocol</key><string>USB</string>"
    "<key>Internal</key><false/><key>Ejectable</key><true/></dict></plist>\n";

}  // namespace

ReportComputer::ReportComputer()
    : tz_("TZ", "UTC"), volumes_("qv-volumes"), volumes_env_("QV_VOLUMES_DIR", volumes_.path().string()) {
  set_processes({});
  system_.add_program("/usr/sbin/diskutil", kRemovablePlist);
  set_online_only_probe([](const fs::path& path) { return path.filename().string().starts_with("online-"); });
  set_mount_facts_source([this](const fs::path& path) -> std::optional<MountFacts> {
    std::string name = path.filename().string();
    if (path.parent_path() != volumes_.path() || !drives_.count(name)) return std::nullopt;
    bool local = !network_drives_.count(name);
    return MountFacts{path.string(), local ? "/dev/" + name : "//server/" + name, local ? "exfat" : "smbfs", false,
                      local};
  });
}

ReportComputer::~ReportComputer() {
  set_online_only_probe({});
  set_mount_facts_source({});
}

void ReportComputer::make_file(const fs::path& path, uint64_t size, std::optional<int64_t> mtime) {
  fs::create_directories(path.parent_path());
  { std::ofstream(path, std::ios::binary); }
  fs::resize_file(path, size);
  if (mtime) {
    struct timespec times[2] = {{*mtime, 0}, {*mtime, 0}};
    ::utimensat(AT_FDCWD, path.c_str(), times, 0);
  }
}

fs::path ReportComputer::file(const fs::path& rel, uint64_t size, std::optional<int64_t> mtime) {
  make_file(home() / rel, size, mtime);
  return home() / rel;
}

fs::path ReportComputer::folder(const fs::path& rel) {
  fs::create_directories(home() / rel);
  return home() / rel;
}

void ReportComputer::set_processes(const std::vector<std::string>& names) {
  std::string out = "COMM\n";
  for (const auto& name : names) out += name + "\n";
  system_.add_program("/bin/ps", out);
}

fs::path ReportComputer::add_drive(const std::string& name, bool local) {
  drives_.insert(name);
  if (!local) network_drives_.insert(name);
  fs::create_directories(volumes() / name);
  return volumes() / name;
}

void ReportComputer::settings(const std::function<void(Settings&)>& change) {
  Settings settings = default_settings();
  change(settings);
  if (auto error = write_settings(settings)) throw std::runtime_error(*error);
}

}  // namespace qv::test
