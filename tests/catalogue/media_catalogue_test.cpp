/*
 * Checks the media catalogue: the extension tables, lower-cased extension extraction and the media
 * test built on it, the sort order of paths, lossy decoding of names, picking a startup file from
 * arguments, and listing the media files beside a given file. Folder tests build their files in a
 * TempDir. The unreadable-folder test lists in a forked child that gives up root.
 */
#include <algorithm>
#include <set>

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "base/lossy_utf8.hpp"
#include "catalogue/media_catalogue.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using tolvia::test::TempDir;

TEST(MediaTables, AreLowerCaseDistinctAndDisjoint) {
    std::set<std::string_view> all;
    for (auto e : IMAGE_EXTENSIONS) all.insert(e);
    for (auto e : VIDEO_EXTENSIONS) all.insert(e);
    // Together the tables hold 62 distinct extensions, each two to five characters long with no
    // ASCII capitals.
    EXPECT_EQ(all.size(), 62u);
    for (auto e : all) {
        EXPECT_GE(e.size(), 2u);
        EXPECT_LE(e.size(), 5u);
        EXPECT_TRUE(std::none_of(e.begin(), e.end(), [](char c) { return c >= 'A' && c <= 'Z'; }));
    }
    // These two checks fix webm at index 3 of the video table and qt at its end.
    EXPECT_EQ(VIDEO_EXTENSIONS[3], "webm");
    EXPECT_EQ(VIDEO_EXTENSIONS.back(), "qt");
}

TEST(FileExtensionLower, Cases) {
    struct Case {
        std::string path;
        std::optional<std::string> ext;
    };
    // A trailing slash or "/." does not hide the last name's extension. A name starting with a dot
    // has no extension, and a trailing dot gives an empty one. Only ASCII letters are lowered, and
    // bytes that are not UTF-8 give no extension.
    const Case cases[] = {
        {"/a/photo.JPG", "jpg"},
        {"/a/archive.tar.GZ", "gz"},
        {"/a/.bashrc", std::nullopt},
        {"/a/name.", ""},
        {"/a/noext", std::nullopt},
        {"/dir.d/file", std::nullopt},
        {"/a/photo.jpg/", "jpg"},
        {"/a/photo.jpg/.", "jpg"},
        {"/a/..", std::nullopt},
        {"/", std::nullopt},
        {"", std::nullopt},
        {"photo.Png", "png"},
        {"/a/x.\xC3\x84pG", "\xC3\x84pg"},  // Ä is not ASCII: unchanged
        {"/a/x.jp\xFF", std::nullopt},      // not UTF-8
        {"a\\b.JPG", "jpg"},                // a backslash is an ordinary character
        {"a.d\\noext", "d\\noext"},
    };
    for (const auto& c : cases) EXPECT_EQ(file_extension_lower(c.path), c.ext) << c.path;
}

TEST(IsSupportedMedia, Cases) {
    struct Case {
        std::string path;
        bool media;
    };
    // None of these is media: a name that is only a dot and an extension, a trailing dot, a
    // trailing slash, or a known extension followed by another one.
    const Case cases[] = {
        {"PHOTO.JpEg", true},       {"movie.MKV", true},  {"clip.qt", true}, {"name.", false},
        {"archive.jpg.zip", false}, {"x.jp\xFFg", false}, {".jpg", false},   {"dir/", false},
        {"a.tiff", true},
    };
    for (const auto& c : cases) EXPECT_EQ(is_supported_media(c.path), c.media) << c.path;
}

TEST(CompareMediaPaths, Orders) {
    // Each list is in its expected order.
    const std::vector<std::vector<std::string>> lists = {
        {"a.jpg", "B.jpg", "b.jpg", "b10.jpg", "b2.jpg"},
        {"Photo.jpg", "photo.jpg"},
        {"img10.jpg", "img2.jpg"},
        {"a1.jpg", "a9.jpg", "a_.jpg", "aa.jpg", "aB.jpg", "ab.jpg"},
        {"z.jpg", "\xC3\xA9.jpg"},  // plain code-point order: é after z
    };
    // Case is ignored first, so a.jpg precedes B.jpg; equal keys fall back to the raw text, so
    // B.jpg precedes b.jpg. Digits compare as characters, so b10 precedes b2, and "_" falls
    // between "9" and "a".
    for (const auto& list : lists) {
        for (size_t i = 0; i + 1 < list.size(); ++i) {
            EXPECT_TRUE(compare_media_paths(list[i], list[i + 1])) << list[i] << " < " << list[i + 1];
            EXPECT_FALSE(compare_media_paths(list[i + 1], list[i])) << list[i + 1] << " !< " << list[i];
        }
    }
    EXPECT_FALSE(compare_media_paths("same.jpg", "same.jpg"));
}

TEST(CompareMediaPaths, FullUnicodeLowerCase) {
    // İ lower-cases to i + U+0307, so it sorts right after a plain i and before "j".
    EXPECT_EQ(media_sort_key("\xC4\xB0.jpg"), "i\xCC\x87.jpg");
    EXPECT_TRUE(compare_media_paths("i.jpg", "\xC4\xB0.jpg"));
    EXPECT_TRUE(compare_media_paths("\xC4\xB0.jpg", "j.jpg"));
    // Capital sigma: final form at the end of a word, σ elsewhere.
    EXPECT_EQ(media_sort_key("\xCE\x9F\xCE\x94\xCE\x9F\xCE\xA3"), "\xCE\xBF\xCE\xB4\xCE\xBF\xCF\x82");
    EXPECT_EQ(media_sort_key("\xCE\xA3\xCE\x91"), "\xCF\x83\xCE\xB1");
    // Equal keys: the unchanged text decides (upper-case first).
    EXPECT_TRUE(compare_media_paths("\xCE\xA3.jpg", "\xCF\x83.jpg"));
}

TEST(LossyUtf8, ReplacesEachMaximalInvalidSubpart) {
    EXPECT_EQ(lossy_utf8("abc"), "abc");
    EXPECT_EQ(lossy_utf8("a\xFF"
                         "b"),
              "a\xEF\xBF\xBD"
              "b");
    EXPECT_EQ(lossy_utf8("\xE2\x82"), "\xEF\xBF\xBD");  // truncated sequence: one mark
    // After ED only 80 to 9F may follow, so A0 ends the sequence at once; ED, A0 and 80 each
    // become their own mark.
    EXPECT_EQ(lossy_utf8("\xED\xA0\x80"), "\xEF\xBF\xBD\xEF\xBF\xBD\xEF\xBF\xBD");  // a surrogate
    EXPECT_EQ(lossy_utf8("\xF0\x9F\x98\x80"), "\xF0\x9F\x98\x80");
}

TEST(StartupPath, SkipsWhatIsNotAMediaFile) {
    TempDir d;
    auto video = d.write("clip.mp4");
    auto doc = d.write("notes.txt");
    auto folder = d.mkdir("dir.mp4");
    // Flags, a lone "-", a missing file, a folder named like a video and a text file are all
    // skipped, so the last argument, the video, is returned.
    EXPECT_EQ(startup_path_from_args({"--flag", "-", d.at("missing.mp4"), folder, doc, video}), video);
    EXPECT_EQ(startup_path_from_args({}), std::nullopt);
    // Even the video's path gives nothing once a dash is put in front of it.
    EXPECT_EQ(startup_path_from_args({"-" + video}), std::nullopt);
    // A relative path comes back as written.
    auto rel = tolvia::test::in_folder(d.path(), [] { return startup_path_from_args({"./clip.mp4"}); });
    EXPECT_EQ(rel, "./clip.mp4");
    // A link to a media file counts; the link's own text is returned.
    auto link = d.symlink(video, "link.mov");
    EXPECT_EQ(startup_path_from_args({link}), link);
}

TEST(StartupPath, ReadsThisProcessArguments) {
    // The test program's own arguments name no media file.
    EXPECT_EQ(get_startup_path(), std::nullopt);
}

TEST(ListSiblingMedia, ListsMediaFilesInOrder) {
    TempDir d;
    d.write("b.png");
    auto a = d.write("A.JPG");
    d.write("notes.txt");
    d.mkdir("c.mp4");
    d.write("z.mp4");
    d.write(".hidden.gif");
    // The hidden file is listed and sorts first, since "." precedes letters. The folder c.mp4 and
    // the text file are left out, and the starting file itself is included.
    auto list = list_sibling_media(a);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list,
              (std::vector<std::string>{d.at(".hidden.gif"), d.at("A.JPG"), d.at("b.png"), d.at("z.mp4")}));
}

TEST(ListSiblingMedia, Links) {
    TempDir d;
    auto real = d.write("real/p.jpg");
    d.mkdir("real/sub.jpg");
    auto start = d.write("here/a.jpg");
    d.symlink(real, "here/tofile.png");
    d.symlink(d.at("real/sub.jpg"), "here/tofolder.jpg");
    d.symlink(d.at("nowhere.jpg"), "here/broken.jpg");
    // Only links that end at a file count, each listed under the link's own path. Links to a
    // folder or to nothing are dropped.
    auto list = list_sibling_media(start);
    ASSERT_TRUE(list) << list.error();
    EXPECT_EQ(*list, (std::vector<std::string>{d.at("here/a.jpg"), d.at("here/tofile.png")}));
}

TEST(ListSiblingMedia, BareNameListsTheCurrentFolder) {
    TempDir d;
    d.write("b.jpg");
    d.write("a.mp4");
    d.write("c.txt");
    auto list = tolvia::test::in_folder(d.path(), [] { return list_sibling_media("b.jpg"); });
    ASSERT_TRUE(list) << list.error();
    // The folder part is kept as given: a bare name lists bare names, and a "./" prefix is kept on
    // each entry.
    EXPECT_EQ(*list, (std::vector<std::string>{"a.mp4", "b.jpg"}));
    auto dotted = tolvia::test::in_folder(d.path(), [] { return list_sibling_media("./b.jpg"); });
    ASSERT_TRUE(dotted);
    EXPECT_EQ(*dotted, (std::vector<std::string>{"./a.mp4", "./b.jpg"}));
}

TEST(ListSiblingMedia, PathJoinKeepsTheFolderPartAsGiven) {
    TempDir d;
    d.write("x.jpg");
    d.write("y.png");
    auto list = list_sibling_media(d.str() + "//x.jpg");
    ASSERT_TRUE(list);
    EXPECT_EQ(*list, (std::vector<std::string>{d.at("x.jpg"), d.at("y.png")}));
}

TEST(ListSiblingMedia, NamesThatAreNotUtf8) {
    TempDir d;
    auto a = d.write("a.jpg");
    d.write("b\xFF.png");  // listed with U+FFFD
    d.write("c.jp\xFF");   // the extension is not text: not media
    auto list = list_sibling_media(a);
    ASSERT_TRUE(list);
    // The undecodable byte becomes U+FFFD in the listed name. The name whose extension is not
    // UTF-8 is left out.
    EXPECT_EQ(*list, (std::vector<std::string>{d.at("a.jpg"), d.at("b\xEF\xBF\xBD.png")}));
}

TEST(ListSiblingMedia, Messages) {
    TempDir d;
    auto folder = d.mkdir("pics.jpg");
    auto text = d.write("readme.txt");
    struct Case {
        std::string path;
        std::string message;
    };
    // A folder, a missing path and an empty path share one message; an existing file that is not
    // media gets a different one.
    const Case cases[] = {
        {folder, "路径不是有效文件"},
        {d.at("missing.jpg"), "路径不是有效文件"},
        {text, "不支持的图片或视频格式"},
        {"", "路径不是有效文件"},
    };
    for (const auto& c : cases) {
        auto r = list_sibling_media(c.path);
        ASSERT_FALSE(r) << c.path;
        EXPECT_EQ(r.error(), c.message) << c.path;
    }
}

TEST(ListSiblingMedia, UnreadableFolderGivesTheSystemText) {
    TempDir d;
    auto file = d.write("locked/a.jpg");
    chmod(d.str().c_str(), 0755);
    chmod(file.c_str(), 0644);
    // Mode 0311 lets others search the folder, so the file can still be reached, but they cannot
    // read its entries.
    chmod(d.at("locked").c_str(), 0311);  // others may pass through but not list
    // Root reads every folder, so the listing runs as an unprivileged user in a
    // child process.
    int fds[2];
    ASSERT_EQ(pipe(fds), 0);
    pid_t pid = fork();
    if (pid == 0) {
        close(fds[0]);
        // Exits with code 2 if root cannot be given up. Nothing is then written, so the check
        // below fails.
        if (geteuid() == 0 && setuid(65534) != 0) _exit(2);
        auto r = list_sibling_media(file);
        std::string out = r ? "listed" : r.error();
        (void)!write(fds[1], out.data(), out.size());
        _exit(0);
    }
    close(fds[1]);
    std::string got;
    char buf[256];
    ssize_t n;
    while ((n = read(fds[0], buf, sizeof buf)) > 0) got.append(buf, static_cast<size_t>(n));
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    // The error text is the system's own message with error number 13 appended.
    EXPECT_EQ(got, "Permission denied (os error 13)");
}
