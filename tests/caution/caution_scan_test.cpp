#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <thread>

#include <sys/stat.h>
#include <unistd.h>

#include "caution/caution_scan.hpp"
#include "media_fixtures.hpp"
#include "platform/ocr.hpp"
#include "support/busy_cores.hpp"

namespace tolvia {
namespace {

using test::caption;
using test::make_video;
using test::ScopedEnv;
using test::TempDir;
using Hosts = std::vector<std::string>;

std::vector<std::string> entries_of(const std::filesystem::path& folder) {
    std::vector<std::string> names;
    for (const auto& e : std::filesystem::directory_iterator(folder)) names.push_back(e.path().filename());
    std::sort(names.begin(), names.end());
    return names;
}

// Every scan writes its frames under folders of the test's own.
class CautionScan : public testing::Test {
protected:
    TempDir media;
    TempDir temp;
    TempDir runtime;
    ScopedEnv tmpdir{"TMPDIR", temp.str().c_str()};
    ScopedEnv runtime_dir{"XDG_RUNTIME_DIR", runtime.str().c_str()};

    // Nothing of the scan's is left behind.
    bool nothing_left() const {
        return entries_of(temp.path()).empty() && entries_of(runtime.path()).empty();
    }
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
    EXPECT_TRUE(nothing_left());
    EXPECT_EQ(serialize_caution_result(result),
              R"({"urls":["head-first.com","frame-one.com","mirror-two.net"],"fromDownloader":false})");
}

TEST_F(CautionScan, FindsABurnedInAddressWhileEveryCoreIsBusy) {
    std::string video = media.at("busy.mp4");
    ASSERT_TRUE(make_video(video, caption("www.busy-machine.com", 80, 200)));
    test::BusyCores busy(std::chrono::minutes(1));
    EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{"busy-machine.com"});
}

TEST_F(CautionScan, EncoderSignaturesInOrdinaryFilesAreNoAddresses) {
    // One real file per encoder, muxer and metadata writer, each checked to
    // carry its signature; its head alone must name no host.
    const std::string picture = "-f lavfi -i testsrc2=s=160x120:d=1:r=10", sound = "-f lavfi -i sine=d=1";
    const std::string x264 = "-c:v libx264 -preset ultrafast -pix_fmt yuv420p";
    const std::string base = media.at("base.mp4");
    ASSERT_TRUE(test::run_command(fmt::format("ffmpeg -v error -y {} {} -an '{}'", picture, x264, base)));
    auto ffmpeg = [&](const std::string& args) { return fmt::format("ffmpeg -v error -y {} '{{}}'", args); };
    struct Encode {
        const char* name;
        std::string command;  // writes the file named by {}
        const char* signature;
    };
    const Encode encodes[] = {
        {"x264.mp4", ffmpeg(picture + " " + sound + " " + x264 + " -c:a aac"), "videolan.org"},
        {"x265.mp4", ffmpeg(picture + " -c:v libx265 -preset ultrafast -x265-params log-level=none"),
         "x265.org"},
        {"vorbis.webm", ffmpeg(picture + " " + sound + " -c:v libvpx -c:a libvorbis"), "Xiph.Org libVorbis"},
        {"vorbis.ogg", ffmpeg(sound + " -c:a libvorbis"), "Lavf"},
        {"theora.mkv", ffmpeg(picture + " " + sound + " -c:v libtheora -c:a flac"), "Xiph.Org libtheora"},
        {"opus.webm", ffmpeg(picture + " " + sound + " -c:v libvpx-vp9 -c:a libopus"), "Lavf"},
        {"flac.mka", ffmpeg(sound + " -c:a flac"), "Lavf"},
        // Packet headers split the x264 signature apart at this size.
        {"x264.ts", ffmpeg(picture + " " + x264), "videolaG"},
        {"mkvmerge.mkv", "mkvmerge -q -o '{}' '" + base + "'", "mkvmerge v"},
        {"handbrake.mp4",
         "HandBrakeCLI -i '" + base + "' -o '{}' -e x264 --encoder-preset ultrafast >/dev/null 2>&1",
         "HandBrake"},
        {"apple.mov",
         ffmpeg(
             "-i '" + base +
             "' -c copy -movflags use_metadata_tags -metadata com.apple.quicktime.make=Apple "
             "-metadata com.apple.quicktime.model='iPhone 15' -metadata com.apple.quicktime.software=17.1"),
         "com.apple.quicktime"},
        {"android.mp4",
         ffmpeg("-i '" + base +
                "' -c copy -movflags use_metadata_tags -metadata com.android.version=14 "
                "-metadata com.android.capture.fps=30"),
         "com.android.version"},
        {"xmp.mp4",
         "cp '" + base +
             "' '{}' && exiftool -q -overwrite_original -XMP-dc:Title=clip -XMP-xmp:CreatorTool=tool "
             "-XMP-iptcCore:Location=here -XMP-xmpMM:DocumentID=x -XMP-photoshop:City=c -XMP-xmpDM:Artist=a "
             "-XMP-xmpRights:Marked=True -XMP-cc:License=x -XMP-mwg-rs:RegionAppliedToDimensionsW=1 "
             "-XMP-plus:ImageType=Video -XMP-GPano:ProjectionType=equirectangular "
             "-XMP-GDepth:Format=RangeInverse '{}'",
         "ns.adobe.com"},
    };
    for (const auto& [name, command, signature] : encodes) {
        std::string video = media.at(name);
        ASSERT_TRUE(test::run_command(fmt::vformat(command, fmt::make_format_args(video, video)))) << name;
        std::ifstream in(video, std::ios::binary);
        std::string bytes((std::istreambuf_iterator<char>(in)), {});
        ASSERT_NE(bytes.find(signature), std::string::npos) << name << " carries no " << signature;
    }
    // Without FFmpeg the scan reads the heads only.
    TempDir empty;
    ScopedEnv path("PATH", empty.str().c_str());
    for (const auto& encode : encodes)
        EXPECT_EQ(scan_video_caution({}, media.at(encode.name)).urls, Hosts{}) << encode.name;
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
    ScopedEnv path("PATH", media.mkdir("empty").c_str());
    std::string file = media.write("迅雷/clip.mp4", std::string("\0\0\0 ftyp\0www.head-only.com\0", 27));
    auto result = scan_video_caution({}, file);
    EXPECT_EQ(result.urls, Hosts{"head-only.com"});
    EXPECT_TRUE(result.from_downloader);
    EXPECT_TRUE(nothing_left());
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
    EXPECT_TRUE(nothing_left());
}

}  // namespace
}  // namespace tolvia

namespace tolvia {
namespace {

// What the frames' folder looked like while a frame was being read.
struct SeenFolder {
    std::string path;
    std::filesystem::perms perms;
    std::vector<std::string> entries;
};
std::filesystem::path watched_root;
std::vector<SeenFolder> seen_folders;

std::string watching_recogniser(std::string_view) {
    for (const auto& e : std::filesystem::directory_iterator(watched_root))
        seen_folders.push_back({e.path().string(), e.status().permissions(), entries_of(e.path())});
    return "www.read-from-frame.com";
}

// Under the runtime folder, or the temporary folder when the runtime folder
// is not there.
TEST_F(CautionScan, FramesGoToAFreshFolderOfThisUsersOwnEachScan) {
    std::string video = media.at("clip.mp4");
    ASSERT_TRUE(make_video(video, ""));
    const std::pair<std::string, std::filesystem::path> cases[] = {
        {runtime.str(), runtime.path()},
        {runtime.at("missing"), temp.path()},
    };
    for (const auto& [runtime_setting, root] : cases) {
        ScopedEnv runtime_here("XDG_RUNTIME_DIR", runtime_setting.c_str());
        watched_root = root;
        seen_folders.clear();
        set_text_recogniser(watching_recogniser);
        EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{"read-from-frame.com"});
        EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{"read-from-frame.com"});
        set_text_recogniser(nullptr);
        ASSERT_EQ(seen_folders.size(), 4u) << root;  // two frames a scan, one folder each time
        std::string prefix = (root / ("tolvia-ocr-" + std::to_string(::getpid()) + "-")).string();
        for (const auto& f : seen_folders) {
            EXPECT_TRUE(f.path.starts_with(prefix)) << f.path;
            EXPECT_EQ(f.path.size(), prefix.size() + 6) << f.path;
            EXPECT_EQ(f.perms, std::filesystem::perms::owner_all) << f.path;
        }
        // Both frames are grabbed before the first is read; each goes once read.
        EXPECT_EQ(seen_folders[0].entries, (std::vector<std::string>{"f0-n.png", "f0-r.png"}));
        EXPECT_EQ(seen_folders[1].entries, std::vector<std::string>{"f0-r.png"});
        EXPECT_EQ(seen_folders[0].path, seen_folders[1].path);
        EXPECT_NE(seen_folders[1].path, seen_folders[2].path);
        EXPECT_TRUE(nothing_left());
    }
}

// Another user who can write to the temporary folder plants the frames' old
// fixed folder with links to the victim's files, and a link in place of a
// folder of the same prefix.
TEST_F(CautionScan, APlantedFolderOrLinkIsNeverWrittenThrough) {
    ScopedEnv no_runtime("XDG_RUNTIME_DIR", nullptr);
    std::string video = media.at("clip.mp4");
    ASSERT_TRUE(make_video(video, caption("www.planted-case.com", 80, 200)));
    std::string victim = media.write("victim/notes.txt", "precious");
    std::string fixed = "tolvia-ocr-" + std::to_string(::getpid());
    temp.symlink(victim, fixed + "/f0-n.png");
    temp.symlink(victim, fixed + "/f0-r.png");
    temp.symlink(media.at("victim"), fixed + "-000000");

    EXPECT_EQ(scan_video_caution({}, video).urls, Hosts{"planted-case.com"});

    std::ifstream in(victim);
    EXPECT_EQ(std::string((std::istreambuf_iterator<char>(in)), {}), "precious");
    EXPECT_EQ(entries_of(media.at("victim")), std::vector<std::string>{"notes.txt"});
    EXPECT_EQ(entries_of(temp.at(fixed)), (std::vector<std::string>{"f0-n.png", "f0-r.png"}));
    EXPECT_EQ(entries_of(temp.path()), (std::vector<std::string>{fixed, fixed + "-000000"}));
}

// A frame's text as the engine gives it: each pass's sure words, and after
// some of them the whole reading of their picture.
std::string frame_text_of(std::initializer_list<std::pair<std::string, std::string>> passes) {
    std::string text;
    for (const auto& [sure, whole] : passes) {
        if (!text.empty()) text += OCR_PASS_SEPARATOR;
        text += sure;
        if (!whole.empty()) text += std::string(OCR_WHOLE_READING_SEPARATOR) + whole;
    }
    return text;
}

TEST(FrameTextHosts, EachPassIsReadApart) {
    // Read as one text, the first pass's last word runs into the second's address.
    EXPECT_EQ(frame_text_hosts(frame_text_of({{"www.first-pass.com\nwww\n", ""}, {"second-pass.net\n", ""}})),
              (Hosts{"first-pass.com", "second-pass.net"}));
    EXPECT_EQ(frame_text_hosts(""), Hosts{});
}

TEST(FrameTextHosts, WhatTwoPicturesReadUnsureAlikeCounts) {
    // Read with little confidence by one picture only: texture, or a misreading.
    EXPECT_EQ(frame_text_hosts(frame_text_of({{"", "iwww.glued-mark.org\n"}, {"", "nothing here\n"}})), Hosts{});
    // By two: whatever each glued before it.
    EXPECT_EQ(frame_text_hosts(frame_text_of({{"", "iwww.glued-mark.org\n"}, {"", "brwww.glued-mark.org\n"}})),
              Hosts{"glued-mark.org"});
    // After the hosts that a pass was sure of, and each once.
    EXPECT_EQ(frame_text_hosts(frame_text_of({{"www.sure-mark.com\n", "www.sure-mark.com x www.glued-mark.org\n"},
                                              {"", "www.glued-mark.org www.sure-mark.com\n"}})),
              (Hosts{"sure-mark.com", "glued-mark.org"}));
    // One picture that names a host twice is still one picture.
    EXPECT_EQ(frame_text_hosts(frame_text_of({{"", "www.twice-here.net\nwww.twice-here.net\n"}})), Hosts{});
}

}  // namespace
}  // namespace tolvia
