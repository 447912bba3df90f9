#include <cstdlib>
#include <filesystem>

#include <gtest/gtest.h>

#include "platform/ffmpeg_locator.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using tolvia::test::TempDir;

namespace {

constexpr const char* SIDECAR = "binaries/ffmpeg-x86_64-unknown-linux-gnu";

// Sets PATH (or unsets it) for one test and restores it afterwards.
class PathGuard {
public:
    explicit PathGuard(const char* value) {
        if (const char* old = std::getenv("PATH")) old_ = old;
        if (value)
            setenv("PATH", value, 1);
        else
            unsetenv("PATH");
    }
    ~PathGuard() {
        if (old_)
            setenv("PATH", old_->c_str(), 1);
        else
            unsetenv("PATH");
    }

private:
    std::optional<std::string> old_;
};

}  // namespace

// The tree: top/one/two/app/tolvia, a resource folder and a PATH folder.
TEST(FfmpegLocator, TriesEveryPlaceInOrder) {
    TempDir t;
    std::string exe = t.at("top/one/two/app/tolvia");
    std::vector<std::string> places = {
        t.write("top/one/two/app/ffmpeg"),
        t.write(std::string("top/one/two/app/") + SIDECAR),
        t.write(std::string("top/one/two/") + SIDECAR),
        t.write(std::string("top/one/") + SIDECAR),
        t.write("res/ffmpeg"),
        t.write("path2/ffmpeg"),
    };
    t.write(std::string("top/") + SIDECAR);      // three levels up: never looked at
    t.write("top/one/two/app/binaries/ffmpeg");  // plain name inside binaries: no candidate
    t.mkdir("path1");
    PathGuard path((t.at("path1") + ":" + t.at("path2")).c_str());
    AppHandle app{t.at("res")};

    for (const auto& expected : places) {
        auto found = find_ffmpeg_from(exe, app);
        ASSERT_TRUE(found) << "expected " << expected;
        EXPECT_EQ(*found, expected);
        std::filesystem::remove(expected);
    }
    auto none = find_ffmpeg_from(exe, app);
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), "未找到 FFmpeg，无法播放该视频格式。请重新安装Tolvia。");
}

TEST(FfmpegLocator, SkipsFoldersAndMissingPlaces) {
    TempDir t;
    t.mkdir("app/ffmpeg");  // a folder of that name is no executable
    t.mkdir(std::string("app/") + SIDECAR);
    std::string on_path = t.write("bin/ffmpeg");
    PathGuard path(t.at("bin").c_str());

    EXPECT_EQ(find_ffmpeg_from(t.at("app/tolvia"), AppHandle{t.at("res")}), on_path);
    // Unknown executable path and no resource folder: only PATH is left.
    EXPECT_EQ(find_ffmpeg_from(std::nullopt, AppHandle{}), on_path);
    // The program in the root folder: the levels above it do not exist.
    EXPECT_EQ(find_ffmpeg_from(std::string("/tolvia-test-exe"), AppHandle{}), on_path);
}

TEST(FfmpegLocator, SearchesAnewOnEveryCall) {
    TempDir t;
    PathGuard path("");
    std::string exe = t.at("app/tolvia");
    EXPECT_FALSE(find_ffmpeg_from(exe, AppHandle{}));
    std::string installed = t.write("app/ffmpeg");
    EXPECT_EQ(find_ffmpeg_from(exe, AppHandle{}), installed);
}

TEST(FindInPath, UnsetPathFindsNothing) {
    TempDir t;
    t.write("app/binaries/ffmpeg");
    PathGuard path(nullptr);
    EXPECT_EQ(find_in_path("ffmpeg"), std::nullopt);
    auto none = find_ffmpeg_from(t.at("app/tolvia"), AppHandle{});
    ASSERT_FALSE(none);
    EXPECT_EQ(none.error(), FFMPEG_NOT_FOUND);
}

TEST(FindInPath, EmptyEntriesAreSkipped) {
    TempDir t;
    t.write("cwd/ffmpeg");  // an empty entry would mean this folder
    std::string later = t.write("later/ffmpeg");
    t.mkdir("first");
    tolvia::test::in_folder(t.at("cwd"), [&] {
        {
            PathGuard path((":" + t.at("first") + "::").c_str());
            EXPECT_EQ(find_in_path("ffmpeg"), std::nullopt);
        }
        PathGuard path((":" + t.at("first") + "::" + t.at("later") + ":").c_str());
        EXPECT_EQ(find_in_path("ffmpeg"), later);
        return 0;
    });
}

TEST(FindInPath, JoinsWithOneSlashAndKeepsThePathAsBuilt) {
    TempDir t;
    std::string expected = t.write("dir/ffmpeg");
    PathGuard path((t.at("dir") + "/").c_str());
    EXPECT_EQ(find_in_path("ffmpeg"), expected);
}
