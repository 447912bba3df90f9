#pragma once
#include <cstddef>
#include <functional>
#include <string_view>

namespace tolvia {

// Stack of the threads we start: 2 MiB, the usual default of thread libraries
// (the 8 MiB of the main thread's limit is far more than any of ours needs,
// and glibc keeps several freed 2 MiB stacks for reuse, so short-lived threads
// start without new mappings).
inline constexpr std::size_t THREAD_STACK_SIZE = 2 * 1024 * 1024;

// Runs fn on a new detached thread, named when a name is given (at most 15
// bytes on Linux). False when no thread could be started.
bool start_detached_thread(std::move_only_function<void()> fn, std::string_view name = {});

}  // namespace tolvia
