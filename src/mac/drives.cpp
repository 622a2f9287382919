/*
 * Lists what stands under the volumes root and turns each usable entry into a Drive. An entry that
 * resolves to "/" becomes the system drive; the others pass volume_kind, which uses the mount
 * facts and, for local volumes, the disk facts, and then need readable space. If no entry gave the
 * system drive, it is added under a fixed label before sorting.
 */
#include "mac/drives.h"

#include <algorithm>
#include <filesystem>
#include <optional>
#include <system_error>

#include "common/platform_roots.h"
#include "common/text.h"
#include "common/fold_case.h"
#include "common/path_components.h"
#include "mac/disk_facts.h"
#include "mac/mount_facts.h"
#include "mac/volume_space.h"

namespace qv {
namespace fs = std::filesystem;
namespace {

std::optional<Drive> system_drive(const std::string& label) {
  auto space = volume_space("/");
  if (!space) return std::nullopt;
  return Drive{"/", "", label, "fixed", space->total, space->free, true};
}

// The system volume may appear under the volumes root as a link to "/"; following links finds it
// whatever its name is.
bool resolves_to_system_root(const fs::path& path) {
  std::error_code ec;
  fs::path real = fs::canonical(path, ec);
  return !ec && real == "/";
}

// The kind of a mounted volume, or nothing when it is left out.
std::optional<std::string> volume_kind(const fs::path& path) {
  auto facts = mount_facts(path);
  // An ordinary folder under the volumes root belongs to a volume mounted elsewhere, so its mount
  // point differs from its own path and it is left out.
  if (!facts || !same_components(fs::path(facts->mount_point), path) || facts->read_only) return std::nullopt;
  if (!facts->local) return "network";
  DiskFacts disk = disk_facts(facts->source);
  if (disk.skip) return std::nullopt;
  // Being removable outweighs being internal: a card in a built-in reader that reports both counts
  // as "removable".
  return disk.internal && !disk.removable ? "fixed" : "removable";
}

}  // namespace

std::vector<Drive> list_drives() {
  std::vector<Drive> drives;
  std::error_code ec;
  fs::directory_iterator it(volumes_root(), ec);
  if (ec) return drives;
  for (fs::directory_iterator end; it != end; it.increment(ec)) {
    if (ec) break;
    std::string name = path_text(it->path().filename());
    if (name.starts_with(".") || name.starts_with("com.apple")) continue;
    fs::path path = it->path();
    if (resolves_to_system_root(path)) {
      if (auto drive = system_drive(name)) {
        drives.push_back(*drive);
        continue;
      }
    }
    auto kind = volume_kind(path);
    if (!kind) continue;
    auto space = volume_space(path.native());
    if (!space) continue;
    drives.push_back(Drive{path_text(path), "", name, *kind, space->total, space->free, false});
  }
  bool has_system = std::any_of(drives.begin(), drives.end(), [](const Drive& d) { return d.is_system; });
  // Keeps a system drive in the list even when no entry resolved to "/", provided its space can be
  // read.
  if (!has_system)
    if (auto drive = system_drive("Macintosh HD")) drives.push_back(*drive);

  // Stable, so volumes whose labels differ only in case keep the order in which they were listed.
  std::stable_sort(drives.begin(), drives.end(), [](const Drive& a, const Drive& b) {
    if (a.is_system != b.is_system) return a.is_system;
    return lower_text(a.label) < lower_text(b.label);
  });
  return drives;
}

nlohmann::ordered_json drive_json(const Drive& drive) {
  return {{"root", drive.root},   {"letter", drive.letter}, {"label", drive.label},        {"kind", drive.kind},
          {"total", drive.total}, {"free", drive.free},     {"is_system", drive.is_system}};
}

}  // namespace qv
