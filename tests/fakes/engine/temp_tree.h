#pragma once
// File times and listings for the engine's tests.
#include <cstdint>
#include <filesystem>
#include <map>
#include <string>
#include <vector>

namespace qv::test {

// Sets the modification time to Unix milliseconds.
void set_mtime_ms(const std::filesystem::path& path, int64_t unix_ms);
// The modification time in Unix milliseconds; -1 when it cannot be read.
int64_t mtime_ms(const std::filesystem::path& path);
// Every entry below the folder that is not a folder, as "/"-joined rels, sorted.
std::vector<std::string> files_below(const std::filesystem::path& folder);
// The same below a backup folder, without the mark a backup folder carries at its top, nor the
// lock of a job that runs in it, nor the record of its drive's clock.
std::vector<std::string> copies_below(const std::filesystem::path& backup_folder);
// Files below the folder saved less than `seconds` ago get the time of that long ago: saved a while
// before a backup, so none is copied within its time step on the drive (which the next backup
// copies once more).
void date_back_below(const std::filesystem::path& folder, int64_t seconds = 10);
// Every file below the folder (files_below) with its bytes.
std::map<std::string, std::string> contents_below(const std::filesystem::path& folder);

// The folders of a tree with fanouts[d] folders in each folder at depth d, as rels, each after its
// parent; "" is the top. Walks of a tree deep or wide enough are split among threads.
std::vector<std::string> tree_folders(const std::vector<int>& fanouts);
// Every entry below the folder that is not a folder, as rels, in the order one thread meets them
// walking depth first with a stack: a folder's entries as the system lists them, then its folders,
// the one listed last first.
std::vector<std::string> files_in_walk_order(const std::filesystem::path& folder);
// The same with each folder's entries in the order of their names (bytes): its files, then its
// folders, each folder's tree whole before the next.
std::vector<std::string> files_in_name_order(const std::filesystem::path& folder);

}  // namespace qv::test
