/*
 * Starts child programs with posix_spawn and connects their standard output and error either to
 * /dev/null or to close-on-exec pipes that this process reads. Both run_process and
 * spawn_with_stdout_pipe keep one order: open the pipes, spawn, close the parent's write ends,
 * read until end of file, then reap with waitpid. run_process drains both pipes itself and reaps
 * before returning. PipedChild leaves the reading to its owner and kills and reaps the child when
 * it is destroyed or overwritten.
 */
#include "platform/process.hpp"

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>
#include <cerrno>
#include <csignal>

#include "platform/os_error.hpp"

// Passed to posix_spawn so that the child gets this process's environment unchanged.
extern char** environ;

namespace tolvia {
namespace {

// Both ends are close-on-exec. The dup2 onto descriptor 1 or 2 in the child makes a copy without
// that flag, so only the copy survives exec.
struct Pipe {
    OwnedFd r, w;
    bool open() {
        int fds[2];
        // pipe2 sets O_CLOEXEC at creation, so no spawn running in another thread can inherit the
        // ends before the flag is set.
        if (pipe2(fds, O_CLOEXEC) != 0) return false;
        r = OwnedFd(fds[0]);
        w = OwnedFd(fds[1]);
        return true;
    }
};

// The pointers borrow from exe and args, which must outlive the spawn call. The const_cast only
// satisfies posix_spawn's char* const* signature. For example, "/bin/ls" with {"-l"} gives
// {"/bin/ls", "-l", nullptr}.
std::vector<char*> make_argv(const std::string& exe, const std::vector<std::string>& args) {
    std::vector<char*> argv;
    argv.push_back(const_cast<char*>(exe.c_str()));
    for (const auto& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    return argv;
}

// Spawns with stdin on /dev/null; each stream is either /dev/null or the write
// end of its pipe. Our other descriptors are close-on-exec, so the child
// inherits only these three.
std::expected<pid_t, std::string> spawn(const std::string& exe, const std::vector<std::string>& args,
                                        const Pipe* out, const Pipe* err) {
    // The child applies the file actions in this order after the fork and before exec.
    posix_spawn_file_actions_t fa;
    posix_spawn_file_actions_init(&fa);
    posix_spawn_file_actions_addopen(&fa, 0, "/dev/null", O_RDONLY, 0);
    if (out)
        posix_spawn_file_actions_adddup2(&fa, out->w.get(), 1);
    else
        posix_spawn_file_actions_addopen(&fa, 1, "/dev/null", O_WRONLY, 0);
    if (err)
        posix_spawn_file_actions_adddup2(&fa, err->w.get(), 2);
    else
        posix_spawn_file_actions_addopen(&fa, 2, "/dev/null", O_WRONLY, 0);

    // The child starts with default signal handling, whatever we ignore.
    posix_spawnattr_t attr;
    // SIGPIPE is listed because exec keeps an ignored signal ignored. The empty mask stops the
    // child from inheriting signals this thread blocks.
    posix_spawnattr_init(&attr);
    sigset_t def;
    sigemptyset(&def);
    sigaddset(&def, SIGPIPE);
    posix_spawnattr_setsigdefault(&attr, &def);
    sigset_t none;
    sigemptyset(&none);
    posix_spawnattr_setsigmask(&attr, &none);
    posix_spawnattr_setflags(&attr, POSIX_SPAWN_SETSIGDEF | POSIX_SPAWN_SETSIGMASK);

    auto argv = make_argv(exe, args);
    pid_t pid = -1;
    // posix_spawn returns the error number instead of setting errno, hence os_error_text(rc).
    int rc = posix_spawn(&pid, exe.c_str(), &fa, &attr, argv.data(), environ);
    // Both objects are destroyed whether or not the spawn succeeded.
    posix_spawn_file_actions_destroy(&fa);
    posix_spawnattr_destroy(&attr);
    if (rc != 0) return std::unexpected(os_error_text(rc));
    return pid;
}

// Repeats the wait when interrupted. A child ended by a signal gives -1.
int wait_exit_code(pid_t pid) {
    int status = 0;
    while (waitpid(pid, &status, 0) < 0 && errno == EINTR) {}
    return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

std::expected<ProcessOutput, std::string> run_process(const std::string& exe,
                                                      const std::vector<std::string>& args, ChildStream out,
                                                      ChildStream err) {
    Pipe po, pe;
    if (out == ChildStream::Capture && !po.open()) return std::unexpected(os_error_text(errno));
    // If this second pipe fails, the first one is closed by the Pipe destructor.
    if (err == ChildStream::Capture && !pe.open()) return std::unexpected(os_error_text(errno));
    auto pid = spawn(exe, args, out == ChildStream::Capture ? &po : nullptr,
                     err == ChildStream::Capture ? &pe : nullptr);
    // The child holds the write ends now; with ours closed, a pipe reads as
    // ended once the child is gone.
    po.w.reset();
    pe.w.reset();
    // The write ends are already closed, so on a failed spawn the read ends close as the Pipes go.
    if (!pid) return std::unexpected(pid.error());

    // Drain both pipes together so that neither can fill and stall the child.
    ProcessOutput result;
    // One buffer serves both streams, and each ready stream is read at most once per poll round.
    char buf[65536];
    for (;;) {
        pollfd fds[2];
        nfds_t n = 0;
        // Only the ends still open are polled. The loop ends when both have reached end of file or
        // failed.
        if (po.r.is_open()) fds[n++] = {po.r.get(), POLLIN, 0};
        if (pe.r.is_open()) fds[n++] = {pe.r.get(), POLLIN, 0};
        if (n == 0) break;
        // There is no timeout. A poll error other than EINTR stops draining and goes straight to
        // reaping.
        if (poll(fds, n, -1) < 0) {
            if (errno == EINTR) continue;
            break;
        }
        for (nfds_t i = 0; i < n; ++i) {
            // POLLHUP or POLLERR also set revents; the read then returns 0 or fails, and that end
            // is closed.
            if (!fds[i].revents) continue;
            ssize_t got = ::read(fds[i].fd, buf, sizeof buf);
            // The interrupted stream is skipped; the next poll reports it again.
            if (got < 0 && errno == EINTR) continue;
            bool is_out = fds[i].fd == po.r.get();
            if (got <= 0) {
                (is_out ? po.r : pe.r).reset();
            } else {
                (is_out ? result.out : result.err).append(buf, static_cast<size_t>(got));
            }
        }
    }
    // The child is reaped only after both of its streams have ended.
    result.exit_code = wait_exit_code(*pid);
    return result;
}

PipedChild& PipedChild::operator=(PipedChild&& o) noexcept {
    if (this != &o) {
        // The current child is killed and reaped before this object takes over o's child and pipe.
        kill_and_wait();
        pid_ = std::exchange(o.pid_, -1);
        fd_ = std::move(o.fd_);
    }
    return *this;
}

std::expected<size_t, std::string> PipedChild::read(void* buf, size_t len) {
    for (;;) {
        ssize_t n = ::read(fd_.get(), buf, len);
        if (n >= 0) return static_cast<size_t>(n);
        if (errno != EINTR) return std::unexpected(os_error_text(errno));
    }
}

void PipedChild::kill_and_wait() {
    // Killing before closing and reaping means a child blocked writing to the pipe cannot stall
    // the wait.
    kill_child(pid_);
    fd_.reset();
    if (pid_ > 0) wait_exit_code(pid_);
    // Setting -1 makes a second call, or the destructor after a move, do nothing.
    pid_ = -1;
}

void kill_child(pid_t pid) {
    // Non-positive ids are skipped, because kill with 0 or -1 would signal a process group or
    // every process.
    if (pid > 0) ::kill(pid, SIGKILL);
}

std::expected<PipedChild, std::string> spawn_with_stdout_pipe(const std::string& exe,
                                                              const std::vector<std::string>& args) {
    Pipe po;
    if (!po.open()) return std::unexpected(os_error_text(errno));
    auto pid = spawn(exe, args, &po, nullptr);
    // Dropping our write end lets the returned reader see end of file once the child exits.
    po.w.reset();
    if (!pid) return std::unexpected(pid.error());
    return PipedChild(*pid, std::move(po.r));
}

}  // namespace tolvia
