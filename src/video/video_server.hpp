#pragma once
#include <array>
#include <chrono>
#include <cstdint>
#include <deque>
#include <expected>
#include <mutex>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include <sys/types.h>

#include "video/playback_source.hpp"

namespace tolvia {

inline constexpr std::array<std::uint16_t, 5> VIDEO_SERVER_PORTS = {47821, 47822, 47823, 47824, 47825};

inline constexpr std::chrono::milliseconds REQUEST_READ_TIMEOUT{15000};
inline constexpr std::size_t REQUEST_READ_CHUNK = 1024;
inline constexpr std::size_t REQUEST_HEAD_LIMIT = 32768;
inline constexpr std::size_t RANGE_COPY_CHUNK = 65536;
// Live FFmpeg streams at once: the page plays one and starts the next on a
// seek; a new stream beyond these ends the oldest.
inline constexpr std::size_t LIVE_STREAM_LIMIT = 2;

// The page's own origin: the only one allowed to read replies from a script.
inline constexpr std::string_view CORS_HEADERS =
    "Access-Control-Allow-Origin: tolvia://localhost\r\n"
    "Access-Control-Allow-Headers: Range\r\n"
    "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n";

inline constexpr std::string_view REPLY_404 = "HTTP/1.1 404 Not Found\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view REPLY_405 = "HTTP/1.1 405 Method Not Allowed\r\nConnection: close\r\n\r\n";
inline constexpr std::string_view REPLY_500 =
    "HTTP/1.1 500 Internal Server Error\r\nConnection: close\r\n\r\n";

inline constexpr std::string_view SERVER_PORTS_TAKEN = "无法启动本地视频服务（47821-47825 均被占用）";
inline constexpr std::string_view SERVER_PORT_UNREADABLE = "无法读取视频服务端口";
inline constexpr std::string_view SERVER_THREAD_FAILED = "无法启动视频服务线程";
inline constexpr std::string_view SERVER_NOT_STARTED = "视频服务未启动";

class TcpStream;

struct LiveStream {
    std::uint64_t id = 0;
    pid_t pid = -1;
    const TcpStream* conn = nullptr;  // the client it is sent to
};

// The server's state. The process has one (video_server_state()); tests may
// run servers of their own on other ports.
struct VideoServerState {
    std::mutex start_guard;  // held across a whole start, so the server starts once
    std::mutex lock;         // held briefly, never across file, socket or child work
    bool started = false;
    std::uint16_t port = 0;
    std::uint64_t generation = 0;
    std::optional<PlaybackSource> current;
    // Live streams' FFmpeg children, oldest first, each until its own thread
    // reaps it; under streams_lock, held only to add, remove or kill one.
    std::mutex streams_lock;
    std::deque<LiveStream> live_streams;
    std::uint64_t streams_started = 0;
    // Receive time limit of each read of a request head.
    std::chrono::milliseconds read_timeout = REQUEST_READ_TIMEOUT;
};

VideoServerState& video_server_state();

struct StoredSource {
    std::uint16_t port = 0;
    std::uint64_t generation = 0;
};

// Starts the process's server on the first free port of VIDEO_SERVER_PORTS
// unless it runs already; the port, or a message.
std::expected<std::uint16_t, std::string> ensure_video_server();
// Makes source the current one; the port and the new generation, or
// SERVER_NOT_STARTED.
std::expected<StoredSource, std::string> set_playback_source(PlaybackSource source);
// A copy of the current source, none before the first store.
std::optional<PlaybackSource> current_playback_source();

// The same for a given state and port list.
std::expected<std::uint16_t, std::string> ensure_video_server(VideoServerState& state,
                                                              std::span<const std::uint16_t> ports);
std::expected<StoredSource, std::string> set_playback_source(VideoServerState& state, PlaybackSource source);
std::optional<PlaybackSource> current_playback_source(VideoServerState& state);

}  // namespace tolvia
