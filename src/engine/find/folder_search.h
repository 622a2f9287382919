#pragma once
// Searching the computer for folders by part of their name, home folder first, breadth first,
// bounded by a count and a time limit so that it can answer while the user types.
#include <chrono>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include <nlohmann/json.hpp>

#include "engine/place/backup_sources.h"

namespace qv {

inline constexpr size_t kMaxFoundFolders = 60;
inline constexpr std::chrono::seconds kFolderSearchTime{4};

struct FolderSearchPlaces {
  std::vector<std::filesystem::path> roots;  // the home folder first, then the fixed drives
  std::filesystem::path home;
  std::optional<std::string> dest_key;       // path_key of the destination's root, when one is set
  std::filesystem::path users_folder = "/Users";
};

struct FolderSearchResult {
  std::vector<UserFolder> folders;  // in the order they were found
  bool finished = true;             // false when the count or the time limit stopped the search
};

using SearchClock = std::function<std::chrono::steady_clock::time_point()>;

FolderSearchResult search_folders(std::string_view query, const FolderSearchPlaces& places,
                                  const SearchClock& clock = std::chrono::steady_clock::now);

// The places of this computer: home, the fixed drives, the destination of the settings.
FolderSearchPlaces folder_search_places();

nlohmann::ordered_json folder_search_json(const FolderSearchResult& result);

}  // namespace qv
