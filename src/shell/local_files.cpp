/*
 * Turns asset-scheme requests into local files to serve. A decoded path is refused when any of its
 * steps is "..", and a single byte range is read from the Range header. A regular file is opened
 * together with its size, and a media type is picked by extension. Each refusal is a returned
 * value the caller maps to a reply, not an exception.
 */
#include "shell/local_files.hpp"

#include <array>
#include <cerrno>
#include <charconv>
#include <utility>

#include "base/file_name.hpp"
#include "base/percent_decode.hpp"

namespace tolvia {
namespace {

bool has_parent_step(std::string_view path) {
    size_t start = 0;
    // Checks every slash-separated piece, including the empty one after a trailing slash: "a/../b"
    // and "/.." are caught, "..a" is not.
    while (start <= path.size()) {
        size_t end = path.find('/', start);
        if (end == std::string_view::npos) end = path.size();
        if (path.substr(start, end - start) == "..") return true;
        start = end + 1;
    }
    return false;
}

std::optional<std::uint64_t> number(std::string_view s) {
    std::uint64_t v = 0;
    if (s.empty()) return std::nullopt;
    auto [end, ec] = std::from_chars(s.data(), s.data() + s.size(), v);
    // Refuses signs, trailing text such as "12a", and values beyond 64 bits.
    if (ec != std::errc() || end != s.data() + s.size()) return std::nullopt;
    return v;
}

std::string_view trim(std::string_view s) {
    while (!s.empty() && (s.front() == ' ' || s.front() == '\t')) s.remove_prefix(1);
    while (!s.empty() && (s.back() == ' ' || s.back() == '\t')) s.remove_suffix(1);
    return s;
}

constexpr std::array<std::pair<std::string_view, std::string_view>, 28> MEDIA_TYPES = {{
    {"jpg", "image/jpeg"},     {"jpeg", "image/jpeg"},      {"png", "image/png"},
    {"gif", "image/gif"},      {"webp", "image/webp"},      {"bmp", "image/bmp"},
    {"avif", "image/avif"},    {"ico", "image/x-icon"},     {"cur", "image/x-icon"},
    {"svg", "image/svg+xml"},  {"tif", "image/tiff"},       {"tiff", "image/tiff"},
    {"heic", "image/heic"},    {"heif", "image/heif"},      {"mp4", "video/mp4"},
    {"m4v", "video/mp4"},      {"mov", "video/quicktime"},  {"qt", "video/quicktime"},
    {"webm", "video/webm"},    {"mkv", "video/x-matroska"}, {"avi", "video/x-msvideo"},
    {"ogv", "video/ogg"},      {"ogg", "video/ogg"},        {"ts", "video/mp2t"},
    {"mpeg", "video/mpeg"},    {"mpg", "video/mpeg"},       {"3gp", "video/3gpp"},
    {"wmv", "video/x-ms-wmv"},
}};

}  // namespace

std::expected<std::string, std::string> local_path_from_request(std::string_view request_path) {
    if (!request_path.empty() && request_path.front() == '/') request_path.remove_prefix(1);
    std::string path = percent_decode(request_path);
    if (path.empty()) return std::unexpected("no path given");
    // Checked after decoding, so "%2E%2E" is refused too. Example: "/%2Fhome%2Fme%2Fa.jpg" loses
    // one slash and decodes to "/home/me/a.jpg".
    if (has_parent_step(path)) return std::unexpected("a path with a parent-directory step is refused");
    return path;
}

RangeRequest parse_range_header(std::optional<std::string_view> header, std::uint64_t size) {
    if (!header) return {};
    std::string_view h = trim(*header);
    if (!h.starts_with("bytes=")) return {};
    h.remove_prefix(6);
    if (h.find(',') != std::string_view::npos) return {};
    auto dash = h.find('-');
    if (dash == std::string_view::npos) return {};
    auto first_text = trim(h.substr(0, dash)), last_text = trim(h.substr(dash + 1));
    RangeRequest unsatisfiable{RangeAnswer::Unsatisfiable, {}};
    if (first_text.empty()) {
        auto suffix = number(last_text);
        if (!suffix) return {};
        // Suffix form, for a 1000-byte file: "-200" gives 800 to 999, "-5000" gives 0 to 999, and
        // "-0" is unsatisfiable.
        if (*suffix == 0 || size == 0) return unsatisfiable;
        std::uint64_t n = *suffix < size ? *suffix : size;
        return {RangeAnswer::Part, {size - n, size - 1}};
    }
    auto first = number(first_text);
    if (!first) return {};
    std::uint64_t last = size ? size - 1 : 0;
    if (!last_text.empty()) {
        auto given = number(last_text);
        // A last below the first is malformed and falls back to the whole file; a last past the
        // end is clamped, so "500-2000" on 1000 bytes gives 500 to 999.
        if (!given || *given < *first) return {};
        if (*given < last) last = *given;
    }
    // An empty file, or a first at or past the end such as "1000-", is unsatisfiable.
    if (size == 0 || *first >= size) return unsatisfiable;
    return {RangeAnswer::Part, {*first, last}};
}

std::expected<ServedFile, ServedFileRefusal> open_served_file(const std::string& path) {
    auto file = ReadOnlyFile::open_regular(path);
    if (!file)
        return std::unexpected(file.error() == ENOENT || file.error() == ENOTDIR
                                   ? ServedFileRefusal::Missing
                                   : ServedFileRefusal::Refused);
    auto size = file->size();
    if (!size) return std::unexpected(ServedFileRefusal::Refused);
    return ServedFile{std::move(*file), *size};
}

std::string_view local_content_type(std::string_view path) {
    // The lowercased extension is compared against the table in order; no extension, or one not
    // listed, is served as octet-stream.
    auto ext = file_extension_lower(std::string(path));
    if (ext)
        for (auto [e, type] : MEDIA_TYPES)
            if (e == *ext) return type;
    return "application/octet-stream";
}

}  // namespace tolvia
