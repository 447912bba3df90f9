/*
 * Helpers for video server tests: a TestServer runs a server on a port the system picks, a Client
 * talks raw TCP to it, and free functions split HTTP replies, find headers, build media fixtures
 * with ffmpeg and poll for conditions. A typical test makes a TestServer, calls serve with a
 * source, then uses http_exchange or a Client on its port and parses the reply with split_reply
 * and header_of.
 */
#include "video_support.hpp"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <functional>
#include <sstream>
#include <stdexcept>
#include <thread>

#include <arpa/inet.h>
#include <fmt/format.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "platform/executable_dir.hpp"
#include "support/fixtures.hpp"

namespace fs = std::filesystem;

namespace tolvia::test {

TestServer::TestServer(std::chrono::milliseconds read_timeout) : state(*new VideoServerState), port(0) {
    state.read_timeout = read_timeout;
    constexpr std::uint16_t any_port[] = {0};
    // The single candidate port 0 lets the kernel choose a free port; the port actually bound is
    // returned on success.
    auto started = ensure_video_server(state, any_port);
    if (!started) throw std::runtime_error(started.error());
    port = *started;
}

void TestServer::serve(PlaybackSource source) const {
    if (!set_playback_source(state, std::move(source))) throw std::runtime_error("store failed");
}

Client::Client(std::uint16_t port) {
    fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (::connect(fd_, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0)
        throw std::runtime_error("connect failed");
    // Twenty seconds, so a stalled server ends read_all with a short reply instead of hanging the
    // test.
    timeval tv{20, 0};
    ::setsockopt(fd_, SOL_SOCKET, SO_RCVTIMEO, &tv, sizeof tv);
}

Client::~Client() {
    close();
}

void Client::close() {
    if (fd_ >= 0) ::close(fd_);
    fd_ = -1;
}

void Client::send(std::string_view bytes) const {
    while (!bytes.empty()) {
        // MSG_NOSIGNAL turns a write to a closed peer into an error return rather than SIGPIPE, so
        // the loop throws instead of killing the process.
        ssize_t n = ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL);
        if (n <= 0) throw std::runtime_error("send failed");
        bytes.remove_prefix(static_cast<size_t>(n));
    }
}

void Client::finish_sending() const {
    ::shutdown(fd_, SHUT_WR);
}

std::string Client::read_some(std::size_t n) const {
    std::string out;
    char buf[65536];
    while (out.size() < n) {
        // Asks for no more than what is still missing, so read_some never returns more than n
        // bytes.
        ssize_t got = ::recv(fd_, buf, std::min(sizeof buf, n - out.size()), 0);
        if (got < 0 && errno == EINTR) continue;  // a child's exit signal, not the end
        // Zero means the peer closed; a negative result other than EINTR, including the receive
        // timeout, also ends the read with what was gathered.
        if (got <= 0) break;
        out.append(buf, static_cast<size_t>(got));
    }
    return out;
}

std::string Client::read_all() const {
    // SIZE_MAX is never reached, so only close or timeout stops the loop.
    return read_some(SIZE_MAX);
}

std::string http_exchange(std::uint16_t port, std::string_view request) {
    Client c(port);
    c.send(request);
    return c.read_all();
}

Reply split_reply(const std::string& raw) {
    std::size_t end = raw.find("\r\n\r\n");
    // Without a blank line the whole text is treated as head, with an empty body.
    if (end == std::string::npos) return {raw, ""};
    // For "HTTP/1.1 200 OK\r\n\r\nabc", end is 15, so the head is the first 19 bytes and the body
    // is "abc".
    return {raw.substr(0, end + 4), raw.substr(end + 4)};
}

std::optional<std::string> header_of(const std::string& head, std::string_view name) {
    // The leading CRLF keeps the status line from matching and requires the exact, case-sensitive
    // name.
    std::string needle = fmt::format("\r\n{}: ", name);
    std::size_t at = head.find(needle);
    if (at == std::string::npos) return std::nullopt;
    std::size_t start = at + needle.size();
    // If no CRLF follows, find gives npos and substr takes the rest of the string.
    return head.substr(start, head.find("\r\n", start) - start);
}

std::string fixture(std::string_view name) {
    // Beside the test program, so every test process of one build shares them.
    auto exe = executable_path();
    fs::path dir = (exe ? fs::path(*exe).parent_path() : fs::temp_directory_path()) / "video-fixtures";
    fs::create_directories(dir);
    fs::path out = dir / name;
    // An existing file is reused as is; the name alone decides whether ffmpeg runs.
    if (fs::exists(out)) return out.string();

    const std::string sources =
        "-f lavfi -i testsrc=size=160x120:rate=25:duration=2 -f lavfi -i sine=frequency=440:duration=2";
    std::string codecs;
    if (name == "h264.mp4" || name == "h264.mkv")
        codecs = "-c:v libx264 -preset ultrafast -g 25 -c:a aac";
    else if (name == "hevc.mp4")
        codecs = "-c:v libx265 -preset ultrafast -x265-params log-level=error -tag:v hvc1 -c:a aac";
    else if (name == "clip.wmv")
        codecs = "-c:v wmv2 -c:a wmav2";
    else
        throw std::runtime_error("unknown fixture");
    // Made under a temporary name and renamed, so parallel tests never see half a file.
    fs::path tmp =
        dir / fmt::format("{}.{}.part{}", getpid(), std::hash<std::thread::id>{}(std::this_thread::get_id()),
                          out.extension().string());
    // The temporary name keeps the real extension so ffmpeg picks the container from it.
    std::string cmd =
        fmt::format("ffmpeg -nostdin -v error -y {} {} -shortest '{}'", sources, codecs, tmp.string());
    if (!run_command(cmd)) throw std::runtime_error("ffmpeg could not make " + std::string(name));
    fs::rename(tmp, out);
    return out.string();
}

std::string write_stand_in(const std::string& dir, std::string_view body) {
    std::string path = dir + "/ffmpeg";
    std::ofstream(path) << "#!/bin/sh\n" << body << "\n";
    // owner_all replaces the mode with read, write and execute for the owner only.
    fs::permissions(path, fs::perms::owner_all);
    return path;
}

std::string read_text(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream ss;
    ss << in.rdbuf();
    return ss.str();
}

bool eventually(const std::function<bool()>& cond) {
    for (int i = 0; i < 400; ++i) {
        if (cond()) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    // 400 polls 50 ms apart give about 20 s, and one last check follows the final sleep.
    return cond();
}

}  // namespace tolvia::test
