/*
 * Tests how a playback mode is chosen from a file's extension and the codec tags in its bytes. It
 * also tests how the tag search reads only a head window and a tail window of large files. Test
 * files are filler with one tag written at an exact offset, so each case pins a window edge. Real
 * fixtures confirm the same choices on genuine media, including one copied to a name with no
 * extension.
 */
#include <filesystem>
#include <fstream>

#include <gtest/gtest.h>
#include <sys/stat.h>

#include "support/fixtures.hpp"
#include "video/playback_mode.hpp"
#include "video_support.hpp"

using namespace tolvia;
using tolvia::test::TempDir;

namespace {

// A file of size bytes of filler with tag written at offset.
std::string file_with_tag_at(const TempDir& t, std::string_view name, std::size_t size, std::size_t offset,
                             std::string_view tag) {
    // Needs offset plus the tag's size to be at most size. replace overwrites exactly that many
    // bytes, so the file keeps its length.
    std::string bytes(size, 'x');
    bytes.replace(offset, tag.size(), tag);
    return t.write(name, bytes);
}

// Gives each mode a name so failures print readable text. The question mark is only for a value
// outside the enumeration.
const char* mode_name(PlaybackMode m) {
    switch (m) {
        case PlaybackMode::Direct: return "Direct";
        case PlaybackMode::Remux: return "Remux";
        case PlaybackMode::Transcode: return "Transcode";
    }
    return "?";
}

}  // namespace

TEST(PlaybackMode, ByExtensionAndTags) {
    TempDir t;
    struct Case {
        const char* name;
        const char* content;
        const char* expected;
    };
    // The extension is matched without case. For mp4, mov, m4v and webm, a playable tag wins over
    // an HEVC tag, and a file with no tags plays directly. For mkv and 3g2, a playable tag gives
    // Remux and an HEVC tag gives Transcode. Other extensions, no extension, a bare .mp4 or a
    // trailing dot always give Transcode.
    const Case cases[] = {
        {"Clip.MP4", "....avc1....", "Direct"},
        {"plain.mov", "no tags at all", "Direct"},
        {"hevc.mp4", "..hvc1..", "Transcode"},
        {"dolby.m4v", "..dvhe..", "Transcode"},
        {"both.mp4", "..hvc1..avc1..", "Direct"},
        {"vp9.webm", "..hev1..V_VP9..", "Direct"},
        {"avc.mkv", "..V_MPEG4/ISO/AVC..", "Remux"},
        {"hevc.mkv", "..V_MPEGH/ISO/HEVC..", "Transcode"},
        {"plain.ts", "nothing", "Transcode"},
        {"av1.3G2", "..av01..", "Remux"},
        {"clip.wmv", "..avc1..", "Transcode"},
        {"clip.mpg", "..avc1..", "Transcode"},
        {"clip", "..avc1..", "Transcode"},
        {".mp4", "..avc1..", "Transcode"},
        {"clip.", "..avc1..", "Transcode"},
        {"case.Avc1.mp4", "..AVC1..hvc1..", "Transcode"},  // tags are case-sensitive bytes
    };
    for (const auto& c : cases) {
        std::string path = t.write(c.name, c.content);
        EXPECT_STREQ(mode_name(choose_playback_mode(path, false)), c.expected) << c.name;
    }
    // Passing true forces Transcode even for a file that would otherwise play directly.
    EXPECT_EQ(choose_playback_mode(t.at("Clip.MP4"), true), PlaybackMode::Transcode);
}

TEST(PlaybackMode, RealFixtures) {
    TempDir t;
    std::string mp4 = test::fixture("h264.mp4");
    std::filesystem::copy_file(mp4, t.at("clip"));
    EXPECT_EQ(choose_playback_mode(mp4, false), PlaybackMode::Direct);
    EXPECT_EQ(choose_playback_mode(test::fixture("hevc.mp4"), false), PlaybackMode::Transcode);
    EXPECT_EQ(choose_playback_mode(test::fixture("h264.mkv"), false), PlaybackMode::Remux);
    EXPECT_EQ(choose_playback_mode(test::fixture("clip.wmv"), false), PlaybackMode::Transcode);
    // This file has the same bytes as h264.mp4, but without an extension it is transcoded.
    EXPECT_EQ(choose_playback_mode(t.at("clip"), false), PlaybackMode::Transcode);
}

TEST(FileContainsAny, HeadAndTailWindows) {
    TempDir t;
    constexpr std::size_t MiB = 1024 * 1024;
    const std::size_t boundary = 2 * MiB + 64 * 1024;  // 2,162,688
    EXPECT_EQ(boundary, 2162688u);
    struct Case {
        std::size_t size, offset;
        bool found;
        const char* why;
    };
    // Per these cases, the head is the first 2 MiB and a tag must end inside it. The tail is the
    // last 512 KiB, and it is searched only when the file is longer than the head plus 64 KiB. At
    // exactly 2,162,688 bytes only the head is searched.
    const Case cases[] = {
        {10 * MiB, 10 * MiB - 100 * 1024, true, "in the last 512 KiB of a large file"},
        {10 * MiB, 5 * MiB, false, "between the windows"},
        {10 * MiB, 2 * MiB - 2, false, "crossing the end of the head"},
        {10 * MiB, 2 * MiB - 4, true, "at the very end of the head"},
        {boundary, 2 * MiB + 10, false, "after the head of a file 64 KiB longer than it"},
        {boundary + 1, 2 * MiB + 10, true, "one byte more: the tail is searched"},
        {100, 96, true, "small file, all of it searched"},
        {2 * MiB + 1000, 2 * MiB - 3, false, "crosses the head end; no tail for a short excess"},
    };
    // Every case overwrites the same f.mp4, so each check sees only that case's content.
    for (const auto& c : cases) {
        std::string path = file_with_tag_at(t, "f.mp4", c.size, c.offset, "hvc1");
        EXPECT_EQ(file_contains_any(path, HEVC_TAGS), c.found) << c.why;
    }
    // A missing path, a folder and an empty file all report no match instead of failing.
    EXPECT_FALSE(file_contains_any(t.at("missing.mp4"), HEVC_TAGS));
    EXPECT_FALSE(file_contains_any(t.mkdir("dir.mp4"), HEVC_TAGS));
    EXPECT_FALSE(file_contains_any(t.write("empty.mp4", ""), HEVC_TAGS));
    // A FIFO in the file's place is no file, and opening it does not wait for a writer.
    ASSERT_EQ(::mkfifo(t.at("fifo.mp4").c_str(), 0600), 0);
    EXPECT_FALSE(file_contains_any(t.at("fifo.mp4"), HEVC_TAGS));
}

// The tag list comes first and the text second. A match is an exact, case-sensitive byte substring
// anywhere in the text, so AVC1 does not match, and empty text matches nothing.
TEST(ContainsAny, MatchesExactBytesAnywhere) {
    EXPECT_TRUE(contains_any(PLAYABLE_TAGS, "xxV_VP8"));
    EXPECT_TRUE(contains_any(PLAYABLE_TAGS, "avc3"));
    EXPECT_FALSE(contains_any(PLAYABLE_TAGS, "av0"));
    EXPECT_FALSE(contains_any(PLAYABLE_TAGS, "V_vp9 AVC1"));
    EXPECT_FALSE(contains_any(HEVC_TAGS, ""));
}
