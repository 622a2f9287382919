#pragma once
// Whether a file's data is kept only online by a cloud-storage app (the system's "dataless" flag).
#include <filesystem>
#include <functional>

struct stat;

namespace qv {

// True when the file's data is not on this computer; reading it makes the system download it.
bool is_kept_online_only(const std::filesystem::path& path);

// The same for a file whose status was just read (links not followed); its path is made only
// when a replaced probe needs it.
bool is_kept_online_only(const struct stat& status, const std::function<std::filesystem::path()>& path);

// Replaces the probe (tests mark files as online-only); an empty function restores the system's.
void set_online_only_probe(std::function<bool(const std::filesystem::path&)> probe);

}  // namespace qv
