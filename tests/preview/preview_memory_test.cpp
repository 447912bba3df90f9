#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include <sys/wait.h>
#include <tiffio.h>
#include <unistd.h>
#include <zlib.h>

#include "preview/image_preview.hpp"
#include "preview/picture_files.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;
using namespace tolvia::test;

namespace {

long status_kb(const char* key) {
    std::ifstream in("/proc/self/status");
    std::string line;
    while (std::getline(in, line))
        if (line.rfind(key, 0) == 0) return std::atol(line.c_str() + std::string(key).size());
    return -1;
}

// Runs fn in a child process and gives how many bytes its resident memory
// rose to above where it stood when fn began; -1 when fn failed or the child
// died.
std::int64_t resident_growth(const std::function<bool()>& fn) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        ::close(fds[0]);
        std::ofstream("/proc/self/clear_refs") << "5";  // the peak starts from here
        const long start = status_kb("VmRSS:");
        const bool ok = fn();
        const long peak = status_kb("VmHWM:");
        const std::int64_t growth = ok && start >= 0 && peak >= 0 ? std::int64_t{peak - start} * 1024 : -1;
        const bool sent = ::write(fds[1], &growth, sizeof growth) == sizeof growth;
        _exit(sent ? 0 : 1);
    }
    ::close(fds[1]);
    std::int64_t growth = -1;
    if (pid < 0 || ::read(fds[0], &growth, sizeof growth) != sizeof growth) growth = -1;
    ::close(fds[0]);
    int status = 0;
    if (pid > 0) waitpid(pid, &status, 0);
    return growth;
}

// A zlib stream of count bytes of the same value, made piece by piece (the
// bytes are never held whole).
std::vector<std::uint8_t> deflated_run(std::uint64_t count, std::uint8_t value) {
    z_stream zs{};
    std::vector<std::uint8_t> stream;
    if (deflateInit2(&zs, 1, Z_DEFLATED, 15, 8, Z_RLE) != Z_OK) return stream;
    const std::vector<std::uint8_t> piece(1 << 20, value);
    std::vector<std::uint8_t> out(1 << 16);
    int rc = Z_OK;
    for (std::uint64_t left = count; rc == Z_OK;) {
        const auto n = static_cast<uInt>(std::min<std::uint64_t>(left, piece.size()));
        left -= n;
        zs.next_in = const_cast<Bytef*>(piece.data());
        zs.avail_in = n;
        do {
            zs.next_out = out.data();
            zs.avail_out = static_cast<uInt>(out.size());
            rc = deflate(&zs, left == 0 ? Z_FINISH : Z_NO_FLUSH);
            stream.insert(stream.end(), out.data(), zs.next_out);
        } while (zs.avail_out == 0);
    }
    deflateEnd(&zs);
    if (rc != Z_STREAM_END) stream.clear();
    return stream;
}

// A grey picture of one row of the given width, every sample the same, in
// one Deflate strip.
bool write_one_row_grey_tiff(const std::string& path, std::uint32_t width, std::uint8_t value) {
    std::vector<std::uint8_t> stream = deflated_run(width, value);
    if (stream.empty()) return false;
    TIFF* tif = TIFFOpen(path.c_str(), "w");
    if (!tif) return false;
    TIFFSetField(tif, TIFFTAG_IMAGEWIDTH, width);
    TIFFSetField(tif, TIFFTAG_IMAGELENGTH, 1);
    TIFFSetField(tif, TIFFTAG_SAMPLESPERPIXEL, 1);
    TIFFSetField(tif, TIFFTAG_BITSPERSAMPLE, 8);
    TIFFSetField(tif, TIFFTAG_PHOTOMETRIC, PHOTOMETRIC_MINISBLACK);
    TIFFSetField(tif, TIFFTAG_PLANARCONFIG, PLANARCONFIG_CONTIG);
    TIFFSetField(tif, TIFFTAG_COMPRESSION, COMPRESSION_ADOBE_DEFLATE);
    TIFFSetField(tif, TIFFTAG_ROWSPERSTRIP, 1);
    const bool ok = TIFFWriteRawStrip(tif, 0, stream.data(), static_cast<tmsize_t>(stream.size())) >= 0;
    TIFFClose(tif);
    return ok;
}

// An RGB PNG of zeros: small on disk, large decoded.
bool write_black_rgb_png(const std::string& path, std::uint32_t width, std::uint32_t height) {
    const std::vector<std::uint8_t> idat =
        deflated_run(std::uint64_t{height} * (1 + std::uint64_t{width} * 3), 0);
    if (idat.empty()) return false;
    std::string file("\x89PNG\r\n\x1a\n", 8);
    auto chunk = [&](const char* type, const std::uint8_t* data, std::size_t n) {
        for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<char>(n >> s & 0xff));
        const std::size_t at = file.size();
        file.append(type, 4);
        file.append(reinterpret_cast<const char*>(data), n);
        const uLong crc =
            crc32(0, reinterpret_cast<const Bytef*>(file.data() + at), static_cast<uInt>(n + 4));
        for (int s = 24; s >= 0; s -= 8) file.push_back(static_cast<char>(crc >> s & 0xff));
    };
    std::uint8_t ihdr[13] = {};
    for (int i = 0; i < 4; ++i) {
        ihdr[i] = static_cast<std::uint8_t>(width >> (24 - 8 * i));
        ihdr[4 + i] = static_cast<std::uint8_t>(height >> (24 - 8 * i));
    }
    ihdr[8] = 8, ihdr[9] = 2;  // 8-bit RGB
    chunk("IHDR", ihdr, sizeof ihdr);
    chunk("IDAT", idat.data(), idat.size());
    chunk("IEND", nullptr, 0);
    std::ofstream(path, std::ios::binary) << file;
    return true;
}

}  // namespace

// A picture the system decoder gives as RGB reaches the PNG without a second,
// RGBA copy of it.
TEST(PreviewMemory, SystemDecodedRgbIsHeldOnce) {
    TempDir dir;
    constexpr std::uint32_t W = 8000, H = 6000;
    ASSERT_TRUE(write_black_rgb_png(dir.at("black.tif"), W, H));
    const std::string path = dir.at("black.tif");
    const std::int64_t growth = resident_growth([&] {
        auto url = decode_image_preview(path);
        if (!url) return false;
        auto head = read_png_header(*url);
        return head.ok && head.width == W && head.height == H && head.colour_type == 6 && head.bit_depth == 8;
    });
    ASSERT_GE(growth, 0) << "the preview failed or was not RGBA";
    // The decoder's RGB is 3 bytes a pixel, and an RGBA copy beside it would
    // make 7; the sanitizers' bookkeeping takes about 1.5 more.
    EXPECT_LT(growth, std::int64_t{W} * H * 11 / 2)
        << growth / 1'000'000 << " MB for " << std::uint64_t{W} * H * 3 / 1'000'000 << " MB of RGB";
}

// 400 MB of grey samples in one row: the preview holds the picture once, and
// the encoder's scratch does not grow with the row.
TEST(PreviewMemory, OneRowOfFourHundredMegapixelsIsHeldOnce) {
    TempDir dir;
    constexpr std::uint32_t WIDTH = 400'000'000;
    ASSERT_TRUE(write_one_row_grey_tiff(dir.at("row.tif"), WIDTH, 0x5a));
    const std::string path = dir.at("row.tif");
    const std::int64_t growth = resident_growth([&] {
        auto url = decode_image_preview(path);
        if (!url) return false;
        auto head = read_png_header(*url);
        // Still grey: the TIFF route, not the system decoder.
        return head.ok && head.width == WIDTH && head.height == 1 && head.colour_type == 0 &&
               head.bit_depth == 8;
    });
    ASSERT_GE(growth, 0) << "the preview failed or was not grey";
    EXPECT_LT(growth, std::int64_t{WIDTH} * 3 / 2)
        << growth / 1'000'000 << " MB for " << WIDTH / 1'000'000 << " MB of samples";
}
