#include "mac/format_times.h"

#include <array>
#include <string>

#include "mac/mount_facts.h"

namespace qv {
namespace {

constexpr std::array<std::string_view, 5> kFatFormats = {"msdos", "vfat", "fat", "fuse.fusefat", "fuse.vfat"};
constexpr std::array<std::string_view, 4> kExfatFormats = {"exfat", "fuse.exfat", "fuseblk", "fuse.exfat-fuse"};

bool is_one_of(std::string_view format, const auto& formats) {
  for (std::string_view known : formats)
    if (format == known) return true;
  return false;
}

}  // namespace

bool format_keeps_local_time(std::string_view format) { return is_one_of(format, kFatFormats); }

bool format_keeps_change_time(std::string_view format) {
  return !is_one_of(format, kFatFormats) && !is_one_of(format, kExfatFormats);
}

std::string drive_format(const std::filesystem::path& path) {
  const auto facts = mount_facts(path);
  return facts ? facts->fs_type : std::string();
}

}  // namespace qv
