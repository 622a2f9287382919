#pragma once
// What a backup must hold after each run: every current copy with its source's bytes (sha256), and
// every older copy it held before.
#include <filesystem>
#include <set>
#include <string>
#include <vector>

namespace qv::test {

// The sha256 of the file's bytes, in hex; empty when it cannot be read.
std::string file_sha256(const std::filesystem::path& path);

// The rels of the files below `sources` whose copy below `copies` is missing or holds other bytes.
std::vector<std::string> copies_not_matching(const std::filesystem::path& sources,
                                             const std::filesystem::path& copies);

// Every file in the backup's "Older copies", as rels below it.
std::set<std::string> older_copies_in(const std::filesystem::path& backup_folder);

}  // namespace qv::test
