#pragma once
#include <cstddef>
#include <string>

#include "caution/text_channel.hpp"

namespace tolvia {

// An image file of fewer bytes gives the empty text without touching the engine.
inline constexpr size_t OCR_MIN_FILE_BYTES = 32;

// The text that OCR reads in the image file at path, as UTF-8; the empty text
// for an image without text and for every failure.
std::string ocr_image_file(const std::string& path);

// The body of one recognition thread: reads path, sends its text once and
// ends. A send that finds no receiver is ignored.
void ocr_worker(TextSender sender, std::string path);

}  // namespace tolvia
