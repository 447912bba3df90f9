/*
 * Spreads one job over threads: the caller runs worker 0 itself, extra threads run the rest, and
 * the first exception any worker throws is kept and rethrown after every thread has joined.
 */
#include "base/parallel_work.hpp"

#include <algorithm>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "base/processors.hpp"

namespace tolvia {

unsigned worker_limit() {
    // 32 usable processors give 16; a count of 0 would still give 1.
    return std::clamp(usable_processors(), 1u, 16u);
}

void run_workers(unsigned workers, const std::function<void(unsigned)>& worker) {
    if (workers <= 1) {
        worker(0);
        return;
    }
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto guarded = [&](unsigned i) {
        try {
            worker(i);
        } catch (...) {
            std::lock_guard lock(failure_lock);
            // Only the first failure is kept; later ones are dropped.
            if (!failure) failure = std::current_exception();
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(workers - 1);
    for (unsigned i = 1; i < workers; ++i) {
        try {
            threads.emplace_back(guarded, i);
        } catch (...) {
            // No more threads to be had: the ones running share the work.
            break;
        }
    }
    guarded(0);
    for (auto& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvia
