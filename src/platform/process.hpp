#pragma once
#include <expected>
#include <string>
#include <utility>
#include <vector>

#include <sys/types.h>

#include "platform/owned_fd.hpp"

namespace tolvia {

// How a child's standard output or error is connected.
enum class ChildStream { Null, Capture };

struct ProcessOutput {
    int exit_code = -1;  // -1 when the child ended by a signal
    std::string out;
    std::string err;
};

// Runs exe with args (argv[0] is exe itself), no shell in between, standard
// input on /dev/null, and waits for it without a time limit.
std::expected<ProcessOutput, std::string> run_process(const std::string& exe,
                                                      const std::vector<std::string>& args, ChildStream out,
                                                      ChildStream err);

// A running child whose standard output is a pipe that we read. Killed and
// reaped when destroyed.
class PipedChild {
public:
    PipedChild() = default;
    PipedChild(pid_t pid, OwnedFd fd) : pid_(pid), fd_(std::move(fd)) {}
    PipedChild(PipedChild&& o) noexcept : pid_(std::exchange(o.pid_, -1)), fd_(std::move(o.fd_)) {}
    PipedChild& operator=(PipedChild&& o) noexcept;
    PipedChild(const PipedChild&) = delete;
    PipedChild& operator=(const PipedChild&) = delete;
    ~PipedChild() { kill_and_wait(); }

    pid_t pid() const { return pid_; }
    int stdout_fd() const { return fd_.get(); }
    // Reads up to len bytes of the child's output; 0 when it has ended.
    // Interrupted reads are repeated.
    std::expected<size_t, std::string> read(void* buf, size_t len);
    // Kills the child (a failure is ignored), closes the pipe and reaps it.
    void kill_and_wait();

private:
    pid_t pid_ = -1;
    OwnedFd fd_;
};

// Sends the kill signal to pid, ignoring a failure. Only for a child that has
// not been reaped yet, so that the id cannot belong to another process.
void kill_child(pid_t pid);

// Starts exe with standard input and error on /dev/null and standard output on
// a pipe.
std::expected<PipedChild, std::string> spawn_with_stdout_pipe(const std::string& exe,
                                                              const std::vector<std::string>& args);

}  // namespace tolvia
