/*
 * Tests the video server over loopback sockets through TestServer, whose serve sets the one
 * playback source that answers every request. Direct mode sends the file itself, with byte ranges,
 * a Content-Type taken from the extension and a length fixed when the reply starts. Remux and
 * Transcode run the ffmpeg path as a child process and stream its output; the tests put shell
 * scripts there that write their pid, arguments or open descriptors to files beside them. Other
 * tests cover the limits on reading the request head, the Host, Origin and Referer checks, method
 * handling, the cleanup of children when clients leave or streams pile up, and accepting
 * connections while descriptors run out.
 */
#include <csignal>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <memory>
#include <sstream>

#include <arpa/inet.h>
#include <dirent.h>
#include <fmt/format.h>
#include <gtest/gtest.h>
#include <netinet/in.h>
#include <sys/resource.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/fixtures.hpp"
#include "video_support.hpp"

using namespace tolvia;
using namespace tolvia::test;
using namespace std::chrono_literals;

namespace {

// A repeating A to Z pattern, so a range taken at a wrong offset shows up as different bytes.
std::string thousand_bytes() {
    std::string s;
    for (int i = 0; i < 1000; ++i) s.push_back(static_cast<char>('A' + i % 26));
    return s;
}

// The head ends with the blank line; each header passed in extra must carry its own CRLF.
std::string request(std::uint16_t port, std::string_view method, std::string_view target,
                    std::string_view extra = "") {
    return fmt::format("{} {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n{}\r\n", method, target, port, extra);
}

std::string get_request(std::uint16_t port, std::string_view target = "/stream?v=1",
                        std::string_view extra = "") {
    return request(port, "GET", target, extra);
}

// The Host line the webview sends, for heads written out by hand.
std::string host_line(std::uint16_t port) {
    return fmt::format("Host: 127.0.0.1:{}", port);
}

// The exact reply to OPTIONS, which is the same before and after a source is set.
const std::string OPTIONS_REPLY =
    "HTTP/1.1 204 No Content\r\n"
    "Access-Control-Allow-Origin: tolvia://localhost\r\n"
    "Access-Control-Allow-Headers: Range\r\n"
    "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n"
    "Access-Control-Allow-Methods: GET, HEAD, OPTIONS\r\n"
    "Connection: close\r\n\r\n";

// Stream replies have no Content-Length and no Accept-Ranges, since the child's output length is
// not known; any body follows right after the blank line.
const std::string STREAM_HEAD =
    "HTTP/1.1 200 OK\r\n"
    "Content-Type: video/mp4\r\n"
    "Access-Control-Allow-Origin: tolvia://localhost\r\n"
    "Access-Control-Allow-Headers: Range\r\n"
    "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n"
    "Cache-Control: no-store\r\n"
    "Connection: close\r\n\r\n";

// Signal 0 only checks the pid. ESRCH means no such process at all, so a zombie that has not been
// reaped still counts as present, which lets the tests check that children are reaped and not just
// killed.
bool process_gone(pid_t pid) {
    return ::kill(pid, 0) != 0 && errno == ESRCH;
}

// Counts the entries whose names do not start with a dot: on /proc/self/task that is the number of
// threads, on /proc/self/fd the open descriptors; a directory that cannot be opened counts as 0.
int count_in(const char* dir) {
    int n = 0;
    if (DIR* d = opendir(dir)) {
        while (dirent* e = readdir(d))
            if (e->d_name[0] != '.') ++n;
        closedir(d);
    }
    return n;
}

}  // namespace

// Before any source, only OPTIONS gets an answer and GET or HEAD get 404; once a source is set,
// method names match in any case, every target serves the source, and POST or DELETE get 405.
TEST(VideoServer, MethodsBeforeAndAfterASource) {
    TestServer s;
    EXPECT_EQ(http_exchange(s.port, request(s.port, "OPTIONS", "*")), OPTIONS_REPLY);
    EXPECT_EQ(http_exchange(s.port, request(s.port, "GET", "/stream?v=1")), std::string(REPLY_404));
    EXPECT_EQ(http_exchange(s.port, request(s.port, "HEAD", "/")), std::string(REPLY_404));

    TempDir t;
    s.serve({t.write("a.mp4", "0123456789"), std::nullopt, PlaybackMode::Direct});
    for (const char* m : {"GET", "get", "Get"}) {
        auto r = split_reply(http_exchange(s.port, request(s.port, m, "/stream?v=1")));
        EXPECT_TRUE(r.head.starts_with("HTTP/1.1 200 OK\r\n")) << m;
        EXPECT_EQ(r.body, "0123456789") << m;
    }
    for (const char* target : {"/favicon.ico", "/", "/stream?v=0&_=5", "*"})
        EXPECT_EQ(split_reply(http_exchange(s.port, request(s.port, "GET", target))).body, "0123456789");
    auto head = split_reply(http_exchange(s.port, request(s.port, "head", "/")));
    EXPECT_EQ(header_of(head.head, "Content-Length"), "10");
    EXPECT_EQ(head.body, "");
    EXPECT_EQ(http_exchange(s.port, request(s.port, "POST", "/")), std::string(REPLY_405));
    EXPECT_EQ(http_exchange(s.port, request(s.port, "DELETE", "/")), std::string(REPLY_405));
    EXPECT_EQ(http_exchange(s.port, request(s.port, "options", "/")), OPTIONS_REPLY);
    // A request made only of the blank line has an empty method, which is answered like any other
    // unsupported method.
    EXPECT_EQ(http_exchange(s.port, "\r\n\r\n"), std::string(REPLY_405));
}

TEST(VideoServer, RequestHeadReading) {
    // The 400ms limit keeps the cases that never send a complete head short.
    TestServer s(400ms);
    TempDir t;
    s.serve({t.write("a.mp4", "body"), std::nullopt, PlaybackMode::Direct});

    {  // Nothing sent, sending finished: an empty method.
        Client c(s.port);
        c.finish_sending();
        EXPECT_EQ(c.read_all(), std::string(REPLY_405));
    }
    {  // Nothing sent, connection kept open: dropped after the receive limit.
        Client c(s.port);
        EXPECT_EQ(c.read_all(), "");
    }
    // The head ends in bare line feeds, which the server does not treat as the end of a head.
    const std::string bare = fmt::format("GET / HTTP/1.1\n{}\n\n", host_line(s.port));
    {  // Bare line feeds do not end the head: the server waits, then drops us.
        Client c(s.port);
        c.send(bare);
        EXPECT_EQ(c.read_all(), "");
    }
    {  // ... and serves what it has once we finish sending.
        Client c(s.port);
        c.send(bare);
        c.finish_sending();
        EXPECT_EQ(split_reply(c.read_all()).body, "body");
    }
    {  // Past the head limit without a blank line: the rest of the head is
       // unknown, so it is refused.
        Client c(s.port);
        std::string big = fmt::format("GET / HTTP/1.1\r\n{}\r\nX-Fill: ", host_line(s.port));
        // The head is padded with f to exactly REQUEST_HEAD_LIMIT + 1 bytes, with the Host line
        // inside it but no blank line.
        big.resize(REQUEST_HEAD_LIMIT + 1, 'f');
        c.send(big);
        EXPECT_EQ(c.read_all(), std::string(REPLY_404));
    }
    {  // One byte short of the limit: the server still waits.
        Client c(s.port);
        std::string big = "GET / HTTP/1.1\r\nX-Fill: ";
        // No Host and one byte under the limit, so nothing is answered until the receive limit
        // drops the connection.
        big.resize(REQUEST_HEAD_LIMIT, 'f');
        c.send(big);
        EXPECT_EQ(c.read_all(), "");
    }
    {  // A head split over several writes.
        Client c(s.port);
        // The sleeps make the parts arrive as separate reads, and the closing CRLF CRLF is split
        // over the last two writes, so the server has to find the blank line across reads.
        c.send("GET / HT");
        std::this_thread::sleep_for(50ms);
        c.send("TP/1.1\r\n" + host_line(s.port) + "\r\n\r");
        std::this_thread::sleep_for(50ms);
        c.send("\n");
        EXPECT_EQ(split_reply(c.read_all()).body, "body");
    }
    // Bytes that are not UTF-8 are read as replaced characters.
    EXPECT_EQ(split_reply(http_exchange(s.port, get_request(s.port, "/\xFF\xFE"))).body, "body");
    // A leading 0xFF byte makes the method something other than GET, HEAD or OPTIONS, so it is
    // answered with 405.
    EXPECT_EQ(http_exchange(s.port, "\xFFGET / HTTP/1.1\r\n\r\n"), std::string(REPLY_405));
}

TEST(VideoServer, DirectRangesOverTheWire) {
    TestServer s;
    TempDir t;
    const std::string data = thousand_bytes();
    s.serve({t.write("clip.MOV", data), std::nullopt, PlaybackMode::Direct});

    auto whole = http_exchange(s.port, get_request(s.port));
    EXPECT_EQ(whole,
              "HTTP/1.1 200 OK\r\n"
              "Content-Type: video/mp4\r\n"
              "Accept-Ranges: bytes\r\n"
              "Content-Length: 1000\r\n"
              "Access-Control-Allow-Origin: tolvia://localhost\r\n"
              "Access-Control-Allow-Headers: Range\r\n"
              "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n"
              "Cache-Control: no-store\r\n"
              "Connection: close\r\n\r\n" +
                  data);

    // Both ends of a range are inclusive: 100-199 is 100 bytes, announced as bytes 100-199/1000.
    auto ranged = http_exchange(s.port, get_request(s.port, "/stream?v=1", "Range: bytes=100-199\r\n"));
    EXPECT_EQ(ranged,
              "HTTP/1.1 206 Partial Content\r\n"
              "Content-Type: video/mp4\r\n"
              "Accept-Ranges: bytes\r\n"
              "Content-Range: bytes 100-199/1000\r\n"
              "Content-Length: 100\r\n"
              "Access-Control-Allow-Origin: tolvia://localhost\r\n"
              "Access-Control-Allow-Headers: Range\r\n"
              "Access-Control-Expose-Headers: Content-Length, Content-Range, Accept-Ranges\r\n"
              "Cache-Control: no-store\r\n"
              "Connection: close\r\n\r\n" +
                  data.substr(100, 100));

    struct Case {
        const char* range;
        std::optional<std::pair<int, int>> served;  // none: the whole file with 200
    };
    // An end past the file is cut to 999, a suffix -100 takes the last 100 bytes, -5000 takes the
    // whole file as a 206, a leading plus sign is accepted, and the header name matches in any
    // case. A start at or past the size, -0, a reversed or empty range, more than one range, a
    // capitalised unit, or spaces around the colon or equals sign all fall back to the whole file
    // with 200.
    const Case cases[] = {
        {"Range: bytes=0-", std::pair{0, 999}},
        {"Range: bytes=900-5000", std::pair{900, 999}},
        {"Range: bytes=-100", std::pair{900, 999}},
        {"Range: bytes=-5000", std::pair{0, 999}},
        {"Range: bytes=0-0", std::pair{0, 0}},
        {"Range: bytes=+5-", std::pair{5, 999}},
        {"range: bytes=10-", std::pair{10, 999}},
        {"Range: bytes=1000-", std::nullopt},
        {"Range: bytes=-0", std::nullopt},
        {"Range: bytes=5-3", std::nullopt},
        {"Range: bytes=", std::nullopt},
        {"Range: bytes=-", std::nullopt},
        {"Range: bytes=0-1,5-6", std::nullopt},
        {"Range: Bytes=0-", std::nullopt},
        {"Range : bytes=10-", std::nullopt},
        {"Range: bytes = 10-", std::nullopt},
    };
    for (const auto& c : cases) {
        auto r = split_reply(http_exchange(s.port, get_request(s.port, "/", std::string(c.range) + "\r\n")));
        if (c.served) {
            auto [a, b] = *c.served;
            EXPECT_TRUE(r.head.starts_with("HTTP/1.1 206 Partial Content\r\n")) << c.range;
            EXPECT_EQ(header_of(r.head, "Content-Range"), fmt::format("bytes {}-{}/1000", a, b)) << c.range;
            EXPECT_EQ(header_of(r.head, "Content-Length"), std::to_string(b - a + 1)) << c.range;
            EXPECT_EQ(r.body, data.substr(a, b - a + 1)) << c.range;
        } else {
            EXPECT_TRUE(r.head.starts_with("HTTP/1.1 200 OK\r\n")) << c.range;
            EXPECT_EQ(r.body, data) << c.range;
        }
    }

    // HEAD: the same head, no body. Only a text starting "HEAD " skips the body here.
    auto head = split_reply(http_exchange(s.port, request(s.port, "HEAD", "/", "Range: bytes=-100\r\n")));
    EXPECT_EQ(header_of(head.head, "Content-Range"), "bytes 900-999/1000");
    EXPECT_EQ(head.body, "");
    // A leading space, a tab after the method, or a line with no target do not start with "HEAD ",
    // so Direct mode sends the body; stream mode below treats the same lines as HEAD.
    for (const char* odd : {" HEAD / HTTP/1.1", "HEAD\t/ HTTP/1.1", "HEAD"}) {
        std::string req = fmt::format("{}\r\n{}\r\n\r\n", odd, host_line(s.port));
        EXPECT_EQ(split_reply(http_exchange(s.port, req)).body, data) << odd;
    }
}

TEST(VideoServer, DirectContentTypesEmptyAndMissingFiles) {
    TestServer s;
    TempDir t;
    // The extension is matched in any case: ogg and ogv give video/ogg, webm gives video/webm, and
    // anything else, or no extension, gives video/mp4.
    for (auto [name, type] : {std::pair{"a.OGG", "video/ogg"},
                              {"a.ogv", "video/ogg"},
                              {"a.webm", "video/webm"},
                              {"a.m4v", "video/mp4"},
                              {"a.mkv", "video/mp4"},
                              {"noext", "video/mp4"}}) {
        s.serve({t.write(name, "x"), std::nullopt, PlaybackMode::Direct});
        EXPECT_EQ(header_of(split_reply(http_exchange(s.port, get_request(s.port))).head, "Content-Type"),
                  type)
            << name;
    }
    // With a 0-byte file no range fits, so even bytes=0- and bytes=-1 get 200 with Content-Length
    // 0.
    s.serve({t.write("empty.mp4", ""), std::nullopt, PlaybackMode::Direct});
    for (const char* range : {"", "Range: bytes=0-\r\n", "Range: bytes=-1\r\n"}) {
        auto r = http_exchange(s.port, get_request(s.port, "/", range));
        auto parts = split_reply(r);
        EXPECT_TRUE(parts.head.starts_with("HTTP/1.1 200 OK\r\n")) << range;
        EXPECT_EQ(header_of(parts.head, "Content-Length"), "0");
        EXPECT_EQ(parts.body, "");
    }
    // A file that went away: the connection closes with nothing sent.
    s.serve({t.at("gone.mp4"), std::nullopt, PlaybackMode::Direct});
    EXPECT_EQ(http_exchange(s.port, get_request(s.port)), "");
}

TEST(VideoServer, DirectServesOnlyRegularFilesAndTheLengthItAnnounced) {
    TestServer s;
    TempDir t;
    // Taken before the special files are served, so a thread left blocked opening a FIFO would
    // show up in the count.
    int threads_before = count_in("/proc/self/task");
    std::string fifo = t.at("fifo.mp4");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // A folder or a FIFO in the file's place: nothing is sent, and no thread
    // is left waiting on it.
    for (std::string path : {t.mkdir("folder.mp4"), fifo, t.symlink(fifo, "link.mp4")}) {
        s.serve({path, std::nullopt, PlaybackMode::Direct});
        EXPECT_EQ(http_exchange(s.port, get_request(s.port)), "") << path;
    }
    EXPECT_TRUE(eventually([&] { return count_in("/proc/self/task") == threads_before; }));

    // A regular file of size 0 that reads without end.
    s.serve({t.symlink("/proc/self/status", "proc.mp4"), std::nullopt, PlaybackMode::Direct});
    auto proc = split_reply(http_exchange(s.port, get_request(s.port)));
    // The length comes from the file's size, which is 0 here, and the body stops at it even though
    // the file would keep reading.
    EXPECT_EQ(header_of(proc.head, "Content-Length"), "0");
    EXPECT_EQ(proc.body, "");

    // A file that grows while it is sent: the bytes it gained are not sent.
    constexpr std::size_t size = 32 << 20;  // more than the connection holds unread
    std::string growing = t.write("growing.mp4", std::string(size, 'g'));
    s.serve({growing, std::nullopt, PlaybackMode::Direct});
    Client c(s.port);
    c.send(get_request(s.port));
    // Reading the first bytes ensures sending has begun before the file grows by 1 MiB of h bytes;
    // the body must stay at the 32 MiB announced at the start.
    std::string got = c.read_some(1000);
    std::ofstream(growing, std::ios::app) << std::string(1 << 20, 'h');
    got += c.read_all();
    auto grown = split_reply(got);
    EXPECT_EQ(header_of(grown.head, "Content-Length"), std::to_string(size));
    EXPECT_EQ(grown.body.size(), size);
}

TEST(VideoServer, HostCheckAndCorsOrigin) {
    TestServer s;
    TempDir t;
    s.serve({t.write("a.mp4", "secret"), std::nullopt, PlaybackMode::Direct});
    // Builds a GET for /stream?v=1 whose only header is the given Host.
    auto with_host = [&](std::string host) {
        return fmt::format("GET /stream?v=1 HTTP/1.1\r\nHost: {}\r\n\r\n", host);
    };
    EXPECT_EQ(split_reply(http_exchange(s.port, with_host(fmt::format("127.0.0.1:{}", s.port)))).body,
              "secret");
    EXPECT_EQ(split_reply(http_exchange(s.port, with_host(fmt::format("LOCALHOST:{}", s.port)))).body,
              "secret");
    // Another name, no port, the next port or the IPv6 loopback all get 404, for GET and for HEAD.
    for (auto host : {fmt::format("attacker.example:{}", s.port), std::string("127.0.0.1"),
                      fmt::format("127.0.0.1:{}", s.port + 1), fmt::format("[::1]:{}", s.port)}) {
        EXPECT_EQ(http_exchange(s.port, with_host(host)), std::string(REPLY_404)) << host;
        // Replacing the first three characters turns the same GET into a HEAD.
        EXPECT_EQ(http_exchange(s.port, "HEAD" + with_host(host).substr(3)), std::string(REPLY_404)) << host;
    }
    // No Host at all, or one that lies past the part of the head the server
    // reads (a long query pushes it there, as a browser really sends it).
    const std::string query(40000, 'q');
    // A HTTP/1.0 request and a HEAD with no Host line are refused too.
    for (std::string req :
         {std::string("GET / HTTP/1.0\r\n\r\n"), std::string("HEAD / HTTP/1.1\r\nRange: bytes=0-\r\n\r\n"),
          fmt::format("GET /stream?v=1&{} HTTP/1.1\r\nHost: evil.example:{}\r\n\r\n", query, s.port),
          fmt::format("GET /stream?v=1&{} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", query, s.port)})
        EXPECT_EQ(http_exchange(s.port, req), std::string(REPLY_404)) << req.substr(0, 40);
    auto head = split_reply(http_exchange(s.port, with_host(fmt::format("127.0.0.1:{}", s.port)))).head;
    EXPECT_EQ(header_of(head, "Access-Control-Allow-Origin"), "tolvia://localhost");

    // The head the webview sends for the program's page is served; the same
    // from another site's page, as a browser sends it, is refused.
    const std::string webview = fmt::format(
        "GET /stream?v=2 HTTP/1.1\r\nConnection: close\r\nAccept: */*\r\n"
        "User-Agent: Mozilla/5.0 (X11; Linux x86_64) AppleWebKit/605.1.15 (KHTML, like Gecko) "
        "Version/60.5 Safari/605.1.15\r\nAccept-Language: C\r\nHost: 127.0.0.1:{}\r\n"
        "Icy-Metadata: 1\r\nSec-Fetch-Dest: video\r\nSec-Fetch-Mode: no-cors\r\n"
        "Sec-Fetch-Site: cross-site\r\n",
        s.port);
    // The full webview head, with its Sec-Fetch headers, is served as long as it carries no
    // Referer or Origin.
    EXPECT_EQ(split_reply(http_exchange(s.port, webview + "\r\n")).body, "secret");
    // Adding a Referer or an Origin that names another site to the same head turns it into a 404.
    for (const char* from : {"Referer: http://evil.example/\r\n", "Origin: http://evil.example\r\n"}) {
        EXPECT_EQ(http_exchange(s.port, webview + from + "\r\n"), std::string(REPLY_404)) << from;
        EXPECT_EQ(http_exchange(s.port, "HEAD" + (webview + from + "\r\n").substr(3)),
                  std::string(REPLY_404));
    }
}

TEST(VideoServer, StreamHeadsAndMissingFfmpeg) {
    TestServer s;
    TempDir t;
    std::string log = t.at("ffmpeg.log");
    // The script is written as ffmpeg in the temp directory, so "$0.log" is the log path above;
    // each run appends a line and prints DATA.
    std::string standin = write_stand_in(t.str(), "echo started >> \"$0.log\"; printf DATA");
    s.serve({t.write("a.mkv", "x"), standin, PlaybackMode::Remux});
    // HEAD in stream mode: the method decides, so the odd forms count too.
    for (std::string req : {request(s.port, "HEAD", "/"), request(s.port, "head", "/"),
                            " HEAD / HTTP/1.1\r\n" + host_line(s.port) + "\r\n\r\n",
                            "HEAD\t/ HTTP/1.1\r\n" + host_line(s.port) + "\r\n\r\n",
                            "HEAD\r\n" + host_line(s.port) + "\r\n\r\n"})
        EXPECT_EQ(http_exchange(s.port, req), STREAM_HEAD) << req;
    // HEAD never starts the child, so the log does not exist yet.
    EXPECT_FALSE(std::filesystem::exists(log));

    // A Range header changes nothing in stream mode.
    EXPECT_EQ(http_exchange(s.port, get_request(s.port, "/stream?v=1", "Range: bytes=5-\r\n")),
              STREAM_HEAD + "DATA");
    EXPECT_EQ(read_text(log), "started\n");

    // Transcode with no ffmpeg path answers GET with 500, while HEAD still gets the stream head
    // because it needs no child.
    s.serve({t.at("a.mkv"), std::nullopt, PlaybackMode::Transcode});
    EXPECT_EQ(http_exchange(s.port, get_request(s.port)), std::string(REPLY_500));
    EXPECT_EQ(http_exchange(s.port, request(s.port, "HEAD", "/")), STREAM_HEAD);

    // FFmpeg that cannot be started: the head, then the connection closes.
    s.serve({t.at("a.mkv"), t.at("no-such-ffmpeg"), PlaybackMode::Transcode});
    EXPECT_EQ(http_exchange(s.port, get_request(s.port)), STREAM_HEAD);
}

TEST(VideoServer, StreamArgumentsAndStartOffsets) {
    TestServer s;
    TempDir t;
    std::string args = t.at("ffmpeg.args");
    // Each argument the script receives is written on a line of its own to ffmpeg.args.
    std::string standin = write_stand_in(t.str(), "printf '%s\\n' \"$@\" > \"$0.args\"");
    // A space in the file name stays inside one argument, so the path shows on one line.
    std::string video = t.write("my clip.wmv", "x");
    s.serve({video, standin, PlaybackMode::Transcode});

    // t=12.5 becomes -ss 12.500 placed before -i, while v and _ leave the arguments alone.
    EXPECT_EQ(http_exchange(s.port, get_request(s.port, "/stream?v=3&t=12.5&_=9")), STREAM_HEAD);
    std::string expected_prefix =
        "-hide_banner\n-loglevel\nerror\n-hwaccel\nauto\n-probesize\n10M\n-analyzeduration\n10M\n"
        "-ss\n12.500\n-i\n" +
        video + "\n-map\n0:v:0\n-map\n0:a:0?\n-sn\n-c:v\nlibx264\n";
    EXPECT_TRUE(read_text(args).starts_with(expected_prefix)) << read_text(args);

    struct Case {
        const char* target;
        const char* ss;  // nullptr: no "-ss"
    };
    // t is percent-decoded and read as a number, so 1e2 gives 100.000, and it is written with
    // three decimals, so 0.0506 gives 0.051. 0.05, 0, negatives, text, inf and an empty value give
    // no -ss, the first t of two wins, T does not count, and a parameter without an equals sign
    // before it keeps t from being read.
    const Case cases[] = {
        {"/stream?t=12%2E5", "12.500"}, {"/stream?t=12%2e5", "12.500"}, {"/stream?t=1e2", "100.000"},
        {"/stream?t=0.05", nullptr},    {"/stream?t=0", nullptr},       {"/stream?t=-3", nullptr},
        {"/stream?t=abc", nullptr},     {"/stream?t=inf", nullptr},     {"/stream?t=", nullptr},
        {"/stream?t=5&t=9", "5.000"},   {"/stream?T=5", nullptr},       {"/stream?x&t=5", nullptr},
        {"/stream?t=0.0506", "0.051"},
    };
    for (const auto& c : cases) {
        // Removing the record first means each case reads only what its own child wrote.
        std::filesystem::remove(args);
        EXPECT_EQ(http_exchange(s.port, get_request(s.port, c.target)), STREAM_HEAD) << c.target;
        std::string recorded = read_text(args);
        if (c.ss)
            EXPECT_NE(recorded.find(fmt::format("\n-ss\n{}\n-i\n", c.ss)), std::string::npos) << c.target;
        else
            EXPECT_EQ(recorded.find("-ss"), std::string::npos) << c.target;
    }
}

TEST(VideoServer, ChildInheritsOnlyItsThreeStreams) {
    TestServer s;
    TempDir t;
    std::string standin =
        write_stand_in(t.str(), "for f in /proc/$$/fd/*; do readlink \"$f\"; done > \"$0.fds\"; printf ok");
    std::string video = t.write("a.mkv", "x");
    s.serve({video, standin, PlaybackMode::Remux});
    EXPECT_EQ(http_exchange(s.port, get_request(s.port)), STREAM_HEAD + "ok");
    std::string fds = read_text(t.at("ffmpeg.fds"));
    // No socket and no handle on the video file reach the child; it has at least three
    // descriptors, and /dev/null is among them.
    EXPECT_EQ(fds.find("socket:"), std::string::npos) << fds;
    EXPECT_EQ(fds.find(video), std::string::npos) << fds;
    EXPECT_EQ(std::count(fds.begin(), fds.end(), '\n') >= 3, true) << fds;
    EXPECT_NE(fds.find("/dev/null"), std::string::npos) << fds;
}

TEST(VideoServer, ClientLeavingKillsAndReapsTheChild) {
    // A process that died of SIGPIPE never reaches the end of this test.
    TestServer s;
    TempDir t;
    // exec makes the recorded pid the very process that streams zeros.
    std::string standin = write_stand_in(t.str(), "echo $$ > \"$0.pid\"; exec cat /dev/zero");
    s.serve({t.write("a.mkv", "x"), standin, PlaybackMode::Remux});
    int threads_before = count_in("/proc/self/task");
    for (int round = 0; round < 3; ++round) {
        std::filesystem::remove(t.at("ffmpeg.pid"));
        Client c(s.port);
        c.send(get_request(s.port));
        // 100000 bytes past the head prove the child is running before the client leaves.
        EXPECT_EQ(c.read_some(STREAM_HEAD.size() + 100000).size(), STREAM_HEAD.size() + 100000);
        pid_t pid = std::stoi(read_text(t.at("ffmpeg.pid")));
        EXPECT_FALSE(process_gone(pid));
        c.close();
        // process_gone also fails on a zombie, so this passes only once the child has been killed
        // and reaped.
        EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "child " << pid << " not reaped";
    }
    // After three rounds, no thread is left behind by any of the streams.
    EXPECT_TRUE(eventually([&] { return count_in("/proc/self/task") == threads_before; }));
}

TEST(VideoServer, ClientLeavingBeforeTheFirstBytesEndsTheChild) {
    TestServer s;
    TempDir t;
    // An FFmpeg still working towards its first bytes.
    std::string standin = write_stand_in(t.str(), "echo $$ > \"$0.pid\"; exec sleep 600");
    s.serve({t.write("a.mkv", "x"), standin, PlaybackMode::Transcode});
    int threads_before = count_in("/proc/self/task");
    Client c(s.port);
    c.send(get_request(s.port));
    // The head is sent before the child produces anything.
    EXPECT_EQ(c.read_some(STREAM_HEAD.size()), STREAM_HEAD);
    ASSERT_TRUE(eventually([&] { return std::filesystem::exists(t.at("ffmpeg.pid")); }));
    pid_t pid = std::stoi(read_text(t.at("ffmpeg.pid")));
    c.close();
    EXPECT_TRUE(eventually([&] { return process_gone(pid); })) << "child " << pid << " still runs";
    EXPECT_TRUE(eventually([&] { return count_in("/proc/self/task") == threads_before; }));
}

TEST(VideoServer, ANewStreamEndsTheOldestBeyondTwo) {
    TestServer s;
    TempDir t;
    // Each child appends its pid to ffmpeg.pids, and open_stream rereads the whole file, so pids
    // lists every child started so far, in order.
    std::string standin = write_stand_in(t.str(), "echo $$ >> \"$0.pids\"; exec cat /dev/zero");
    s.serve({t.write("a.mkv", "x"), standin, PlaybackMode::Remux});
    std::vector<std::unique_ptr<Client>> clients;
    std::vector<pid_t> pids;
    auto open_stream = [&] {
        clients.push_back(std::make_unique<Client>(s.port));
        clients.back()->send(get_request(s.port));
        // Bytes past the head: its child runs and is counted.
        EXPECT_EQ(clients.back()->read_some(STREAM_HEAD.size() + 1000).size(), STREAM_HEAD.size() + 1000);
        std::istringstream lines(read_text(t.at("ffmpeg.pids")));
        pids.clear();
        for (pid_t p; lines >> p;) pids.push_back(p);
    };
    open_stream();
    open_stream();
    open_stream();
    ASSERT_EQ(pids.size(), 3u);
    // The third stream ends the first child, leaving two running.
    EXPECT_TRUE(eventually([&] { return process_gone(pids[0]); })) << "the oldest child still runs";
    EXPECT_FALSE(process_gone(pids[1]));
    EXPECT_FALSE(process_gone(pids[2]));
    clients[0]->read_all();  // its connection ends: this returns
    open_stream();
    // The fourth stream ends the second child, so the limit holds for each new stream, not just
    // the third.
    ASSERT_EQ(pids.size(), 4u);
    EXPECT_TRUE(eventually([&] { return process_gone(pids[1]); }));
    EXPECT_FALSE(process_gone(pids[2]));
    EXPECT_FALSE(process_gone(pids[3]));
}

TEST(VideoServer, SourceReplacedDuringAStream) {
    TestServer s;
    TempDir t;
    // ${11} is the eleventh argument; the log shows it is the input path, so it records which
    // source each child was started for.
    std::string standin = write_stand_in(t.str(), "echo \"${11}\" >> \"$0.log\"; exec cat /dev/zero");
    std::string a = t.write("a.mkv", "x"), b = t.write("b.mkv", "x");
    s.serve({a, standin, PlaybackMode::Remux});
    Client first(s.port);
    first.send(get_request(s.port));
    EXPECT_EQ(first.read_some(STREAM_HEAD.size() + 1000).size(), STREAM_HEAD.size() + 1000);

    // Replacing the source affects only new requests: the second stream uses b while the first
    // keeps reading from its own child on a.
    s.serve({b, standin, PlaybackMode::Remux});
    Client second(s.port);
    second.send(get_request(s.port));
    EXPECT_EQ(second.read_some(STREAM_HEAD.size() + 1000).size(), STREAM_HEAD.size() + 1000);
    // The running stream goes on from its own child.
    EXPECT_EQ(first.read_some(200000).size(), 200000u);
    EXPECT_EQ(read_text(t.at("ffmpeg.log")), a + "\n" + b + "\n");
}

// Run in a child process of its own, whose descriptor limit it lowers: fills
// every descriptor with idle clients, so that the server cannot accept the
// ones still queued, and reports what the server did meanwhile.
int exhaust_descriptors() {
    // Return codes: 10 if the limit cannot be set, 11 if fewer than 10 clients got connected, 12
    // if the server stops answering, 13 if it used too much processor time, 0 on success.
    TestServer s;
    rlimit limit{};
    ::getrlimit(RLIMIT_NOFILE, &limit);
    // The limit is the descriptors already open plus 40, e.g. 12 open gives 52; the server runs in
    // this same process, so its accepts and these clients draw on the same 40.
    limit.rlim_cur = static_cast<rlim_t>(count_in("/proc/self/fd") + 40);
    if (::setrlimit(RLIMIT_NOFILE, &limit) != 0) return 10;
    std::vector<int> clients;
    sockaddr_in addr{};
    addr.sin_family = AF_INET;
    addr.sin_port = htons(s.port);
    addr.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    // Connects until socket or connect fails; connections the server cannot accept still wait in
    // its queue.
    for (;;) {
        int fd = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        if (fd < 0) break;
        if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
            ::close(fd);
            break;
        }
        clients.push_back(fd);
    }
    if (clients.size() < 10) return 11;
    // The server's threads now wait on their idle clients or on a descriptor:
    // a second of that must cost it only a small part of a second's processor time.
    timespec cpu0{}, cpu1{};
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu0);
    std::this_thread::sleep_for(1s);
    ::clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu1);
    // Processor time over the second in seconds, e.g. 0.1 when the server's threads are mostly
    // waiting.
    double used = static_cast<double>(cpu1.tv_sec - cpu0.tv_sec) + (cpu1.tv_nsec - cpu0.tv_nsec) / 1e9;
    for (int fd : clients) ::close(fd);
    // Once descriptors are free again, the server answers as before.
    bool answers = http_exchange(s.port, get_request(s.port)) == REPLY_404;
    std::printf("processor time over one second without descriptors: %.3f s\n", used);
    if (!answers) return 12;
    return used < 0.25 ? 0 : 13;
}

TEST(VideoServer, AcceptWaitsWhileDescriptorsRunOut) {
    // The lowered limit and the used-up descriptors stay in the child process; _exit skips stdio
    // flushing, hence the fflush, and 14 reports an exception.
    pid_t pid = ::fork();
    ASSERT_GE(pid, 0);
    if (pid == 0) {
        int code = 14;
        try {
            code = exhaust_descriptors();
        } catch (...) {}
        std::fflush(stdout);
        ::_exit(code);
    }
    int status = 0;
    ASSERT_EQ(::waitpid(pid, &status, 0), pid);
    ASSERT_TRUE(WIFEXITED(status));
    // 13: the accept loop spun; 12: the server no longer answered.
    EXPECT_EQ(WEXITSTATUS(status), 0);
}

TEST(VideoServer, AcceptThreadIsNamed) {
    TestServer s;
    bool named = false;
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task"))
        named = named || read_text((task.path() / "comm").string()) == "tolvia-video\n";
    EXPECT_TRUE(named);
    VideoServerState never_started;
    // A state whose server was never started refuses a new source with an error rather than
    // storing it.
    EXPECT_EQ(set_playback_source(never_started, {"x", std::nullopt, PlaybackMode::Direct}).error(),
              "视频服务未启动");
}
