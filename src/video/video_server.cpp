/*
 * A loopback HTTP server that hands the page one video at a time. ensure_video_server binds the
 * first free port and runs video_accept_loop on a detached thread, which gives each connection its
 * own detached thread. handle_video_connection reads the request head and dispatches on the
 * method. After the Host, Origin and Referer checks, it serves the current PlaybackSource either
 * as file bytes with ranges or as FFmpeg's piped output. In the shared VideoServerState, lock
 * guards the started flag, port, generation and current source, and streams_lock guards the live
 * FFmpeg children.
 */
#include "video/video_server.hpp"

#include <memory>
#include <thread>

#include <fmt/format.h>

#include "base/file_name.hpp"
#include "base/lossy_utf8.hpp"
#include "platform/detached_thread.hpp"
#include "platform/output_or_hangup.hpp"
#include "platform/process.hpp"
#include "platform/read_only_file.hpp"
#include "platform/tcp_socket.hpp"
#include "video/http_request.hpp"
#include "video/stream_command.hpp"

namespace tolvia {
namespace {

constexpr std::size_t STREAM_COPY_CHUNK = 8192;
constexpr std::chrono::milliseconds ACCEPT_RETRY_PAUSE{50};

std::string options_reply() {
    // The CORS preflight answer: it has no body and is sent without any Host or Origin check.
    return fmt::format(
        "HTTP/1.1 204 No Content\r\n{}Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
        "Connection: close\r\n\r\n",
        CORS_HEADERS);
}

std::string stream_head() {
    // No Content-Length: the length of FFmpeg's output is unknown, so closing the connection marks
    // the end.
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: video/mp4\r\n{}Cache-Control: no-store\r\n"
        "Connection: close\r\n\r\n",
        CORS_HEADERS);
}

std::string whole_file_head(std::string_view type, std::uint64_t size) {
    return fmt::format(
        "HTTP/1.1 200 OK\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\n"
        "Content-Length: {}\r\n{}Cache-Control: no-store\r\nConnection: close\r\n\r\n",
        type, size, CORS_HEADERS);
}

std::string range_head(std::string_view type, ByteRange r, std::uint64_t size) {
    return fmt::format(
        "HTTP/1.1 206 Partial Content\r\nContent-Type: {}\r\nAccept-Ranges: bytes\r\n"
        "Content-Range: bytes {}-{}/{}\r\nContent-Length: {}\r\n{}"
        "Cache-Control: no-store\r\nConnection: close\r\n\r\n",
        type, r.start, r.end, size, r.end - r.start + 1, CORS_HEADERS);
}

std::string_view content_type(const std::string& path) {
    auto ext = file_extension_lower(path);
    // With no extension, the empty optional compares unequal to every string, giving video/mp4.
    if (ext == "ogv" || ext == "ogg") return "video/ogg";
    if (ext == "webm") return "video/webm";
    return "video/mp4";
}

bool starts_with_head_and_space(std::string_view text) {
    // Example: "head /x" matches, while "HEAD\t/x" and "HEADX" do not.
    if (text.size() < 5 || text[4] != ' ') return false;
    std::string first(text.substr(0, 4));
    for (char& c : first)
        if (c >= 'a' && c <= 'z') c = static_cast<char>(c - 32);
    return first == "HEAD";
}

void serve_direct(TcpStream& conn, const PlaybackSource& source, std::string_view request) {
    auto file = ReadOnlyFile::open(source.path);
    // When the file cannot be opened or sized, the connection closes with no reply.
    if (!file) return;
    auto size = file->size();
    if (!size) return;
    std::string_view type = content_type(source.path);
    bool head_only = starts_with_head_and_space(request);
    // A missing or unsatisfiable Range gets the whole file with status 200.
    auto range = parse_byte_range(request, *size);
    if (!range) {
        if (!conn.write_all(whole_file_head(type, *size)) || head_only) return;
        // Exactly the announced length: bytes the file gains meanwhile would
        // run past Content-Length, and a size-0 file of /proc has no end.
        (void)conn.send_file(*file, 0, *size);
        return;
    }
    // Example: range {800, 999} of a 1000-byte file sends "Content-Range: bytes 800-999/1000" and
    // Content-Length 200.
    if (!conn.write_all(range_head(type, *range, *size)) || head_only) return;
    (void)conn.send_file(*file, range->start, range->end - range->start + 1);
}

// Notes a started stream; the oldest beyond LIVE_STREAM_LIMIT is ended: its
// child killed and its connection shut, also when its thread waits on a
// client that stopped reading. That thread then reaps the child.
std::uint64_t add_live_stream(VideoServerState& state, pid_t pid, const TcpStream& conn) {
    std::lock_guard lock(state.streams_lock);
    // Ids start at 1 and never repeat, so removal finds this entry even after older ones were
    // ended.
    std::uint64_t id = ++state.streams_started;
    // The stored pointer stays usable because serve_stream removes its entry before returning, and
    // the connection outlives that call.
    state.live_streams.push_back({id, pid, &conn});
    // With LIVE_STREAM_LIMIT at 2, starting a third stream ends the first.
    while (state.live_streams.size() > LIVE_STREAM_LIMIT) {
        kill_child(state.live_streams.front().pid);
        state.live_streams.front().conn->shut_down();
        state.live_streams.pop_front();
    }
    return id;
}

// Before the child is reaped and the connection closed, so that no other
// thread signals a reused process id or shuts a reused descriptor.
void remove_live_stream(VideoServerState& state, std::uint64_t id) {
    std::lock_guard lock(state.streams_lock);
    std::erase_if(state.live_streams, [id](const LiveStream& s) { return s.id == id; });
}

void serve_stream(TcpStream& conn, VideoServerState& state, const PlaybackSource& source,
                  std::string_view line, std::string_view method) {
    // HEAD gets the headers only and starts no FFmpeg.
    if (method == "HEAD") {
        conn.write_all(stream_head());
        return;
    }
    if (!source.ffmpeg) {
        conn.write_all(REPLY_500);
        return;
    }
    double offset = parse_start_offset(line);
    // The 200 head goes out before FFmpeg starts; if FFmpeg cannot be started, the client gets
    // that head and an empty body.
    if (!conn.write_all(stream_head())) return;
    auto child = spawn_with_stdout_pipe(*source.ffmpeg, stream_ffmpeg_args(source.mode, source.path, offset));
    if (!child) return;
    std::uint64_t id = add_live_stream(state, child->pid(), conn);
    char buf[STREAM_COPY_CHUNK];
    // A client that left while FFmpeg was still working towards its first
    // bytes is noticed at once, not at the next write.
    while (wait_for_output_or_hangup(child->stdout_fd(), conn) == OutputWait::Ready) {
        auto got = child->read(buf, sizeof buf);
        // Stops at the end of FFmpeg's output, on a read error, or below when a write to the
        // client fails.
        if (!got || *got == 0) break;
        if (!conn.write_all({buf, *got})) break;
    }
    // Also reached when another thread ended this stream; erasing an id that is already gone does
    // nothing.
    remove_live_stream(state, id);
    child->kill_and_wait();
}

// head_read: the head ended with its blank line or the peer finished sending,
// so a Host line missing from it is really missing.
void serve_get_or_head(TcpStream& conn, VideoServerState& state, std::uint16_t port, bool head_read,
                       std::string_view request, std::string_view line, std::string_view method) {
    // A head cut off at REQUEST_HEAD_LIMIT, a Host other than this loopback port, and a foreign
    // Origin or Referer all get the same 404.
    if (!head_read || !host_is_loopback(request, port) || sent_by_another_site(request)) {
        conn.write_all(REPLY_404);
        return;
    }
    // A copy, so the file and child work below runs without holding state.lock.
    auto source = current_playback_source(state);
    if (!source) {
        conn.write_all(REPLY_404);
        return;
    }
    if (source->mode == PlaybackMode::Direct)
        serve_direct(conn, *source, request);
    else
        serve_stream(conn, state, *source, line, method);
}

void handle_video_connection(TcpStream& conn, VideoServerState& state, std::uint16_t port) {
    // The limit bounds each read of the head; a read that fails closes the connection with no
    // reply.
    if (!conn.set_read_timeout(state.read_timeout)) return;
    std::string head;
    char chunk[REQUEST_READ_CHUNK];
    bool head_read = true;
    for (;;) {
        auto got = conn.read(chunk, sizeof chunk);
        if (!got) return;
        if (*got == 0) break;
        head.append(chunk, *got);
        // The blank line is looked for before the size limit is checked, so a head that ends
        // within the chunk crossing REQUEST_HEAD_LIMIT is still read whole.
        if (head.size() >= 4 && head.find("\r\n\r\n") != std::string::npos) break;
        if (head.size() > REQUEST_HEAD_LIMIT) {
            // Only a head over the limit with no blank line yet is marked unread; an end of input
            // (got 0) keeps head_read true.
            head_read = false;
            break;
        }
    }
    if (!conn.set_read_timeout(std::chrono::milliseconds(0))) return;

    std::string request = lossy_utf8(head);
    std::string_view line = request_line(request);
    std::string method = request_method(line);
    // request_method upper-cases the token, so "get" is served like "GET".
    if (method == "GET" || method == "HEAD")
        serve_get_or_head(conn, state, port, head_read, request, line, method);
    else if (method == "OPTIONS")
        conn.write_all(options_reply());
    else
        conn.write_all(REPLY_405);
}

void video_connection_thread(TcpStream& conn, VideoServerState& state, std::uint16_t port) {
    try {
        handle_video_connection(conn, state, port);
    } catch (...) {
        // The connection closes; the server goes on.
    }
}

[[noreturn]] void video_accept_loop(TcpListener& listener, VideoServerState& state, std::uint16_t port) {
    for (;;) {
        auto conn = listener.accept();
        if (!conn) {
            // The waiting connection stays queued: trying again at once would
            // only spin until a descriptor or memory is freed.
            if (conn.error().resources_exhausted) std::this_thread::sleep_for(ACCEPT_RETRY_PAUSE);
            continue;
        }
        conn->set_nodelay();
        // The thread owns the connection; should it not start, the
        // connection closes here.
        start_detached_thread([conn = std::move(*conn), &state, port]() mutable {
            video_connection_thread(conn, state, port);
        });
    }
}

}  // namespace

VideoServerState& video_server_state() {
    // A function-local static, built once on first use, even when several threads ask at the same
    // time.
    static VideoServerState state;
    return state;
}

std::expected<std::uint16_t, std::string> ensure_video_server(VideoServerState& state,
                                                              std::span<const std::uint16_t> ports) {
    // start_guard is held to the end, so two callers cannot both bind; state.lock is taken only
    // briefly to read or write the fields.
    std::lock_guard guard(state.start_guard);
    {
        std::lock_guard lock(state.lock);
        // Later calls return the port already bound.
        if (state.started) return state.port;
    }
    ignore_sigpipe();
    std::optional<TcpListener> listener;
    for (std::uint16_t p : ports) {
        if (auto l = TcpListener::bind_loopback(p)) {
            listener = std::move(*l);
            break;
        }
    }
    if (!listener) return std::unexpected(std::string(SERVER_PORTS_TAKEN));
    auto port = listener->local_port();
    if (!port) return std::unexpected(std::string(SERVER_PORT_UNREADABLE));

    // The listener stays open, and its thread runs, until the process ends.
    std::uint16_t bound = *port;
    auto accept_loop = [owned = std::move(*listener), &state, bound]() mutable {
        video_accept_loop(owned, state, bound);
    };
    // An error returned here leaves started unset, so a later call tries again from the first
    // port.
    if (!start_detached_thread(std::move(accept_loop), "tolvia-video"))
        return std::unexpected(std::string(SERVER_THREAD_FAILED));
    // generation starts at 0 and current empty, so the first stored source gets generation 1.
    std::lock_guard lock(state.lock);
    state.started = true;
    state.port = bound;
    state.generation = 0;
    state.current.reset();
    return bound;
}

std::expected<StoredSource, std::string> set_playback_source(VideoServerState& state, PlaybackSource source) {
    std::lock_guard lock(state.lock);
    if (!state.started) return std::unexpected(std::string(SERVER_NOT_STARTED));
    ++state.generation;
    state.current = std::move(source);
    return StoredSource{state.port, state.generation};
}

std::optional<PlaybackSource> current_playback_source(VideoServerState& state) {
    std::lock_guard lock(state.lock);
    // Returned by value, so callers hold no lock while they use it.
    return state.current;
}

std::expected<std::uint16_t, std::string> ensure_video_server() {
    return ensure_video_server(video_server_state(), VIDEO_SERVER_PORTS);
}

std::expected<StoredSource, std::string> set_playback_source(PlaybackSource source) {
    return set_playback_source(video_server_state(), std::move(source));
}

std::optional<PlaybackSource> current_playback_source() {
    return current_playback_source(video_server_state());
}

}  // namespace tolvia
