#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <future>
#include <iterator>
#include <thread>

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

// One 960x540 picture over the background, made grey as the scan makes its frames.
std::string make_picture(const TempDir& dir, std::string_view name, const std::string& filters,
                         std::string_view background = "color=c=black") {
    std::string out = dir.at(name);
    bool ok = test::run_command(
        fmt::format("ffmpeg -v error -y -f lavfi -i {}:s=960x540 -vf "
                    "\"{},scale=960:-1,eq=contrast=1.6:brightness=0.08,format=gray\" -frames:v 1 '{}'",
                    background, filters, out));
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
    EXPECT_EQ(extract_urls(ocr_image_file(boxed)), std::vector<std::string>{"kanpian88.com"});
    EXPECT_EQ(strip_whitespace(ocr_image_file(blank)), "");
}

TEST(OcrImageFile, TwoWorkersAtOnceBothRead) {
    TempDir dir;
    std::string a = make_picture(dir, "a.png", caption("www.first-one.com", 60, 100));
    std::string b = make_picture(dir, "b.png", caption("www.second-one.net", 60, 300));
    auto fa = std::async(std::launch::async, [&] { return extract_urls(ocr_image_file(a)); });
    auto fb = std::async(std::launch::async, [&] { return extract_urls(ocr_image_file(b)); });
    EXPECT_EQ(fa.get(), std::vector<std::string>{"first-one.com"});
    EXPECT_EQ(fb.get(), std::vector<std::string>{"second-one.net"});
}

int threads_of_this_process() {
    auto tasks = std::filesystem::directory_iterator("/proc/self/task");
    return static_cast<int>(std::distance(tasks, std::filesystem::directory_iterator()));
}

// A recognition that starts helper threads spins them on every core, and on a
// busy machine they starve one another far past the scan's wait.
TEST(OcrImageFile, RecognitionRunsOnItsCallersThreadAlone) {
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
    EXPECT_EQ(extract_urls(text), std::vector<std::string>{"single-thread.org"});
    EXPECT_LE(most, before + 1);
    EXPECT_EQ(threads_of_this_process(), before);
}

TEST(OcrImageFile, TheProfileLanguageChoosesTheEngine) {
    TempDir dir;
    std::string chinese = make_picture(
        dir, "zh.png",
        fmt::format("drawtext=fontfile={}:text='永久免费观看':fontsize=64:fontcolor=white:x=100:y=200",
                    test::CJK_FONT));
    ASSERT_FALSE(chinese.empty());
    ScopedEnv lc_all("LC_ALL", nullptr), lc_messages("LC_MESSAGES", nullptr), lang("LANG", "C.UTF-8");
    {
        ScopedEnv language("LANGUAGE", "zh_CN");
        EXPECT_NE(ocr_image_file(chinese).find("永久"), std::string::npos);
    }
    {
        // No French data here: the English fallback reads no Chinese.
        ScopedEnv language("LANGUAGE", "fr_FR:de");
        EXPECT_EQ(ocr_image_file(chinese).find("永久"), std::string::npos);
    }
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
    ScopedEnv no_language("LANGUAGE", nullptr), c_lang("LANG", "C");
    EXPECT_EQ(ocr_language_candidates(), (std::vector<std::string>{"eng", "chi_sim"}));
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
