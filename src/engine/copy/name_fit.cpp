/*
 * Builds names within the byte limit by shortening the front and keeping the end whole;
 * fit_tagged_name only chooses that end.
 */
#include "engine/copy/name_fit.h"

namespace qv {

std::string fit_name(std::string_view head, std::string_view tail) {
  // The test keeps the unsigned subtraction from wrapping when tail alone fills the limit.
  size_t keep = tail.size() >= kMaxNameBytes ? 0 : kMaxNameBytes - tail.size();
  if (keep < head.size()) {
    // Never cut inside a UTF-8 sequence: step back over its continuation bytes.
    while (keep > 0 && (static_cast<unsigned char>(head[keep]) & 0xC0) == 0x80) --keep;
    head = head.substr(0, keep);
  }
  std::string name;
  name.reserve(head.size() + tail.size());
  name.append(head).append(tail);
  return name;
}

std::string fit_tagged_name(std::string_view name, std::string_view tag) {
  const size_t dot = name.rfind('.');
  const bool has_extension = dot != std::string_view::npos && dot != 0;
  const std::string_view extension = has_extension ? name.substr(dot) : std::string_view();
  // With an extension this long no stem byte would fit, so the whole name is treated as stem.
  if (tag.size() + extension.size() >= kMaxNameBytes) return fit_name(name, tag);
  std::string tail(tag);
  tail += extension;
  return fit_name(has_extension ? name.substr(0, dot) : name, tail);
}

}  // namespace qv
