#pragma once
#include <functional>

namespace tolvia {

// Starts body on a detached thread that the system knows by name (at most 15
// bytes); false when the thread could not be started, body then dropped unrun.
bool start_detached_thread(const char* name, std::move_only_function<void()> body);

} // namespace tolvia
