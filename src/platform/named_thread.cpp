/*
 * Runs a body on a detached std::thread named through pthread_setname_np, reporting a failed start
 * as false instead of letting std::system_error escape.
 */
#include "platform/named_thread.hpp"

#include <system_error>
#include <thread>

#include <pthread.h>

namespace tolvia {

bool start_detached_thread(const char* name, std::move_only_function<void()> body) {
    try {
        std::thread t(std::move(body));
        pthread_setname_np(t.native_handle(), name);
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace tolvia
