#pragma once
// A look at a plugged-in phone without copying anything: what its last catalogue holds and how much
// of it is already in its folder of the backup. The look is kept for the phones answer.
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <string>
#include <system_error>
#include <variant>

#include "phone/look/phone_info.h"

namespace qv {

inline constexpr const char* kPhoneNotPluggedIn = "That phone is not plugged in now.";
inline constexpr const char* kPhoneNotSharing = "The phone is not sharing its files yet.";
inline constexpr auto kOnDriveWalkLimit = std::chrono::seconds(3);

// The phone's details with the new look, or "That phone is not plugged in now.".
std::variant<PhoneInfo, std::string> look_phone(const std::string& key);

struct OnDriveCount {
  uint64_t files = 0;
  uint64_t bytes = 0;
};

// One item of a folder's listing: an entry's name, or the error the listing gave in its place.
using ListedItem = std::variant<std::string, std::error_code>;
// Hands each item of the folder's listing to `each`; false when the folder cannot be listed.
using FolderLister =
    std::function<bool(const std::filesystem::path& folder, const std::function<void(const ListedItem&)>& each)>;

// The system's listing, "." and ".." left out. An entry that cannot be read is an error item and
// the listing goes on; a folder whose listing keeps failing is left after a few errors in a row.
bool list_folder(const std::filesystem::path& folder, const std::function<void(const ListedItem&)>& each);

// Files below the folder (links counted as files, never followed) and their bytes, as far as the
// walk gets before the deadline. An entry the listing reports as an error is skipped; the rest of
// its folder is still counted.
OnDriveCount count_phone_folder(const std::filesystem::path& folder, std::chrono::steady_clock::time_point deadline,
                                const FolderLister& list = list_folder);

}  // namespace qv
