/*
 * Counts the processors this process may run on from its affinity mask, falling back to the
 * hardware thread count, then to 1.
 */
#include "base/processors.hpp"

#include <thread>

#include <sched.h>

namespace tolvia {

unsigned usable_processors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    int n = sched_getaffinity(0, sizeof set, &set) == 0 ? CPU_COUNT(&set) : 0;
    if (n > 0) return static_cast<unsigned>(n);
    unsigned all = std::thread::hardware_concurrency();
    return all > 0 ? all : 1;
}

}  // namespace tolvia
