#pragma once
// The reader thread of one helper process: follows its event lines and, when its output ends,
// ends and reaps it and forgets what it reported.
#include <chrono>
#include <cstdint>
#include <string_view>

#include "common/process_runner.h"

namespace qv {

// The body of the reader thread. Owns the child and the read end of its output; the link owns its
// input. `generation` is the link's count of starts at this helper's start.
void read_helper_events(PipedChild child, uint64_t generation);

// Parses one line and applies it to the link under the helper lock, if the helper is still the current one.
void handle_helper_line(std::string_view line, uint64_t generation);
// The same for a line that could not be read.
void handle_unreadable_helper_line(uint64_t generation);

// Closes what is still open of the child, waits up to `grace` for it to end, then kills and reaps it.
void end_helper_process(PipedChild& child, std::chrono::milliseconds grace);

}  // namespace qv
