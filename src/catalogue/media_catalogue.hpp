/*
 * Declares the extension lists that define supported media, and the functions that test, order and
 * list media paths and find the file to open at startup.
 */
#pragma once
#include <array>
#include <expected>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "base/file_name.hpp"

namespace tolvia {

// Lower-case ASCII entries, compared without regard to ASCII case.
inline constexpr std::array<std::string_view, 14> IMAGE_EXTENSIONS = {
    "jpg", "jpeg", "png", "gif", "webp", "bmp", "avif", "ico", "svg", "tif", "tiff", "heic", "heif", "cur"};

inline constexpr std::array<std::string_view, 48> VIDEO_EXTENSIONS = {
    "mp4", "m4v",  "mov", "webm", "mkv",  "avi",  "wmv",  "asf", "flv", "f4v",  "mpeg",  "mpg",
    "mpe", "m2v",  "m1v", "mp2v", "ts",   "m2ts", "mts",  "m2t", "3gp", "3g2",  "ogv",   "ogg",
    "rm",  "rmvb", "vob", "mxf",  "hevc", "h265", "h264", "265", "264", "dat",  "divx",  "xvid",
    "wtv", "amv",  "nsv", "nut",  "dv",   "y4m",  "m2p",  "mod", "tod", "mjpg", "mjpeg", "qt"};

bool is_supported_media(std::string_view path);

// Case-insensitive (full Unicode lower-casing) code-point order, the unchanged
// text breaking ties.
bool compare_media_paths(std::string_view a, std::string_view b);

// The full Unicode lower-case form used as the sort key.
std::string media_sort_key(std::string_view text);

// Reads the process arguments, drops the first, and takes the first existing media file among the
// rest.
std::optional<std::string> get_startup_path();
std::optional<std::string> startup_path_from_args(const std::vector<std::string>& args);

// The error text is a fixed message for a path that is not a file or not media, else the text for
// errno.
std::expected<std::vector<std::string>, std::string> list_sibling_media(const std::string& path);

}  // namespace tolvia
