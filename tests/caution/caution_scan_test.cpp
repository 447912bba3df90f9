#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <unistd.h>

#include "caution/caution_scan.hpp"
#include "media_fixtures.hpp"
#include "platform/ocr.hpp"

namespace tolvia {
namespace {

using test::caption;
using test::make_video;
using test::ScopedEnv;
using test::TempDir;
using Hosts = std::vector<std::string>;

// Every scan writes its frames under a temporary folder of the test's own.
class CautionScan : public testing::Test {
protected:
    TempDir media;
    TempDir temp;
    ScopedEnv tmpdir{"TMPDIR", temp.str().c_str()};

    std::string working_folder() const { return temp.at("tolvia-ocr-" + std::to_string(::getpid())); }
};

TEST_F(CautionScan, ListsHeadHostsThenNormalThenMirroredFrameHosts) {
    // The title tag names head-first.com, the picture shows it again below
    // frame-one.com, and mirror writing shows mirror-two.net. The brackets keep
    // each caption from running into what OCR makes of the mirrored ones.
    std::string video = media.at("show.mp4");
    ASSERT_TRUE(make_video(video,
                           caption("(www.mirror-two.net)", 80, 420) + ",hflip," +
                               caption("(www.frame-one.com)", 80, 80) + "," +
                               caption("(www.head-first.com)", 80, 220),
                           "-metadata title='www.head-first.com'"));
    auto result = scan_video_caution({}, video);
    EXPECT_EQ(result.urls, (Hosts{"head-first.com", "frame-one.com", "mirror-two.net"}));
    EXPECT_FALSE(result.from_downloader);
    EXPECT_FALSE(std::filesystem::exists(working_folder()));
    EXPECT_EQ(serialize_caution_result(result),
              R"({"urls":["head-first.com","frame-one.com","mirror-two.net"],"fromDownloader":false})");
}

// A spinning thread on every core for as long as the object lives, a minute at most.
class BusyCores {
public:
    BusyCores() {
        auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
        for (unsigned i = 0; i < std::max(1u, std::thread::hardware_concurrency()); ++i)
            spinners_.emplace_back([this, until] {
                while (!stop_.load(std::memory_order_relaxed) && std::chrono::steady_clock::now() < until) {
                }
            });
    }
    ~BusyCores() {
        stop_ = true;
        for (auto& t : spinners_) t.join();
    }

private:
    std::atomic<bool> stop_{false};
    std::vector<std::thread> spinners_;
};

TEST_F(CautionScan, FindsABurnedInAddressWhileEveryCoreIsBusy) {
    std::string video = media.at("busy.mp4");
    ASSERT_TRUE(make_video(video, caption("www.busy-machine.com", 80, 200)));
    BusyCores busy;
    EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{"busy-machine.com"});
}

TEST_F(CautionScan, EncoderSignaturesInOrdinaryFilesAreNoAddresses) {
    const std::pair<const char*, const char*> encodes[] = {
        {"x264.mp4", "-c:v libx264 -preset ultrafast"},
        {"x265.mp4", "-c:v libx265 -preset ultrafast -x265-params log-level=none"},
    };
    for (const auto& [name, codec] : encodes) {
        std::string video = media.at(name);
        ASSERT_TRUE(test::run_command(
            fmt::format("ffmpeg -v error -y -f lavfi -i testsrc2=s=320x240:d=2:r=10 {} -pix_fmt yuv420p '{}'",
                        codec, video)));
        std::ifstream in(video, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_TRUE(bytes.find("videolan.org") != std::string::npos ||
                    bytes.find("x265.org") != std::string::npos)
            << name << " carries no encoder signature to test against";
        EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{}) << name;
    }
}

TEST_F(CautionScan, DownloaderFolders) {
    struct Case {
        std::string rel;
        bool want;
    };
    const Case cases[] = {
        {"BaiDuNETdisk/clip.mp4", true},
        {"ＢａｉｄｕＮｅｔｄｉｓｋ/clip.mp4", false},  // full-width letters are not folded
        {"movies/quarks.mp4", true},
        {"迅雷下载/clip.mp4", true},
        {"movies/clip.mp4", false},
    };
    for (const auto& c : cases) {
        std::string path = media.write(c.rel, "not a video");
        auto result = scan_video_caution({}, path);
        EXPECT_EQ(result.from_downloader, c.want) << c.rel;
        EXPECT_EQ(result.urls, Hosts{}) << c.rel;
    }
}

TEST_F(CautionScan, FolderOrMissingFileGivesTheEmptyResult) {
    std::string folder = media.mkdir("网盘/clip.mp4");
    for (const auto& path : {folder, media.at("网盘/missing.mp4")}) {
        auto result = scan_video_caution({}, path);
        EXPECT_EQ(result.urls, Hosts{});
        EXPECT_FALSE(result.from_downloader);
    }
}

TEST_F(CautionScan, WithoutFfmpegOnlyTheHeadIsScanned) {
    TempDir empty;
    ScopedEnv path("PATH", empty.str().c_str());
    std::string file = media.write("迅雷/clip.mp4", std::string("\0\0\0 ftyp\0www.head-only.com\0", 27));
    auto result = scan_video_caution({}, file);
    EXPECT_EQ(result.urls, Hosts{"head-only.com"});
    EXPECT_TRUE(result.from_downloader);
    EXPECT_FALSE(std::filesystem::exists(working_folder()));
}

TEST_F(CautionScan, OnlyTheFirstTwoMebibytesAreRead) {
    std::string head(2 * 1024 * 1024 - 20, ' ');
    std::string file = media.write("big.bin", head + "www.inside-head.com www.past-the-head.com");
    EXPECT_EQ(scan_video_caution({}, file).urls, Hosts{"inside-head.com"});
}

std::atomic<int> slow_started{0};
std::atomic<int> slow_finished{0};

std::string slow_recogniser(std::string_view) {
    ++slow_started;
    std::this_thread::sleep_for(std::chrono::seconds(20));
    ++slow_finished;
    return "www.too-late.com";
}

TEST_F(CautionScan, SlowRecognitionIsDroppedAndTheFramesRemoved) {
    std::string video = media.at("slow.mp4");
    ASSERT_TRUE(make_video(video, caption("www.too-late.com", 80, 200)));
    set_text_recogniser(slow_recogniser);
    auto result = scan_video_caution({}, video);
    set_text_recogniser(nullptr);
    EXPECT_EQ(result.urls, Hosts{});
    // Both frames were handed to a worker, and the scan went on without them.
    EXPECT_EQ(slow_started.load(), 2);
    EXPECT_EQ(slow_finished.load(), 0);
    EXPECT_FALSE(std::filesystem::exists(working_folder()));
}

}  // namespace
}  // namespace tolvia
