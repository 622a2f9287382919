#pragma once
// The helper's one mode: follow the cameras, answer command lines from standard input, and end
// when that input ends.
namespace qv {

// Never returns: the program ends at the end of standard input, on "quit", or when the loop stops.
[[noreturn]] void run_watch_mode();

}  // namespace qv
