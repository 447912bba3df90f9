#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <fstream>
#include <future>
#include <iterator>
#include <thread>

#include "caution/caution_scan.hpp"
#include "caution/frame_text.hpp"
#include "caution/url_extract.hpp"
#include "media_fixtures.hpp"
#include "platform/ocr.hpp"
#include "platform/ocr_languages.hpp"

namespace tolvia {
namespace {

using test::caption;
using test::ScopedEnv;
using test::TempDir;

// One picture over the background, made small and grey as the scan makes its frames.
std::string make_picture(const TempDir& dir, std::string_view name, const std::string& filters,
                         std::string_view background = "color=c=black", std::string_view size = "960x540") {
    std::string out = dir.at(name);
    bool ok = test::run_command(
        fmt::format("ffmpeg -v error -y -f lavfi -i {}:s={} -vf "
                    "\"{},scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray\" -frames:v 1 '{}'",
                    background, size, filters, out));
    return ok ? out : "";
}

std::atomic<int> recogniser_calls{0};
std::string counting_recogniser(std::string_view) {
    ++recogniser_calls;
    return "";
}

TEST(OcrImageFile, SmallFilesNeverReachTheEngine) {
    TempDir dir;
    set_text_recogniser(counting_recogniser);
    EXPECT_EQ(ocr_image_file(dir.write("31.png", std::string(31, 'x'))), "");
    EXPECT_EQ(ocr_image_file(dir.at("missing.png")), "");
    EXPECT_EQ(recogniser_calls.load(), 0);
    EXPECT_EQ(ocr_image_file(dir.write("32.png", std::string(32, 'x'))), "");
    EXPECT_EQ(recogniser_calls.load(), 1);
    set_text_recogniser(nullptr);
    // The real engine cannot decode those bytes either.
    EXPECT_EQ(ocr_image_file(dir.write("32.png", std::string(32, 'x'))), "");
}

TEST(OcrImageFile, ReadsABoxedAddressAndABlankPicture) {
    TempDir dir;
    std::string boxed = make_picture(dir, "boxed.png",
                                     "drawtext=fontfile=" + std::string(test::LATIN_FONT) +
                                         ":text='www.kanpian88.com':fontsize=40:fontcolor=white:box=1:"
                                         "boxcolor=black@0.8:boxborderw=12:x=60:y=60",
                                     "testsrc2=r=25");
    std::string blank = make_picture(dir, "blank.png", "drawbox=c=black:t=fill");
    ASSERT_FALSE(boxed.empty());
    EXPECT_EQ(frame_text_hosts(ocr_image_file(boxed)), std::vector<std::string>{"kanpian88.com"});
    EXPECT_EQ(strip_whitespace(ocr_image_file(blank)), "");
}

TEST(OcrImageFile, TwoWorkersAtOnceBothRead) {
    TempDir dir;
    std::string a = make_picture(dir, "a.png", caption("www.first-one.com", 60, 100));
    std::string b = make_picture(dir, "b.png", caption("www.second-one.net", 60, 300));
    auto fa = std::async(std::launch::async, [&] { return frame_text_hosts(ocr_image_file(a)); });
    auto fb = std::async(std::launch::async, [&] { return frame_text_hosts(ocr_image_file(b)); });
    EXPECT_EQ(fa.get(), std::vector<std::string>{"first-one.com"});
    EXPECT_EQ(fb.get(), std::vector<std::string>{"second-one.net"});
}

int threads_of_this_process() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// A recognition whose engine starts helper threads spins them on every core,
// and on a busy machine they starve one another far past the scan's wait.
TEST(OcrImageFile, EachWayOfReadingRunsOnOneThread) {
    TempDir dir;
    std::string picture = make_picture(dir, "one.png", caption("www.single-thread.org", 60, 200));
    ASSERT_FALSE(picture.empty());
    int before = threads_of_this_process();
    std::atomic<bool> done{false};
    std::string text;
    std::thread worker([&] {
        text = ocr_image_file(picture);
        done = true;
    });
    int most = 0;
    while (!done) {
        most = std::max(most, threads_of_this_process());
        std::this_thread::sleep_for(std::chrono::microseconds(200));
    }
    worker.join();
    EXPECT_EQ(frame_text_hosts(text), std::vector<std::string>{"single-thread.org"});
    EXPECT_LE(most, before + OCR_THREADS_PER_RECOGNITION);
    EXPECT_EQ(threads_of_this_process(), before);
}

// Frames that a single reading of the picture as grabbed gets wrong.
TEST(OcrImageFile, ReadsHardFrames) {
    struct Case {
        const char* name;
        const char* background;
        std::string text;
        std::string host;
        const char* size = "1920x1080";
    };
    auto text = [](const char* font, std::string_view words, int size, std::string_view look, std::string_view x,
                   std::string_view y) {
        return fmt::format("drawtext=fontfile={}:text='{}':fontsize={}:{}:x={}:y={}", font, words, size, look, x,
                           y);
    };
    const Case cases[] = {
        // White lettering on a bright sky, barely lighter after the contrast boost.
        {"sky", "gradients=c0=0x5a9bd5:c1=0x7fb2e0:speed=0.01:seed=7",
         text(test::LATIN_BOLD_FONT, "www.skyblue-tv.com", 64, "fontcolor=white", "(w-tw)/2", "160"),
         "skyblue-tv.com"},
        // A dark grey bar as tight as the lettering, at the picture's edge.
        {"bar", "testsrc2=r=25",
         text(test::LATIN_FONT, "www.colorbars-ad.net", 44, "fontcolor=white:box=1:boxcolor=0x383838:boxborderw=2",
              "6", "h-70"),
         "colorbars-ad.net"},
        // Chinese around the address on a dark strip over a light picture.
        {"strip", "mandelbrot=r=25",
         text(test::LATIN_FONT, "www.gundong.vip", 40, "fontcolor=white:box=1:boxcolor=0x202020:boxborderw=10",
              "700", "h-90"),
         "gundong.vip"},
        // Outlined lettering across light and dark columns: much of the frame
        // is near white, the lettering too.
        {"columns", "testsrc2=r=25",
         text(test::LATIN_BOLD_FONT, "www.fanxiang.cc", 64, "fontcolor=white:borderw=2:bordercolor=black", "200",
              "300"),
         "fanxiang.cc"},
        // White lettering on the light grey around a dark shape.
        {"light-grey", "mandelbrot=r=25",
         text(test::CJK_FONT, "永久免费 www.dianying8.com 最新电影", 52, "fontcolor=white", "120", "h-160"),
         "dianying8.com"},
        // A half-transparent mark in the corner of a 720p picture, partly
        // over a light column.
        {"faint-corner", "testsrc2=r=25",
         text(test::LATIN_BOLD_FONT, "www.phonevid.cn", 34, "fontcolor=white@0.55", "w-tw-24", "h-th-24"),
         "phonevid.cn", "1280x720"},
        // A vertical video: the frame is far higher than wide.
        {"vertical", "testsrc2=r=25",
         text(test::LATIN_BOLD_FONT, "www.shupin.top", 60, "fontcolor=white:borderw=2:bordercolor=black",
              "(w-tw)/2", "h*0.62"),
         "shupin.top", "1080x1920"},
        // Outlined white lettering on grid paper that the contrast boost
        // turns white: the white mask holds the cells the lettering cuts into.
        {"grid-paper", "gradients=c0=0xf4e8c8:c1=0xc8e4f4:c2=0xffffff:c3=0xe0d0a0:nb_colors=4:speed=0.02:seed=7",
         "drawgrid=w=96:h=96:t=3:c=0x707070@0.5,noise=alls=24:allf=t," +
             text(test::LATIN_BOLD_FONT, "www.gridpaper-tv.net", 60, "fontcolor=white:borderw=3:bordercolor=black",
                  "(w-tw)/2", "h-180"),
         "gridpaper-tv.net"},
        // Chinese glued to an address: the masks read the address clean,
        // but each with a word of little confidence ("iwww.", "brwww.").
        {"glued-chinese", "testsrc2=r=25",
         text(test::CJK_BOLD_FONT, "免费观看www.mianfei-kan.net", 50, "fontcolor=yellow:borderw=2:bordercolor=black",
              "60", "60"),
         "mianfei-kan.net"},
        // Small lettering with a thin shadow, 12 pixels high as grabbed: the
        // masks of the whole frame break its strokes; cut out, enlarged and
        // thresholded against its own background, its line reads whole.
        {"small", "mandelbrot=r=25",
         text(test::LATIN_FONT, "www.dyhome.cn", 24, "fontcolor=white:shadowx=1:shadowy=1", "30", "30"),
         "dyhome.cn"},
    };
    TempDir dir;
    ScopedEnv lc_all("LC_ALL", nullptr), language("LANGUAGE", nullptr), lang("LANG", "C.UTF-8");
    for (const auto& c : cases) {
        std::string frame = make_picture(dir, std::string(c.name) + ".png", c.text, c.background, c.size);
        ASSERT_FALSE(frame.empty()) << c.name;
        EXPECT_EQ(frame_text_hosts(ocr_image_file(frame)), std::vector<std::string>{c.host}) << c.name;
    }
}

// Small print full of dots that is no address: its lines are read once more
// enlarged, and that reading must name no host either, in any profile.
TEST(OcrImageFile, SmallDottedWordsNameNoHost) {
    struct Case {
        const char* name;
        const char* background;
        const char* font;
        const char* words;
        const char* look;
    };
    const Case cases[] = {
        {"versions", "mandelbrot=r=25", test::LATIN_FONT, "v1.2.3 photo.jpg readme.txt",
         "fontcolor=white:shadowx=2:shadowy=2"},
        {"initials", "testsrc2=r=25", test::LATIN_FONT, "Dr. J. R. R. Tolkien, vol. 2",
         "fontcolor=white:borderw=2:bordercolor=black"},
        {"chinese", "testsrc2=r=25", test::CJK_FONT, "第1.2集 高清版.mp4 v2.0.1", "fontcolor=white:shadowx=1:shadowy=1"},
        {"file-names", "gradients=c0=0xf4e8c8:c1=0xc8e4f4:c2=0xffffff:c3=0xe0d0a0:nb_colors=4:speed=0.02:seed=7",
         test::LATIN_FONT, "setup.py main.cpp index.html", "fontcolor=white:borderw=2:bordercolor=black"},
    };
    TempDir dir;
    std::vector<std::string> frames;
    for (const auto& c : cases) {
        frames.push_back(make_picture(dir, std::string(c.name) + ".png",
                                      fmt::format("drawtext=fontfile={}:text='{}':fontsize=28:{}:x=40:y=40", c.font,
                                                  c.words, c.look),
                                      c.background, "1920x1080"));
        ASSERT_FALSE(frames.back().empty()) << c.name;
    }
    ScopedEnv lc_all("LC_ALL", nullptr), lc_messages("LC_MESSAGES", nullptr), lang("LANG", "C.UTF-8");
    for (const char* profile : {"C", "zh_CN"}) {
        ScopedEnv language("LANGUAGE", profile);
        for (size_t i = 0; i < frames.size(); ++i)
            EXPECT_EQ(frame_text_hosts(ocr_image_file(frames[i])), std::vector<std::string>{})
                << cases[i].name << " " << profile;
    }
}

// Web addresses are Latin letters whatever the profile; a Chinese profile also
// reads the Chinese beside them as Chinese.
TEST(OcrImageFile, LatinTextIsReadInEveryProfile) {
    TempDir dir;
    std::string font = std::string("fontfile=") + test::CJK_FONT;
    std::string mixed = make_picture(
        dir, "mixed.png",
        fmt::format("drawtext={}:text='永久免费 www.dianying8.com 最新电影':fontsize=52:fontcolor=white:x=100:y=800",
                    font),
        "color=c=black", "1920x1080");
    // Chinese recognition alone reads this as "www.wW3.org".
    std::string local = make_picture(dir, "local.png",
                                     fmt::format("drawtext=fontfile={}:text='localhost 127.0.0.1 www.w3.org':"
                                                 "fontsize=64:fontcolor=white:x=100:y=500",
                                                 test::LATIN_FONT),
                                     "color=c=0x202020", "1920x1080");
    ASSERT_FALSE(mixed.empty());
    ASSERT_FALSE(local.empty());
    ScopedEnv lc_all("LC_ALL", nullptr), lc_messages("LC_MESSAGES", nullptr), lang("LANG", "C.UTF-8");
    for (const char* profile : {"zh_CN", "zh_TW:zh_CN", "fr_FR:de", "C"}) {
        ScopedEnv language("LANGUAGE", profile);
        std::string text = ocr_image_file(mixed);
        auto hosts = frame_text_hosts(text);
        EXPECT_NE(std::find(hosts.begin(), hosts.end(), "dianying8.com"), hosts.end()) << profile << ": " << text;
        if (std::string_view(profile) == "zh_CN") {
            EXPECT_NE(text.find("永久"), std::string::npos) << text;
        }
        EXPECT_EQ(frame_text_hosts(ocr_image_file(local)), std::vector<std::string>{}) << profile;
    }
}

bool ocr_engine_loaded() {
    std::ifstream maps("/proc/self/maps");
    std::string line;
    while (std::getline(maps, line))
        if (line.find("libtesseract") != std::string::npos) return true;
    return false;
}

// The engine's library is no part of the program's start-up: it is loaded
// by the first scan, off the thread that asks for it, and reads from then on.
TEST(OcrLibraryDeathTest, LoadedOnFirstUseOnly) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");  // a fresh process, as the program starts
    TempDir dir;
    std::string picture = make_picture(dir, "one.png", caption("www.first-use.net", 60, 200));
    ASSERT_FALSE(picture.empty());
    EXPECT_EXIT(
        {
            if (ocr_engine_loaded()) std::exit(1);
            prepare_text_recognition();
            if (frame_text_hosts(ocr_image_file(picture)) != std::vector<std::string>{"first-use.net"}) std::exit(2);
            std::exit(ocr_engine_loaded() ? 0 : 3);
        },
        testing::ExitedWithCode(0), "");
}

TEST(OcrLanguages, MapsTagsAndLocaleNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"en-US", "eng"},
        {"zh-Hans-CN", "chi_sim"},
        {"zh-CN", "chi_sim"},
        {"zh_CN.UTF-8", "chi_sim"},
        {"zh_TW.UTF-8", "chi_tra"},
        {"zh-Hant", "chi_tra"},
        {"de_DE@euro", "deu"},
        {"pt_BR", "por"},
        {"C", ""},
        {"POSIX", ""},
        {"", ""},
        {"xx_YY", ""},
    };
    for (auto [tag, want] : cases) EXPECT_EQ(ocr_language_for(tag).value_or(""), want) << tag;
}

TEST(OcrLanguages, ProfileFirstThenTheFallbacksEachOnce) {
    ScopedEnv language("LANGUAGE", "zh_TW:fr:en_GB"), lc_all("LC_ALL", nullptr),
        lc_messages("LC_MESSAGES", "C"), lang("LANG", "de_DE.UTF-8");
    EXPECT_EQ(ocr_language_candidates(),
              (std::vector<std::string>{"chi_tra", "fra", "eng", "deu", "chi_sim"}));
    EXPECT_EQ(ocr_language_with_profile(), "eng+chi_tra");
    ScopedEnv no_language("LANGUAGE", nullptr), c_lang("LANG", "C");
    EXPECT_EQ(ocr_language_candidates(), (std::vector<std::string>{"eng", "chi_sim"}));
    EXPECT_EQ(ocr_language_with_profile(), "eng");
    ScopedEnv english("LANGUAGE", "en_GB:zh_CN");
    EXPECT_EQ(ocr_language_with_profile(), "eng");
}

TEST(OcrWorker, ALateTextIsDiscarded) {
    TempDir dir;
    std::string path = dir.write("none.png", "tiny");
    {
        auto [sender, receiver] = text_channel();
        ocr_worker(std::move(sender), path);
        EXPECT_EQ(recv_text_timeout(receiver, std::chrono::seconds(1)), std::optional<std::string>(""));
    }
    {
        auto [sender, receiver] = text_channel();
        { auto gone = std::move(receiver); }
        ocr_worker(std::move(sender), path);  // finds no receiver and simply ends
    }
    {
        auto [sender, receiver] = text_channel();
        { auto gone = std::move(sender); }
        EXPECT_EQ(recv_text_timeout(receiver, std::chrono::hours(1)), std::nullopt);
    }
}

}  // namespace
}  // namespace tolvia
