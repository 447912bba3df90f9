#include <filesystem>
#include <fstream>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "support/fixtures.hpp"
#include "video/ffmpeg_locator.hpp"
#include "video_support.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

// What ffprobe reads from a file: codec names and the container.
std::string probe(const std::string& path) {
    TempDir t;
    std::string out = t.at("probe.txt");
    run_command(
        fmt::format("ffprobe -v error -show_entries stream=codec_name:format=format_name "
                    "-of default=nw=1:nk=1 '{}' > '{}'",
                    path, out));
    return read_text(out);
}

}  // namespace

TEST(LiveStream, RemuxAndTranscodeGiveFragmentedMp4) {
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
