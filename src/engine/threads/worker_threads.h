#pragma once
// How many threads the backup's folder walks and copies use: they follow the cores this process
// may run on, so a small computer is not given more threads than it can run at once.
namespace qv {

// The cores this process may run on (its CPU affinity, as `taskset` or a container sets it); what
// the system reports when that cannot be read; at least 1.
unsigned usable_cores();

// Threads that read folders or copy files for `cores` cores: a few hide the waits of the system
// calls per file, but more than the cores take them from each other and from the rest of the
// computer, and more than four gain little on one disk.
unsigned worker_threads_for(unsigned cores);

// worker_threads_for(usable_cores()).
unsigned worker_threads();

}  // namespace qv
