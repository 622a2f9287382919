/*
 * Serialises an event to one line and writes bytes to a descriptor until none are left.
 */
#include "helper/event_line.h"

#include <cerrno>

#include <unistd.h>

namespace qv {

std::optional<std::string> event_line(const nlohmann::json& event) {
  if (!event.is_object()) return std::nullopt;
  try {
    // The dump escapes line feeds inside texts, so the one added here is the line's only one.
    return event.dump(-1, ' ', false, nlohmann::json::error_handler_t::replace) + '\n';
  } catch (const nlohmann::json::exception&) {
    return std::nullopt;
  }
}

bool write_all(int fd, std::string_view bytes) {
  while (!bytes.empty()) {
    ssize_t written = ::write(fd, bytes.data(), bytes.size());
    if (written < 0) {
      if (errno == EINTR) continue;
      return false;
    }
    // A partial write leaves the unwritten tail for the next round.
    bytes.remove_prefix(static_cast<std::size_t>(written));
  }
  return true;
}

}  // namespace qv
