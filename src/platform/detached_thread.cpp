#include "platform/detached_thread.hpp"

#include <string>
#include <system_error>
#include <thread>

#include <pthread.h>

namespace tolvia {

bool start_detached_thread(std::function<void()> fn, std::string_view name) {
    try {
        std::thread t([fn = std::move(fn), name = std::string(name)] {
            if (!name.empty()) pthread_setname_np(pthread_self(), name.c_str());
            fn();
        });
        t.detach();
        return true;
    } catch (const std::system_error&) {
        return false;
    }
}

} // namespace tolvia
