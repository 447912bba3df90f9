#pragma once
#include <cstddef>
#include <functional>

namespace tolvia {

// How many threads the heavy steps of one picture may use.
unsigned worker_limit();

// Runs worker(i) for i in [0, workers) at the same time, the calling thread
// taking worker 0, and returns when all are done. When the system gives fewer
// threads, fewer workers run: workers take their work from a shared counter
// rather than by their number. An exception thrown by a worker is rethrown
// here after the others have finished.
void run_workers(unsigned workers, const std::function<void(unsigned)>& worker);

}  // namespace tolvia
