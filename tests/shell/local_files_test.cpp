/*
 * Tests the local-file side of the shell. It turns an escaped request path into a filesystem path,
 * parses HTTP Range headers against a file size, picks a content type by extension, opens only
 * regular files without blocking, and streams exactly an announced byte range. Files are built in
 * a TempDir, including symlinks to /proc and /dev entries, a folder and a FIFO. Each range stream
 * is drained by read_all, which also drops the stream's reference.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <filesystem>
#include <fstream>

#include "shell/file_range_stream.hpp"
#include "shell/local_files.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;

TEST(LocalFiles, RequestPathsDecodeToTheLocalPath) {
    // The whole path is one escaped segment after the leading slash, so %2F becomes a separator,
    // and UTF-8 and spaces decode as raw bytes. Dots that only sit inside a name, as in a..b or
    // ..c, are kept.
    EXPECT_EQ(local_path_from_request("/%2Fhome%2Fme%2F%E5%9B%BE%20(1).jpg").value(), "/home/me/图 (1).jpg");
    EXPECT_EQ(local_path_from_request("/%2Ftmp%2Fa..b%2F..c").value(), "/tmp/a..b/..c");
    EXPECT_EQ(local_path_from_request("/%2Ftmp%2Fback%5Cslash").value(), "/tmp/back\\slash");
    // These are refused: any path with a bare .. component, whether it is escaped or written with
    // literal slashes, and the empty request.
    for (auto refused : {"/%2Ftmp%2F..%2Fetc%2Fpasswd", "/..%2Fx", "/%2Ftmp%2F..", "/%2Ftmp/../x", ""})
        EXPECT_FALSE(local_path_from_request(refused).has_value()) << refused;
}

TEST(LocalFiles, RangeHeaders) {
    struct Case {
        std::optional<std::string_view> header;
        std::uint64_t size;
        RangeAnswer answer;
        std::uint64_t first, last;
    };
    // Traced with size 100, bytes=-10 is the last ten bytes, 90 to 99, and an end past the file is
    // cut to 99. A start at or past the size, a zero-length suffix, or any range on an empty file
    // is Unsatisfiable. A reversed range, several ranges, another unit or a non-number is ignored,
    // and the whole file is sent.
    for (auto c : std::array<Case, 13>{{
             {std::nullopt, 100, RangeAnswer::Whole, 0, 0},
             {"bytes=0-9", 100, RangeAnswer::Part, 0, 9},
             {"bytes=10-", 100, RangeAnswer::Part, 10, 99},
             {"bytes=-10", 100, RangeAnswer::Part, 90, 99},
             {"bytes=-1000", 100, RangeAnswer::Part, 0, 99},
             {"bytes=90-1000", 100, RangeAnswer::Part, 90, 99},
             {"bytes=100-", 100, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=-0", 100, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=0-", 0, RangeAnswer::Unsatisfiable, 0, 0},
             {"bytes=5-2", 100, RangeAnswer::Whole, 0, 0},
             {"bytes=0-1,5-6", 100, RangeAnswer::Whole, 0, 0},
             {"items=0-1", 100, RangeAnswer::Whole, 0, 0},
             {"bytes=x-1", 100, RangeAnswer::Whole, 0, 0},
         }}) {
        auto r = parse_range_header(c.header, c.size);
        EXPECT_EQ(r.answer, c.answer) << c.header.value_or("(none)");
        // first and last are checked only for Part, since the other answers carry no range.
        if (c.answer == RangeAnswer::Part) {
            EXPECT_EQ(r.range.first, c.first) << *c.header;
            EXPECT_EQ(r.range.last, c.last) << *c.header;
        }
    }
}

TEST(LocalFiles, ContentTypeFromTheFile) {
    EXPECT_EQ(local_content_type("/p/a.JPG"), "image/jpeg");
    EXPECT_EQ(local_content_type("/p/a.heic"), "image/heic");
    EXPECT_EQ(local_content_type("/p/a.svg"), "image/svg+xml");
    EXPECT_EQ(local_content_type("/p/noext"), "application/octet-stream");
}

namespace {

// Reads until a read returns zero or less, then releases the stream, so each stream passed in is
// used up here.
std::string read_all(GInputStream* stream) {
    std::string out;
    char buf[7];  // small reads, as a reader in chunks makes them
    for (gssize n; (n = g_input_stream_read(stream, buf, sizeof buf, nullptr, nullptr)) > 0;)
        out.append(buf, static_cast<size_t>(n));
    g_object_unref(stream);
    return out;
}

}  // namespace

// open_served_file gives either an open file with the size the file reports, or a refusal. Missing
// means the path is not there, and Refused means it exists but is not a regular file.
TEST(LocalFiles, OnlyRegularFilesAreServedAndNothingBlocks) {
    tolvia::test::TempDir d;
    const std::string fifo = d.at("pipe.png");
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    struct Case {
        std::string path;
        std::optional<std::uint64_t> size;  // none: refused
        ServedFileRefusal refusal = ServedFileRefusal::Refused;
    } cases[] = {
        {d.write("a.png", "12345"), 5},
        {d.write("empty.png", ""), 0},
        {d.symlink(d.at("a.png"), "link.png"), 5},
        // A regular file of size 0 that never ends: served as what it claims.
        {d.symlink("/proc/self/pagemap", "pagemap.png"), 0},
        {d.symlink("/dev/zero", "zero.png"), std::nullopt},
        {d.symlink("/dev/null", "null.png"), std::nullopt},
        {fifo, std::nullopt},  // no writer: opening it must not wait for one
        {d.mkdir("folder.png"), std::nullopt},
        {d.at("missing.png"), std::nullopt, ServedFileRefusal::Missing},
        {d.symlink(d.at("nowhere.png"), "dangling.png"), std::nullopt, ServedFileRefusal::Missing},
        {d.at("a.png") + "/x.png", std::nullopt, ServedFileRefusal::Missing},
        {d.at("a.png") + std::string(1, '\0') + ".png", std::nullopt, ServedFileRefusal::Missing},
    };
    // A symlink is followed. To a regular file it is served, to a device it is refused, and if its
    // target is absent it counts as Missing. A path through a file, or one holding a NUL byte, is
    // Missing too.
    for (auto& c : cases) {
        auto opened = open_served_file(c.path);
        ASSERT_EQ(opened.has_value(), c.size.has_value()) << c.path;
        if (opened)
            EXPECT_EQ(opened->size, *c.size) << c.path;
        else
            EXPECT_EQ(opened.error(), c.refusal) << c.path;
    }
    // With a writer waiting, the FIFO opens at once, and is still refused.
    int writer = ::open(fifo.c_str(), O_RDWR | O_NONBLOCK);
    ASSERT_GE(writer, 0);
    ASSERT_EQ(::write(writer, "data", 4), 4);
    // Even with data ready to read, the FIFO is refused, so the refusal comes from its type and
    // not from a missing writer.
    EXPECT_FALSE(open_served_file(fifo).has_value());
    ::close(writer);
}

TEST(LocalFiles, AServedRangeIsExactlyTheAnnouncedBytes) {
    tolvia::test::TempDir d;
    const std::string path = d.write("a.png", "0123456789abcdefghij");
    // Each call opens the file again and hands its file to a stream covering length bytes from
    // offset.
    auto served = [&](std::uint64_t offset, std::uint64_t length) {
        auto opened = open_served_file(path);
        EXPECT_TRUE(opened.has_value());
        return file_range_stream_new(std::move(opened->file), offset, length);
    };
    EXPECT_EQ(read_all(served(0, 20)), "0123456789abcdefghij");
    EXPECT_EQ(read_all(served(3, 9)), "3456789ab");
    EXPECT_EQ(read_all(served(19, 1)), "j");

    // The file grows while it is sent: not a byte past what was announced.
    GInputStream* growing = served(5, 15);
    std::ofstream(path, std::ios::app) << "MORE BYTES";
    EXPECT_EQ(read_all(growing), "56789abcdefghij");
    // It shrinks: the stream ends where the file does.
    GInputStream* shrinking = served(0, 30);
    // The file is cut to 4 bytes after a 30-byte stream was asked for, and reading ends at the end
    // of the file with just those 4 bytes.
    std::filesystem::resize_file(path, 4);
    EXPECT_EQ(read_all(shrinking), "0123");
    // A size-0 file that has bytes gives none of them.
    auto pagemap = open_served_file("/proc/self/pagemap");
    ASSERT_TRUE(pagemap.has_value());
    EXPECT_EQ(read_all(file_range_stream_new(std::move(pagemap->file), 0, pagemap->size)), "");
}
