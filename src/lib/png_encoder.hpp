#pragma once
#include <cstddef>
#include <cstdint>
#include <expected>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "lib/decoded_picture.hpp"

namespace tolvia {

// A PNG file held as the pieces it was written in (signature and header,
// one IDAT chunk per band of rows, end chunk), so that no piece is copied to
// join them.
struct PngFile {
    std::vector<std::unique_ptr<std::uint8_t[]>> storage;
    std::vector<std::span<const std::uint8_t>> pieces;
    std::size_t size = 0;
};

// PNG of the picture in its own colour type and depth: fast deflate, the
// filter chosen row by row, no colour profile or metadata. Bands of rows are
// filtered and compressed on several threads into one zlib stream. The error
// is the encoder's own text.
std::expected<PngFile, std::string> encode_png(const DecodedPicture& picture);

}  // namespace tolvia
