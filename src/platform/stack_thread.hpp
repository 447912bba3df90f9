#pragma once
#include <cstddef>
#include <functional>

namespace tolvia {

// Runs work on a new thread with the given stack size and waits for it.
// False when the thread cannot be created (work has not run).
bool run_on_thread_with_stack(std::size_t stack_bytes, const std::function<void()>& work);

}  // namespace tolvia
