#pragma once
// Gives the memory the program has freed back to the system. The allocator keeps freed memory for
// later use, and after a job or an index build over millions of files that is hundreds of MiB
// held for hours until the next run needs it.
namespace qv {

void give_back_free_memory();

}  // namespace qv
