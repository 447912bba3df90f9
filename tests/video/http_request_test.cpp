/*
 * Tests the parsing helpers of the local video server: the request line and method, one byte range
 * against a file size, the t start offset from the query, literal replace_all, the Host check
 * against the loopback port, and detection of requests from another site. It also pins the exact
 * ffmpeg argument lists for both stream modes. Table cases are wrapped into full requests, so the
 * parsers see real line framing.
 */
#include <cmath>
#include <limits>

#include <fmt/format.h>

#include <gtest/gtest.h>

#include "video/http_request.hpp"
#include "video/stream_command.hpp"

using namespace tolvia;

// request_line stops at the first LF and drops a single CR just before it, so "GET /\r\r\n" keeps
// one CR. Text without a newline comes back whole.
TEST(RequestLine, LineAndMethod) {
    EXPECT_EQ(request_line("GET / HTTP/1.1\r\nHost: x\r\n\r\n"), "GET / HTTP/1.1");
    EXPECT_EQ(request_line("GET /\n"), "GET /");
    EXPECT_EQ(request_line("GET /\r\r\n"), "GET /\r");
    EXPECT_EQ(request_line("HEAD"), "HEAD");
    EXPECT_EQ(request_line(""), "");
    // The method is the first word after leading white space, including Unicode spaces such as
    // U+3000, upper-cased. Only ASCII letters change case, so the bytes of é stay as they are.
    EXPECT_EQ(request_method("get / HTTP/1.1"), "GET");
    EXPECT_EQ(request_method(" \tHead\t/x"), "HEAD");
    EXPECT_EQ(request_method("\xE3\x80\x80options *"), "OPTIONS");  // ideographic space
    EXPECT_EQ(request_method("   "), "");
    EXPECT_EQ(request_method("g\xC3\xa9t /"), "G\xC3\xa9T");
}

// With 1000 bytes the last index is 999. Open or overlong ends clamp to 999, and a suffix -N takes
// the last N bytes, clamped to the whole file. A start at or past the size, -0, a reversed pair or
// several ranges give nullopt.
TEST(ParseByteRange, EveryFormOnAThousandByteFile) {
    struct Case {
        const char* header;
        std::optional<ByteRange> expected;
    };
    // The header name is matched without case, but the unit must be bytes or BYTES. No space may
    // appear before the colon or around the equals sign. One leading plus is allowed on each
    // number. A start of 2^64 fails, while 2^64-1 as an end clamps.
    const Case cases[] = {
        {"Range: bytes=0-", ByteRange{0, 999}},
        {"Range: bytes=100-199", ByteRange{100, 199}},
        {"Range: bytes=900-5000", ByteRange{900, 999}},
        {"Range: bytes=-100", ByteRange{900, 999}},
        {"Range: bytes=-5000", ByteRange{0, 999}},
        {"Range: bytes=0-0", ByteRange{0, 0}},
        {"Range: bytes=+5-", ByteRange{5, 999}},
        {"Range: bytes=999-", ByteRange{999, 999}},
        {"Range: BYTES=10-20", ByteRange{10, 20}},
        {"range: bytes=10-", ByteRange{10, 999}},
        {"RANGE:bytes=10-\t ", ByteRange{10, 999}},
        {"Range: bytes=1000-", std::nullopt},
        {"Range: bytes=-0", std::nullopt},
        {"Range: bytes=5-3", std::nullopt},
        {"Range: bytes=", std::nullopt},
        {"Range: bytes=-", std::nullopt},
        {"Range: bytes=0-1,5-6", std::nullopt},
        {"Range: Bytes=0-", std::nullopt},
        {"Range : bytes=10-", std::nullopt},
        {"Range: bytes = 10-", std::nullopt},
        {"Range: bytes=++5-", std::nullopt},
        {"Range: bytes=-+5", ByteRange{995, 999}},
        {"Range: bytes=5-+7", ByteRange{5, 7}},
        {"Range: bytes=5--7", std::nullopt},
        {"Range: bytes=18446744073709551616-", std::nullopt},
        {"Range: bytes=0-18446744073709551615", ByteRange{0, 999}},
        {"Range: bytes=a-", std::nullopt},
        {"X-Range: bytes=0-", std::nullopt},
    };
    // Placing each header after a request line makes it the second line, where headers are looked
    // for.
    for (const auto& c : cases) {
        std::string request = std::string("GET /stream HTTP/1.1\r\n") + c.header + "\r\n\r\n";
        EXPECT_EQ(parse_byte_range(request, 1000), c.expected) << c.header;
    }
    // The first Range line counts; one on the request line itself does not.
    EXPECT_EQ(parse_byte_range("GET / HTTP/1.1\r\nRange: bytes=1-2\r\nRange: bytes=3-4\r\n\r\n", 1000),
              (ByteRange{1, 2}));
    // A Range line that is the very first line is taken as the request line and ignored.
    EXPECT_EQ(parse_byte_range("Range: bytes=1-2\r\n\r\n", 1000), std::nullopt);
    EXPECT_EQ(parse_byte_range("GET /\nRange: bytes=7-\n\n", 1000), (ByteRange{7, 999}));
    // For a zero-byte file no range can be satisfied, not even a suffix.
    EXPECT_EQ(parse_byte_range("GET /\r\nRange: bytes=0-\r\n\r\n", 0), std::nullopt);
    EXPECT_EQ(parse_byte_range("GET /\r\nRange: bytes=-1\r\n\r\n", 0), std::nullopt);
}

// From these cases: a percent-encoded dot is decoded, and the first t wins. The key is
// case-sensitive. A pair without an equals sign, even an empty one, ends the search, while a pair
// with an empty key is skipped. Negative, non-finite, overflowing or unparsable values, including
// one followed by a fragment, give 0. Only the first question mark starts the query, so "b?t=4" is
// the value of a.
TEST(ParseStartOffset, QueryForms) {
    struct Case {
        const char* target;
        double expected;
    };
    const Case cases[] = {
        {"/stream?v=3&t=12.5&_=9", 12.5},
        {"/stream?t=12%2E5", 12.5},
        {"/stream?t=12%2e5", 12.5},
        {"/stream?t=0.05", 0.05},
        {"/stream?t=0", 0},
        {"/stream?t=-3", 0},
        {"/stream?t=-0", 0},
        {"/stream?t=abc", 0},
        {"/stream?t=inf", 0},
        {"/stream?t=nan", 0},
        {"/stream?t=", 0},
        {"/stream?t=1e2", 100},
        {"/stream?t=.5", 0.5},
        {"/stream?t=5.", 5},
        {"/stream?t=1e999", 0},
        {"/stream?t=5&t=9", 5},
        {"/stream?T=5", 0},
        {"/stream?x&t=5", 0},
        {"/stream?&t=5", 0},
        {"/stream?v=1&=2&t=5", 5},
        {"/stream?t=5=6", 0},
        {"/stream?a=b?t=4&t=7", 7},
        {"/stream", 0},
        {"/stream?t=12.5#frag", 0},
    };
    // Each target sits between the method and the version, like a real request line.
    for (const auto& c : cases) {
        std::string line = std::string("GET ") + c.target + " HTTP/1.1";
        EXPECT_DOUBLE_EQ(parse_start_offset(line), c.expected) << c.target;
    }
    // A line with no target gives 0, and a tab separates the method from the target as well as a
    // space does.
    EXPECT_EQ(parse_start_offset("GET"), 0);
    EXPECT_EQ(parse_start_offset("GET\t/s?t=3"), 3);
}

// Matches are replaced left to right without overlap, so "aaaa" with "aa" gets two replacements,
// not three.
TEST(ReplaceAll, LeftToRightWithoutOverlaps) {
    EXPECT_EQ(replace_all("aaaa", "aa", "b"), "bb");
    EXPECT_EQ(replace_all("%2E%2E", "%2E", "."), "..");
    EXPECT_EQ(replace_all("abc", "x", "y"), "abc");
    EXPECT_EQ(replace_all("", "x", "y"), "");
}

TEST(HostIsLoopback, OnlyThisServer) {
    auto with_host = [](std::string_view host) {
        return fmt::format("GET / HTTP/1.1\r\nHost: {}\r\n\r\n", host);
    };
    EXPECT_TRUE(host_is_loopback(with_host("127.0.0.1:47821"), 47821));
    EXPECT_TRUE(host_is_loopback(with_host("LocalHost:47821"), 47821));
    EXPECT_TRUE(host_is_loopback("GET /\r\nhost:localhost:47821  \r\n\r\n", 47821));
    EXPECT_FALSE(host_is_loopback(with_host("127.0.0.1:47822"), 47821));
    EXPECT_FALSE(host_is_loopback(with_host("127.0.0.1"), 47821));
    EXPECT_FALSE(host_is_loopback(with_host("evil.example:47821"), 47821));
    EXPECT_FALSE(host_is_loopback(with_host("localhost.evil.example:47821"), 47821));
    EXPECT_FALSE(host_is_loopback(with_host(""), 47821));
    EXPECT_FALSE(host_is_loopback("GET / HTTP/1.1\r\n\r\n", 47821));
}

TEST(SentByAnotherSite, OriginAndReferer) {
    struct Case {
        const char* headers;
        bool other;
    };
    const Case cases[] = {
        // What the webview sends for the program's own page.
        {"Sec-Fetch-Dest: video\r\nSec-Fetch-Mode: no-cors\r\nSec-Fetch-Site: cross-site\r\n", false},
        {"Origin: tolvia://localhost\r\n", false},
        {"referer: tolvia://localhost/index.html\r\n", false},
        {"Referer: tolvia://localhost/\r\nOrigin:  tolvia://localhost \r\n", false},
        // A browser's, for a page of another site.
        {"Sec-Fetch-Site: cross-site\r\nReferer: http://evil.example/\r\n", true},
        {"Origin: http://evil.example\r\n", true},
        {"ORIGIN: null\r\n", true},
        {"Origin: tolvia://localhost.evil.example\r\n", true},
        {"Referer: tolvia://localhost.evil.example/\r\n", true},
        {"Referer: tolvia://localhost\r\n", true},
        {"Origin: tolvia://localhost\r\nReferer: http://127.0.0.1:8000/\r\n", true},
        {"Origin:\r\n", true},
    };
    for (const auto& c : cases) {
        // The extra CRLF after the headers ends the header block.
        std::string request = fmt::format("GET / HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n{}\r\n", c.headers);
        EXPECT_EQ(sent_by_another_site(request), c.other) << c.headers;
    }
}

// Arguments are compared in full, order included. The transcode call here has no -ss pair at all.
TEST(StreamArgs, ExactListsForBothModes) {
    auto remux = stream_ffmpeg_args(PlaybackMode::Remux, "/v/a b.mkv", 12.5);
    std::vector<std::string> expected = {"-hide_banner",
                                         "-loglevel",
                                         "error",
                                         "-hwaccel",
                                         "auto",
                                         "-probesize",
                                         "10M",
                                         "-analyzeduration",
                                         "10M",
                                         "-ss",
                                         "12.500",
                                         "-i",
                                         "/v/a b.mkv",
                                         "-map",
                                         "0:v:0",
                                         "-map",
                                         "0:a:0?",
                                         "-sn",
                                         "-c:v",
                                         "copy",
                                         "-c:a",
                                         "aac",
                                         "-ac",
                                         "2",
                                         "-b:a",
                                         "160k",
                                         "-avoid_negative_ts",
                                         "make_zero",
                                         "-f",
                                         "mp4",
                                         "-movflags",
                                         "frag_keyframe+empty_moov+default_base_moof",
                                         "pipe:1"};
    EXPECT_EQ(remux, expected);

    auto transcode = stream_ffmpeg_args(PlaybackMode::Transcode, "x.wmv", 0.05);
    expected = {"-hide_banner",
                "-loglevel",
                "error",
                "-hwaccel",
                "auto",
                "-probesize",
                "10M",
                "-analyzeduration",
                "10M",
                "-i",
                "x.wmv",
                "-map",
                "0:v:0",
                "-map",
                "0:a:0?",
                "-sn",
                "-c:v",
                "libx264",
                "-preset",
                "ultrafast",
                "-tune",
                "zerolatency",
                "-force_key_frames",
                "expr:gte(t,n_forced*2)",
                "-pix_fmt",
                "yuv420p",
                "-c:a",
                "aac",
                "-ac",
                "2",
                "-b:a",
                "160k",
                "-avoid_negative_ts",
                "make_zero",
                "-f",
                "mp4",
                "-movflags",
                "frag_keyframe+empty_moov+default_base_moof",
                "pipe:1"};
    EXPECT_EQ(transcode, expected);
    // Indexes 9 and 10 hold the -ss pair, right after the probe settings. Offsets print with three
    // decimals, so 0.0504 gives 0.050 and 100 gives 100.000.
    EXPECT_EQ(stream_ffmpeg_args(PlaybackMode::Remux, "x", 0.0504)[9], "-ss");
    EXPECT_EQ(stream_ffmpeg_args(PlaybackMode::Remux, "x", 0.0504)[10], "0.050");
    EXPECT_EQ(stream_ffmpeg_args(PlaybackMode::Remux, "x", 100)[10], "100.000");
    EXPECT_EQ(stream_ffmpeg_args(PlaybackMode::Remux, "x", 1.0005)[10], "1.000");  // 1.0005 is below the half
}
