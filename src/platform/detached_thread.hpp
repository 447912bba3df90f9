#pragma once
#include <functional>
#include <string_view>

namespace tolvia {

// Runs fn on a new detached thread with the default stack size, named when a
// name is given (at most 15 bytes on Linux). False when no thread could be
// started.
bool start_detached_thread(std::function<void()> fn, std::string_view name = {});

} // namespace tolvia
