#pragma once
// The one request a later start of the program sends the one that runs: bring your window forward.
// It travels through a Unix socket in the application data folder, which only the same user can
// reach; both ends also check that the other is that user. The running program reads a few bytes
// at most, within a short time, and answers only this request.
//
// The socket's name is new at every start and is written in the one-program lock file that the
// running program holds, so a later start finds it there: whatever stands at any other name (a
// link, a folder, a file of the user's) never stands in the way, and is never touched.
#include <functional>

namespace qv {

// The running program's side, called once it holds the one-program lock, whose file it writes the
// socket's name into (`lock_file`, open for writing): the socket that a program that ended left
// (the one the file named) goes, and requests are served on a thread of its own for the rest of
// the process, each by calling bring_forward. Gives 0, or the errno of the failing step.
int serve_forward_requests(int data_folder, int lock_file, std::function<void()> bring_forward);

enum class ForwardAnswer {
  brought_forward,  // the running program took the request
  nobody_there,     // no socket named yet, or no program at it any more (one that starts or ends)
  no_answer,        // a program is there but did not answer in time, answered otherwise, or is another user's
};

// A later start's side: asks the program at the socket that the lock file names (open for
// reading) to bring its window forward.
ForwardAnswer ask_to_come_forward(int data_folder, int lock_file);

}  // namespace qv
