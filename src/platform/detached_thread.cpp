/*
 * Starts detached pthreads that run a function under an optional name. The caller and the new
 * thread share one ThreadStart through a heap-held shared_ptr, whose address is the thread
 * argument. A named thread releases the semaphore once it is named, and the caller waits for that
 * before returning.
 */
#include "platform/detached_thread.hpp"

#include <functional>
#include <memory>
#include <semaphore>
#include <string>

#include <pthread.h>

namespace tolvia {
namespace {

struct ThreadStart {
    std::move_only_function<void()> fn;
    std::string name;
    std::binary_semaphore named{0};
};

void* run_thread(void* arg) {
    using Handoff = std::shared_ptr<ThreadStart>;
    // Taking the pointer into a unique_ptr frees the heap shared_ptr while keeping its share, so
    // ThreadStart lives on even after the caller has returned.
    Handoff start = std::move(*std::unique_ptr<Handoff>(static_cast<Handoff*>(arg)));
    if (!start->name.empty()) {
        pthread_setname_np(pthread_self(), start->name.c_str());
        start->named.release();
    }
    start->fn();
    return nullptr;
}

}  // namespace

bool start_detached_thread(std::move_only_function<void()> fn, std::string_view name) {
    pthread_attr_t attr;
    if (pthread_attr_init(&attr) != 0) return false;
    pthread_attr_setdetachstate(&attr, PTHREAD_CREATE_DETACHED);
    pthread_attr_setstacksize(&attr, THREAD_STACK_SIZE);
    auto start = std::make_shared<ThreadStart>();
    start->fn = std::move(fn);
    start->name = name;
    // The new thread takes its share over from a pointer of its own.
    auto handoff = std::make_unique<std::shared_ptr<ThreadStart>>(start);
    pthread_t thread;
    int rc = pthread_create(&thread, &attr, run_thread, handoff.get());
    pthread_attr_destroy(&attr);
    if (rc != 0) return false;
    // Ownership passes to the thread only once it exists; on failure handoff still frees the
    // shared_ptr.
    handoff.release();
    // A named thread carries its name before we return.
    if (!start->name.empty()) start->named.acquire();
    return true;
}

}  // namespace tolvia
