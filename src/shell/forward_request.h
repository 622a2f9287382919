#pragma once
// The one request a later start of the program sends the one that runs: bring your window forward.
// It travels through a Unix socket beside the one-program lock in the application data folder,
// which only the same user can reach; both ends also check that the other is that user. The
// running program reads a few bytes at most, within a short time, and answers only this request.
#include <functional>

namespace qv {

inline constexpr const char* kForwardSocketName = "running.sock";

// The running program's side, called once it holds the one-program lock: whatever a program that
// ended left at the socket's name goes (only a socket: a file of another kind there stays, and
// this start is then not reachable), and requests are served on a thread of its own for the rest of
// the process, each by calling bring_forward. Gives 0, or the errno of the failing step.
int serve_forward_requests(int data_folder, std::function<void()> bring_forward);

enum class ForwardAnswer {
  brought_forward,  // the running program took the request
  nobody_there,     // no socket, or no program at it any more (one that starts or ends)
  no_answer,        // a program is there but did not answer in time, answered otherwise, or is another user's
};

// A later start's side: asks the program at the socket to bring its window forward.
ForwardAnswer ask_to_come_forward(int data_folder);

}  // namespace qv
