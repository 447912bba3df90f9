#pragma once
#include <chrono>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <string_view>

#include "video/video_server.hpp"

namespace tolvia::test {

// A server of the test's own on a free port of the system's choice. Its state
// is never freed: the accept thread lives as long as the process.
struct TestServer {
    VideoServerState& state;
    std::uint16_t port;
    explicit TestServer(std::chrono::milliseconds read_timeout = REQUEST_READ_TIMEOUT);
    void serve(PlaybackSource source) const;
};

// A connected client socket on 127.0.0.1 with a 20 s receive limit.
class Client {
public:
    explicit Client(std::uint16_t port);
    ~Client();
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;
    void send(std::string_view bytes) const;
    void finish_sending() const;  // shutdown of the write side
    // Everything up to the peer's close (or the receive limit).
    std::string read_all() const;
    // Up to n bytes, fewer only when the peer closed.
    std::string read_some(std::size_t n) const;
    void close();

private:
    int fd_ = -1;
};

// Sends request and returns every byte of the reply.
std::string http_exchange(std::uint16_t port, std::string_view request);

struct Reply {
    std::string head;  // up to and including the blank line
    std::string body;
};
Reply split_reply(const std::string& raw);
std::optional<std::string> header_of(const std::string& head, std::string_view name);

// Test media made once per build with FFmpeg's lavfi sources (2 s, 160x120).
std::string fixture(std::string_view name);  // "h264.mp4", "hevc.mp4", "h264.mkv", "clip.wmv"

// An executable shell script standing in for FFmpeg at dir/ffmpeg.
std::string write_stand_in(const std::string& dir, std::string_view body);

std::string read_text(const std::string& path);

// Polls cond for up to 20 s; false when it never held.
bool eventually(const std::function<bool()>& cond);

}  // namespace tolvia::test
