/*
 * Runs the video server end to end with the real ffmpeg and ffprobe. Each case serves one fixture
 * in one mode, fetches /stream over HTTP, and checks that the body is a fragmented MP4 holding
 * H.264 video, AAC audio and an mp4 container. The second test makes a seven-second AVI with -g
 * 250 at 25 fps, which puts key frames 10 s apart, so only its first frame is a key frame. It then
 * checks that transcoding still starts a key frame at least every two seconds.
 */
#include <filesystem>
#include <fstream>
#include <sstream>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "platform/ffmpeg_locator.hpp"
#include "support/fixtures.hpp"
#include "video_support.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

// What ffprobe reads from a file: codec names and the container.
std::string probe(const std::string& path) {
    // The TempDir, and the output file inside it, live only for this call, so only the returned
    // text survives.
    TempDir t;
    std::string out = t.at("probe.txt");
    // With nw=1:nk=1, ffprobe prints bare values one per line: each stream's codec name, then the
    // format name.
    run_command(
        fmt::format("ffprobe -v error -show_entries stream=codec_name:format=format_name "
                    "-of default=nw=1:nk=1 '{}' > '{}'",
                    path, out));
    return read_text(out);
}

}  // namespace

TEST(LiveStream, RemuxAndTranscodeGiveFragmentedMp4) {
    // An empty AppHandle gives no resource folder to search.
    auto ffmpeg = find_ffmpeg(AppHandle{});
    ASSERT_TRUE(ffmpeg);
    TestServer s;
    TempDir t;
    struct Case {
        std::string fixture;
        PlaybackMode mode;
        const char* target;
    };
    const Case cases[] = {
        {"h264.mkv", PlaybackMode::Remux, "/stream?v=1"},
        {"clip.wmv", PlaybackMode::Transcode, "/stream?v=2"},
        {"hevc.mp4", PlaybackMode::Transcode, "/stream?v=3&t=1"},
    };
    for (const auto& c : cases) {
        s.serve({fixture(c.fixture), *ffmpeg, c.mode});
        auto reply = split_reply(http_exchange(
            s.port, fmt::format("GET {} HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", c.target, s.port)));
        EXPECT_TRUE(reply.head.starts_with("HTTP/1.1 200 OK\r\n")) << c.fixture;
        const std::string& body = reply.body;
        ASSERT_GT(body.size(), 16u) << c.fixture;
        // An MP4 box starts with a 4-byte size before its type, so bytes 4 to 7 of the first box
        // read ftyp.
        EXPECT_EQ(body.substr(4, 4), "ftyp") << c.fixture;
        EXPECT_NE(body.find("mvex"), std::string::npos) << c.fixture;  // a movie box made for fragments
        EXPECT_NE(body.find("moof"), std::string::npos) << c.fixture;
        std::string saved = t.at("stream.mp4");
        std::ofstream(saved, std::ios::binary) << body;
        std::string probed = probe(saved);
        EXPECT_NE(probed.find("h264"), std::string::npos) << c.fixture << ": " << probed;
        EXPECT_NE(probed.find("aac"), std::string::npos) << c.fixture << ": " << probed;
        EXPECT_NE(probed.find("mp4"), std::string::npos) << c.fixture << ": " << probed;
    }
}

TEST(LiveStream, TranscodedFragmentsStartAtLeastEveryTwoSeconds) {
    // Every fragment starts at a key frame, so their spacing bounds a
    // fragment's length, whatever the source's own key frames.
    auto ffmpeg = find_ffmpeg(AppHandle{});
    ASSERT_TRUE(ffmpeg);
    TestServer s;
    TempDir t;
    std::string avi = t.at("long-gop.avi");
    ASSERT_TRUE(run_command(
        fmt::format("ffmpeg -nostdin -v error -f lavfi -i testsrc=size=160x120:rate=25:duration=7 "
                    "-f lavfi -i sine=duration=7 -c:v libx264 -preset ultrafast -g 250 "
                    "-c:a mp3 -shortest '{}'",
                    avi)));
    s.serve({avi, *ffmpeg, PlaybackMode::Transcode});
    auto body =
        split_reply(
            http_exchange(s.port, fmt::format("GET /stream HTTP/1.1\r\nHost: 127.0.0.1:{}\r\n\r\n", s.port)))
            .body;
    std::string saved = t.at("stream.mp4");
    std::ofstream(saved, std::ios::binary) << body;
    std::string keys = t.at("keys.txt");
    ASSERT_TRUE(
        run_command(fmt::format("ffprobe -v error -select_streams v:0 -show_entries packet=pts_time,flags "
                                "-of csv=p=0 '{}' > '{}'",
                                saved, keys)));
    std::istringstream lines(read_text(keys));
    std::vector<double> times;  // of the key frames
    // Each CSV row is pts_time,flags, and key packets have flags starting with K. stod reads the
    // leading time and stops at the comma.
    for (std::string line; std::getline(lines, line);)
        if (line.find(",K") != std::string::npos) times.push_back(std::stod(line));
    // Appending the clip's end lets the last gap be checked as well.
    times.push_back(7.0);  // the end
    ASSERT_GE(times.size(), 2u);
    EXPECT_LT(times.front(), 0.1);
    for (std::size_t i = 1; i < times.size(); ++i)
        EXPECT_LE(times[i] - times[i - 1], 2.05) << "key frames at " << times[i - 1] << " and " << times[i];
}
