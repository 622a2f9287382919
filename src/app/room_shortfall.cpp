/*
 * Builds the sentence for a copy that does not fit, holding the shortfall at zero where the
 * unsigned subtraction would otherwise wrap.
 */
#include "app/room_shortfall.h"

#include "app/format_bytes.h"

namespace qv {

std::string room_shortfall_text(uint64_t to_copy, uint64_t kept_free, uint64_t free) {
  const uint64_t need = to_copy + kept_free;
  const uint64_t missing = need > free ? need - free : 0;
  return "It needs about " + format_bytes(missing) + " more: " + format_bytes(to_copy) + " to copy and " +
         format_bytes(kept_free) + " kept free, while the drive has " + format_bytes(free) + " free.";
}

}  // namespace qv
