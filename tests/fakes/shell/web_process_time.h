#pragma once
// The processor time of the web view's own process (WebKitWebProcess) under a program, for tests
// that look at what an idle page costs.
//
//   pid_t web = qv::test::web_process_of(app.pid());
//   auto before = qv::test::processor_time(web);
#include <sys/types.h>

#include <chrono>

namespace qv::test {

// The web content process the program started (a child or deeper descendant), or -1 when it has none.
pid_t web_process_of(pid_t program);

// The user and system time the process has used so far; throws once it is gone.
std::chrono::duration<double> processor_time(pid_t pid);

}  // namespace qv::test
