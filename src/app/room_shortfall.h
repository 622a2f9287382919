#pragma once
// The sentence that tells how much room a copy lacks on the backup drive. The copy keeps some room
// free beyond what it copies, so that part is named too: without it the figures do not add up.
#include <cstdint>
#include <string>

namespace qv {

// "It needs about 231 MB more: 428 MB to copy and 537 MB kept free, while the drive has 734 MB free."
std::string room_shortfall_text(uint64_t to_copy, uint64_t kept_free, uint64_t free);

}  // namespace qv
