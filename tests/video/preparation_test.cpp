/*
 * Tests prepare_video_playback against the one video server the process holds, covering the port
 * it picks from VIDEO_SERVER_PORTS, the v number in the returned URL, the playback mode chosen per
 * file and per force flag, and the error texts it returns. Each fixture test first checks that no
 * playback source is set and the server has not started, then binds all five ports once to prove
 * them free and lets them go when SetUp returns. The generation in v grows only on successful
 * calls; failed calls leave the current source and the counter as they were. The last test sends
 * the same command through invoke_handler and reads the JSON replies.
 */
#include <cmath>
#include <cstdlib>
#include <expected>
#include <filesystem>
#include <vector>

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "app/command_bridge.hpp"
#include "platform/tcp_socket.hpp"
#include "support/fixtures.hpp"
#include "video/playback.hpp"
#include "video/video_server.hpp"
#include "video_support.hpp"

using namespace tolvia;
using namespace tolvia::test;

// These bind the program's own ports and use the process's one server, so
// ctest runs them one at a time, each in a fresh process.
namespace {

// True only while nothing has set a playback source and the shared server has not started; a test
// that follows another in the same process sees the state it left behind and is skipped in SetUp.
bool fresh_process() {
    return !current_playback_source() && !video_server_state().started;
}

// All five ports held by the caller, or which one another program holds.
std::expected<std::vector<TcpListener>, std::string> hold_fixed_ports() {
    // Each listener stays bound for as long as the caller keeps the vector; if one port fails, the
    // ports already bound are let go when held is destroyed on return.
    std::vector<TcpListener> held;
    for (auto port : VIDEO_SERVER_PORTS) {
        auto listener = TcpListener::bind_loopback(port);
        if (!listener)
            return std::unexpected(fmt::format(
                "port {} is held by another program ({}): these tests need 47821-47825 free", port,
                listener.error()));
        held.push_back(std::move(*listener));
    }
    return held;
}

// Each test starts in a process of its own with the five ports free, and says
// so plainly when another program holds one, rather than failing later on a
// port it did not get.
class FixedPortsPreparation : public testing::Test {
protected:
    void SetUp() override {
        if (!fresh_process()) GTEST_SKIP() << "needs a process of its own (run through ctest)";
        // free_ports is destroyed when SetUp returns, so the ports are open again for the test
        // body; the check only proves that no other program holds one.
        auto free_ports = hold_fixed_ports();
        ASSERT_TRUE(free_ports) << free_ports.error();
    }
};

std::string url_for(std::uint16_t port, int v) {
    return fmt::format("http://127.0.0.1:{}/stream?v={}", port, v);
}

}  // namespace

TEST_F(FixedPortsPreparation, GenerationsCountOnlySuccesses) {
    TempDir t;
    std::string mp4 = fixture("h264.mp4");
    std::string mkv = fixture("h264.mkv");

    // With nullopt the file decides the mode: the mp4 fixture plays directly, so transcode is
    // false and the first generation is 1.
    auto first = prepare_video_playback(AppHandle{}, mp4, std::nullopt);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->url, url_for(47821, 1));
    EXPECT_FALSE(first->transcode);
    EXPECT_NEAR(first->duration, 2.0, 0.1);

    // A missing file, a directory and an empty path all fail with the same error, and none of them
    // uses up a generation, which is why the next success is still v=2.
    for (const std::string& bad : {t.at("missing.mp4"), t.mkdir("folder.mp4"), std::string()}) {
        auto failed = prepare_video_playback(AppHandle{}, bad, false);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "文件不存在");
    }
    auto again = prepare_video_playback(AppHandle{}, mp4, false);
    ASSERT_TRUE(again);
    EXPECT_EQ(again->url, url_for(47821, 2));

    // The mkv fixture is remuxed, and the caller sees that as transcode true.
    auto remux = prepare_video_playback(AppHandle{}, mkv, std::nullopt);
    ASSERT_TRUE(remux);
    EXPECT_EQ(remux->url, url_for(47821, 3));
    EXPECT_TRUE(remux->transcode);
    EXPECT_EQ(current_playback_source()->mode, PlaybackMode::Remux);
    EXPECT_EQ(current_playback_source()->path, mkv);

    // Forcing the mp4 switches the current source to Transcode with an ffmpeg path, and that
    // source is what the HEAD below is answered from.
    auto forced = prepare_video_playback(AppHandle{}, mp4, true);
    ASSERT_TRUE(forced);
    EXPECT_TRUE(forced->transcode);
    EXPECT_EQ(current_playback_source()->mode, PlaybackMode::Transcode);
    EXPECT_TRUE(current_playback_source()->ffmpeg.has_value());

    // The served body is the current source, whatever v the URL names.
    auto r = split_reply(http_exchange(47821, "HEAD /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n\r\n"));
    EXPECT_EQ(header_of(r.head, "Content-Type"), "video/mp4");
    EXPECT_EQ(header_of(r.head, "Accept-Ranges"), std::nullopt);  // a stream, not the file
}

TEST_F(FixedPortsPreparation, TakesTheFirstFreePort) {
    // With 47821 and 47822 held, the server starts on 47823, the first free port in the list.
    auto held1 = TcpListener::bind_loopback(47821);
    auto held2 = TcpListener::bind_loopback(47822);
    ASSERT_TRUE(held1 && held2);
    std::string mp4 = fixture("h264.mp4");
    auto first = prepare_video_playback(AppHandle{}, mp4, false);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(first->url, url_for(47823, 1));
    EXPECT_EQ(ensure_video_server(), 47823);
    // Freed ports change nothing once the server runs.
    *held1 = TcpListener();
    auto second = prepare_video_playback(AppHandle{}, mp4, false);
    ASSERT_TRUE(second);
    EXPECT_EQ(second->url, url_for(47823, 2));
    // A GET for / on the running server returns the whole mp4, since the target path does not
    // select the source.
    EXPECT_EQ(
        split_reply(http_exchange(47823, "GET / HTTP/1.1\r\nHost: localhost:47823\r\n\r\n")).body.size(),
        std::filesystem::file_size(mp4));
}

TEST_F(FixedPortsPreparation, AllPortsTaken) {
    // With all five ports held the start fails and the server stays unstarted; clearing the vector
    // frees them, and the next call starts on 47821 with v=1, so the failed attempt used no
    // generation.
    auto held = hold_fixed_ports();
    ASSERT_TRUE(held) << held.error();
    auto failed = prepare_video_playback(AppHandle{}, fixture("h264.mp4"), false);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error(), "无法启动本地视频服务（47821-47825 均被占用）");
    EXPECT_FALSE(video_server_state().started);
    held->clear();
    auto later = prepare_video_playback(AppHandle{}, fixture("h264.mp4"), false);
    ASSERT_TRUE(later) << later.error();
    EXPECT_EQ(later->url, url_for(47821, 1));
}

TEST_F(FixedPortsPreparation, WithoutFfmpeg) {
    std::string mp4 = fixture("h264.mp4"), wmv = fixture("clip.wmv");
    TempDir t;
    // PATH is pointed at an empty directory so no ffmpeg can be found there; the old value, or an
    // empty string if it was unset, is put back before the server is queried again.
    const char* old = std::getenv("PATH");
    std::string saved = old ? old : "";
    setenv("PATH", t.mkdir("empty-bin").c_str(), 1);

    // The resources directory does not exist, so no bundled ffmpeg is found either; the mp4 still
    // plays directly, but its duration comes out as 0 and is written as 0.0.
    auto direct = prepare_video_playback(AppHandle{t.at("no-resources")}, mp4, false);
    ASSERT_TRUE(direct) << direct.error();
    EXPECT_FALSE(direct->transcode);
    EXPECT_EQ(direct->duration, 0);
    EXPECT_EQ(serialize_playback_info(*direct),
              R"({"url":"http://127.0.0.1:47821/stream?v=1","transcode":false,"duration":0.0})");
    EXPECT_EQ(current_playback_source()->ffmpeg, std::nullopt);

    // The wmv needs transcoding and the forced mp4 asks for it, so both fail with the
    // missing-FFmpeg error and neither replaces the source.
    for (auto [path, force] : {std::pair{wmv, false}, {mp4, true}}) {
        auto failed = prepare_video_playback(AppHandle{}, path, force);
        ASSERT_FALSE(failed);
        EXPECT_EQ(failed.error(), "未找到 FFmpeg，无法播放该视频格式。请重新安装Tolvia。");
    }
    setenv("PATH", saved.c_str(), 1);
    // The previous source is still current and still the same generation.
    EXPECT_EQ(current_playback_source()->path, mp4);
    EXPECT_EQ(video_server_state().generation, 1u);
    EXPECT_EQ(split_reply(http_exchange(47821, "GET /stream?v=1 HTTP/1.1\r\nHost: 127.0.0.1:47821\r\n\r\n"))
                  .body.size(),
              std::filesystem::file_size(mp4));
    // With PATH restored, the wmv now prepares and takes the next generation, 2.
    auto next = prepare_video_playback(AppHandle{}, wmv, false);
    ASSERT_TRUE(next);
    EXPECT_EQ(next->url, url_for(47821, 2));
}

// Keys come out in the order url, transcode, duration; quotes in the url are escaped; whole
// numbers get a .0; doubles keep full round-trip precision, so 0.1 + 0.2 shows its binary error;
// NaN and infinities become null.
TEST(SerializePlaybackInfo, KeysInOrderAndNumbers) {
    EXPECT_EQ(serialize_playback_info({"http://127.0.0.1:47823/stream?v=12", true, 83.45}),
              R"({"url":"http://127.0.0.1:47823/stream?v=12","transcode":true,"duration":83.45})");
    EXPECT_EQ(serialize_playback_info({"a\"b", false, 3600}),
              R"({"url":"a\"b","transcode":false,"duration":3600.0})");
    EXPECT_EQ(serialize_playback_info({"", false, 0.1 + 0.2}),
              R"({"url":"","transcode":false,"duration":0.30000000000000004})");
    EXPECT_EQ(serialize_playback_info({"", false, std::nan("")}),
              R"({"url":"","transcode":false,"duration":null})");
    EXPECT_EQ(serialize_playback_info({"", false, -INFINITY}),
              R"({"url":"","transcode":false,"duration":null})");
}

TEST_F(FixedPortsPreparation, ThroughTheCommandBridge) {
    std::vector<CommandReply> replies;
    // Each Invocation carries a callback that stores its CommandReply; invoke_handler returning
    // true means the command name was found.
    auto call = [&](nlohmann::json args) {
        Invocation inv{"prepare_video_playback", std::move(args), AppHandle{},
                       [&](CommandReply r) { replies.push_back(r); }};
        EXPECT_TRUE(invoke_handler(std::move(inv)));
    };
    // A null forceTranscode acts like a missing flag, so the wmv is transcoded; the missing path
    // comes back with ok false and the error text as a JSON string.
    call({{"path", fixture("clip.wmv")}, {"forceTranscode", nullptr}});
    call({{"path", "/no/such/clip.mp4"}});
    ASSERT_EQ(replies.size(), 2u);
    EXPECT_TRUE(replies[0].ok);
    auto info = nlohmann::json::parse(replies[0].json);
    EXPECT_EQ(info["url"], "http://127.0.0.1:47821/stream?v=1");
    EXPECT_EQ(info["transcode"], true);
    EXPECT_NEAR(info["duration"].get<double>(), 2.0, 0.1);
    EXPECT_FALSE(replies[1].ok);
    EXPECT_EQ(replies[1].json, "\"文件不存在\"");
}
