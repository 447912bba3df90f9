// Load and latency of the video server's streaming side, measured in one run:
//   1. 1,000 idle connections held open, then 200 streams aborted by their
//      clients: the server still answers, and its threads and FFmpeg children
//      return to their starting numbers (both printed);
//   2. time to the first media fragment of a Remux and a Transcode stream
//      beside FFmpeg alone writing the same command's output to a pipe.
#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include <arpa/inet.h>
#include <dirent.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "bench_stats.hpp"
#include "platform/ffmpeg_locator.hpp"
#include "platform/process.hpp"
#include "video/stream_command.hpp"
#include "video/video_server.hpp"

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

namespace {

// The 30-second receive timeout makes a stalled recv return -1, so read_until gives up rather than
// waiting forever.
int connect_to(std::uint16_t port) {
    int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return -1;
    }
    timeval tv{30, 0};
    ::setsockopt(fd, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
    return fd;
}

// The server answers only heads that name it as their Host.
std::string stream_request(std::uint16_t port) {
    // The request path is /stream?v=1.
    return "GET /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:" + std::to_string(port) + "\r\n\r\n";
}

// MSG_NOSIGNAL turns a send to a socket the server has closed into an error return instead of a
// SIGPIPE that would end the process; the result is discarded.
void send_text(int fd, const std::string& s) {
    (void)!::send(fd, s.data(), s.size(), MSG_NOSIGNAL);
}

// Reads until needle has arrived (or the peer closes); true when it did.
bool read_until(int fd, std::string_view needle, std::string& got) {
    // The needle is searched for in everything received so far, so it is found even when it
    // arrives split across two recv calls.
    char buf[65536];
    while (got.find(needle) == std::string::npos) {
        ssize_t n = ::recv(fd, buf, sizeof buf, 0);
        // 0 when the peer closed, -1 on an error or after the 30-second timeout.
        if (n <= 0) return false;
        got.append(buf, static_cast<size_t>(n));
    }
    return true;
}

bool server_answers(std::uint16_t port) {
    int fd = connect_to(port);
    if (fd < 0) return false;
    // Seeing "204 No Content" shows the server still accepts and answers a new connection.
    send_text(fd, "OPTIONS * HTTP/1.1\r\n\r\n");
    std::string got;
    bool ok = read_until(fd, "204 No Content", got);
    ::close(fd);
    return ok;
}

// Counts one entry per thread of this process, skipping "." and ".."; the server runs in this
// process, so its threads are included.
int thread_count() {
    int n = 0;
    if (DIR* d = opendir("/proc/self/task")) {
        while (dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
    }
    return n;
}

// Counts processes whose parent is this one, which includes the FFmpeg children the server starts.
int child_count() {
    int n = 0;
    std::string me = std::to_string(getpid());
    for (const auto& e : fs::directory_iterator("/proc")) {
        std::string name = e.path().filename();
        if (name.find_first_not_of("0123456789") != std::string::npos) continue;
        std::ifstream stat(e.path() / "stat");
        std::string line;
        std::getline(stat, line);
        // pid (comm) state ppid ...
        auto close_paren = line.rfind(')');
        if (close_paren == std::string::npos) continue;
        char state;
        int ppid = 0;
        if (std::sscanf(line.c_str() + close_paren + 1, " %c %d", &state, &ppid) == 2 &&
            std::to_string(ppid) == me)
            ++n;
    }
    return n;
}

// Waits up to 30 s for both counts to come back.
bool settles(int threads, int children) {
    // 300 polls 100 ms apart make the 30-second limit.
    for (int i = 0; i < 300; ++i) {
        if (thread_count() == threads && child_count() == children) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(100));
    }
    return false;
}

double seconds_since(Clock::time_point t) {
    return std::chrono::duration<double>(Clock::now() - t).count();
}

// Timed from before connecting until "moof", the box that opens a media fragment, has arrived; -1
// when the stream ends or times out first.
double our_first_fragment(std::uint16_t port) {
    auto t = Clock::now();
    int fd = connect_to(port);
    send_text(fd, stream_request(port));
    std::string got;
    bool ok = read_until(fd, "moof", got);
    double s = seconds_since(t);
    ::close(fd);
    return ok ? s : -1;
}

double ffmpeg_first_fragment(const std::string& ffmpeg, tolvia::PlaybackMode mode, const std::string& path) {
    auto t = Clock::now();
    // The command is built by stream_ffmpeg_args for the same mode and path, and its output is
    // read from a pipe.
    auto child = tolvia::spawn_with_stdout_pipe(ffmpeg, tolvia::stream_ffmpeg_args(mode, path, 0));
    if (!child) return -1;
    std::string got;
    char buf[8192];
    while (got.find("moof") == std::string::npos) {
        auto n = child->read(buf, sizeof buf);
        if (!n || *n == 0) return -1;
        got.append(buf, *n);
    }
    // The time is taken before the child is killed, so the kill and wait are not counted.
    double s = seconds_since(t);
    child->kill_and_wait();
    return s;
}

}  // namespace

int main() {
    auto ffmpeg = tolvia::find_ffmpeg(tolvia::AppHandle{});
    if (!ffmpeg) {
        std::puts("FFmpeg not found");
        return 1;
    }
    std::string tmpl = (fs::temp_directory_path() / "tolvia-bench-stream-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) return 1;
    fs::path dir = tmpl;
    std::string mkv = (dir / "clip.mkv").string(), wmv = (dir / "clip.wmv").string();
    // Two 12-second synthetic inputs, a 1280x720, 30 fps test pattern and a sine tone: the MKV
    // (H.264 and AAC) serves Remux and the WMV (wmv2 and wmav2) serves Transcode; both are made
    // with the ffmpeg found on PATH.
    std::string src = "-f lavfi -i testsrc2=size=1280x720:rate=30:duration=12 -f lavfi -i sine=duration=12";
    if (std::system(fmt::format("ffmpeg -nostdin -v error -y {} -c:v libx264 -preset veryfast -c:a aac '{}'",
                                src, mkv)
                        .c_str()) != 0 ||
        std::system(fmt::format("ffmpeg -nostdin -v error -y {} -c:v wmv2 -b:v 2M -c:a wmav2 '{}'", src, wmv)
                        .c_str()) != 0)
        return 1;

    static tolvia::VideoServerState state;
    constexpr std::uint16_t any_port[] = {0};
    auto port = tolvia::ensure_video_server(state, any_port);
    if (!port) return 1;
    tolvia::set_playback_source(state, {mkv, *ffmpeg, tolvia::PlaybackMode::Remux});
    // The baselines are taken after the server has started, so the settling checks compare against
    // counts that already include its own threads.
    int threads0 = thread_count(), children0 = child_count();

    std::vector<int> idle;
    for (int i = 0; i < 1000; ++i)
        if (int fd = connect_to(*port); fd >= 0) idle.push_back(fd);
    // The pause gives the server time to accept the connections before its threads are counted.
    std::this_thread::sleep_for(std::chrono::milliseconds(500));
    int threads_idle = thread_count();
    bool answers_idle = server_answers(*port);
    for (int fd : idle) ::close(fd);
    bool settled_idle = settles(threads0, children0);
    std::printf(
        "1000 idle connections: %zu open, %d threads while held, answers: %s; "
        "threads after %d (start %d), settled: %s\n",
        idle.size(), threads_idle, answers_idle ? "yes" : "NO", thread_count(), threads0,
        settled_idle ? "yes" : "NO");

    // 200 streams, 25 at a time, each dropped after its first media bytes.
    int aborted = 0, peak_children = 0;
    // 8 batches of 25 make 200 streams. All 25 requests are sent before any reply is read, so up
    // to 25 streams run at once, and the child count is sampled while the whole batch is still
    // open.
    for (int batch = 0; batch < 8; ++batch) {
        std::vector<int> fds;
        for (int i = 0; i < 25; ++i) {
            int fd = connect_to(*port);
            if (fd < 0) continue;
            send_text(fd, stream_request(*port));
            fds.push_back(fd);
        }
        for (int fd : fds) {
            std::string got;
            // "mdat" is the box holding media data, so finding it proves media bytes arrived.
            if (read_until(fd, "mdat", got)) ++aborted;
        }
        peak_children = std::max(peak_children, child_count());
        // Closing without reading further aborts each stream from the client side.
        for (int fd : fds) ::close(fd);
    }
    bool answers_after = server_answers(*port);
    bool settled = settles(threads0, children0);
    std::printf("200 aborted streams: %d got media bytes, up to %d FFmpeg children at once, answers: %s\n",
                aborted, peak_children, answers_after ? "yes" : "NO");
    std::printf("  threads %d (start %d), children %d (start %d), back to start: %s\n", thread_count(),
                threads0, child_count(), children0, settled ? "yes" : "NO");

    for (auto [mode, path, name] : {std::tuple{tolvia::PlaybackMode::Remux, mkv, "Remux"},
                                    std::tuple{tolvia::PlaybackMode::Transcode, wmv, "Transcode"}}) {
        // Each round alternates our server and FFmpeg alone for the same mode and file; a failed
        // round enters as -1.
        tolvia::set_playback_source(state, {path, *ffmpeg, mode});
        std::vector<double> ours, alone;
        const std::string load = bench::load_average();
        for (int round = 0; round < 5; ++round) {
            ours.push_back(our_first_fragment(*port));
            alone.push_back(ffmpeg_first_fragment(*ffmpeg, mode, path));
        }
        const auto o = bench::spread(ours), a = bench::spread(alone);
        std::printf("%s, first media fragment, medians (min … max) of 5 alternating rounds, %s:\n"
                    "  ours %s s, ffmpeg to a pipe %s s, ratio %.2f\n",
                    name, load.c_str(), bench::show(o).c_str(), bench::show(a).c_str(), o.median / a.median);
    }
    // Removes both test clips and their folder.
    fs::remove_all(dir);
    return 0;
}
