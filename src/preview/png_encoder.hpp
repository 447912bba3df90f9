#pragma once
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "preview/decoded_picture.hpp"

namespace tolvia {

// Bytes from malloc, given back with free (so that a buffer can grow in place).
struct FreeBytes {
    void operator()(std::uint8_t* p) const { std::free(p); }
};
using PngBytes = std::unique_ptr<std::uint8_t[], FreeBytes>;

// A PNG file held as the pieces it was written in (signature and header,
// one IDAT chunk per band of rows, end chunk), so that no piece is copied to
// join them.
struct PngFile {
    std::vector<PngBytes> storage;
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t size = 0;
};

// PNG of the picture in its own colour type and depth: fast deflate, the
// filter chosen row by row, no colour profile or metadata. Bands of rows are
// filtered and compressed on several threads into one zlib stream; each
// thread's scratch memory is bounded, however wide the rows. The error is the
// encoder's own text, "out of memory" included.
std::expected<PngFile, std::string> encode_png(const DecodedPicture& picture);

}  // namespace tolvia
