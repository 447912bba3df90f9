#pragma once
#include <string>
#include <string_view>

namespace tolvia {

// The text that the OCR engine reads in an encoded image (PNG and the other
// formats Leptonica decodes), as the engine gives it; the empty text when there
// is no engine for any candidate language, the bytes are no image, or
// recognition fails.
// The engine reads an image in several passes; their texts stand one after
// another with this between them.
inline constexpr std::string_view OCR_PASS_SEPARATOR = "\n|\n";

// A pass's text holds the words it is sure enough of. The first pass over each
// of the pictures made of the image (the image itself, each mask of its
// lettering, its small lines cut out and enlarged) goes on with its whole
// reading after this: every word it read, however unsure, so that what two
// pictures both read can be told from what one picture's texture made up.
inline constexpr std::string_view OCR_WHOLE_READING_SEPARATOR = "\n?\n";

std::string recognise_image_text(std::string_view image_bytes);

// The most threads one recognition runs on, its caller's included: one for
// each way the picture is read, fewer when fewer processors can run them.
inline constexpr int OCR_THREADS_PER_RECOGNITION = 5;

// Starts loading, on threads of their own, the engines that a recognition
// reads with and that are not loaded yet, so that they are ready when the
// first picture comes; returns at once. A recognition that starts meanwhile
// waits for them rather than load its own.
void prepare_text_recognition();

// What stands in for the engine: tests put a recogniser of their own in place.
using TextRecogniser = std::string (*)(std::string_view image_bytes);

// Puts r in place of the engine for every later call; nullptr puts the engine back.
void set_text_recogniser(TextRecogniser r);

}  // namespace tolvia
