/*
 * Decides which paths are picture or video files by extension, orders them without regard to case,
 * picks the startup file from the command line, and lists the media files beside a given file.
 * Paths become lossy UTF-8 text before sorting, so every name has a key. Each key is the lowered
 * form from ascii_lowered or the ICU root locale, the unchanged text breaking ties, and
 * list_sibling_media sorts by the same rule as compare_media_paths.
 */
#include "catalogue/media_catalogue.hpp"

#include <algorithm>
#include <cerrno>
#include <memory>

#include <dirent.h>
#include <sys/stat.h>
#include <unicode/ucasemap.h>

#include "base/ascii_case.hpp"
#include "base/file_name.hpp"
#include "base/lossy_utf8.hpp"
#include "platform/command_line.hpp"
#include "platform/file_test.hpp"
#include "platform/os_error.hpp"

namespace tolvia {
namespace {

bool is_media_extension(std::string_view ext) {
    for (auto e : IMAGE_EXTENSIONS)
        if (ascii_iequals(ext, e)) return true;
    for (auto e : VIDEO_EXTENSIONS)
        if (ascii_iequals(ext, e)) return true;
    return false;
}

// Folder part of a path: the path less its last component, trailing separators
// dropped unless only the root is left. Empty for a bare name.
std::string_view folder_part(std::string_view path) {
    size_t end = path.size();
    while (end > 0 && path[end - 1] == '/') --end;
    // "/a/b/" gives "/a", "/photo.jpg" gives "/", "a//b" gives "a", and "photo.jpg" or "/" gives
    // empty.
    size_t slash = path.rfind('/', end == 0 ? 0 : end - 1);
    if (end == 0 || slash == std::string_view::npos) return {};
    size_t keep = slash;
    while (keep > 0 && path[keep - 1] == '/') --keep;
    return keep == 0 ? path.substr(0, 1) : path.substr(0, keep);
}

// The media order: sort keys first, the unchanged text breaking ties.
// std::string_view compares bytes as unsigned char.
bool sorts_before(std::string_view key_a, std::string_view text_a, std::string_view key_b,
                  std::string_view text_b) {
    // "b.jpg" sorts before "C.jpg" because its key "b.jpg" is less than "c.jpg"; "A.jpg" and
    // "a.jpg" share a key, so bytes decide and 'A' (0x41) comes first.
    if (key_a != key_b) return key_a < key_b;
    return text_a < text_b;
}

struct CaseMap {
    UCaseMap* map = nullptr;
    CaseMap() {
        UErrorCode err = U_ZERO_ERROR;
        map = ucasemap_open("", 0, &err);  // the root locale: no Turkish or Lithuanian rules
        // A null map makes media_sort_key return the text unchanged.
        if (U_FAILURE(err)) map = nullptr;
    }
    ~CaseMap() {
        if (map) ucasemap_close(map);
    }
};

}  // namespace

bool is_supported_media(std::string_view path) {
    auto name = file_name_of(path);
    // No file name means no extension to match.
    if (!name) return false;
    auto ext = name_extension(*name);
    // Table entries are ASCII, so an extension that is not UTF-8 never matches.
    return ext && is_media_extension(*ext);
}

std::string media_sort_key(std::string_view text) {
    bool ascii =
        std::all_of(text.begin(), text.end(), [](char c) { return static_cast<unsigned char>(c) < 0x80; });
    // Pure ASCII needs no ICU.
    if (ascii) return ascii_lowered(text);
    // One map per thread, opened on first use and closed when that thread ends.
    thread_local CaseMap cm;
    if (!cm.map) return std::string(text);
    // Sixteen spare bytes cover most growth from lower-casing; on overflow ICU reports the length
    // it needs.
    std::string out(text.size() + 16, '\0');
    for (int attempt = 0; attempt < 2; ++attempt) {
        UErrorCode err = U_ZERO_ERROR;
        int32_t n = ucasemap_utf8ToLower(cm.map, out.data(), static_cast<int32_t>(out.size()), text.data(),
                                         static_cast<int32_t>(text.size()), &err);
        if (err == U_BUFFER_OVERFLOW_ERROR) {
            // The second attempt gets exactly the reported length; a second overflow falls through
            // to the unchanged text.
            out.assign(static_cast<size_t>(n), '\0');
            continue;
        }
        // Any other failure keys the text by itself.
        if (U_FAILURE(err)) return std::string(text);
        out.resize(static_cast<size_t>(n));
        return out;
    }
    return std::string(text);
}

bool compare_media_paths(std::string_view a, std::string_view b) {
    return sorts_before(media_sort_key(a), a, media_sort_key(b), b);
}

std::optional<std::string> startup_path_from_args(const std::vector<std::string>& args) {
    for (const auto& arg : args) {
        // Skips options; the first existing media file wins.
        if (!arg.empty() && arg[0] == '-') continue;
        std::string text = lossy_utf8(arg);
        // The existence test uses the raw bytes and the extension test the UTF-8 text, which is
        // what is returned.
        if (is_existing_file(arg) && is_supported_media(text)) return text;
    }
    return std::nullopt;
}

std::optional<std::string> get_startup_path() {
    auto args = process_arguments();
    if (!args.empty()) args.erase(args.begin());
    return startup_path_from_args(args);
}

std::expected<std::vector<std::string>, std::string> list_sibling_media(const std::string& path) {
    if (!is_existing_file(path)) return std::unexpected("路径不是有效文件");
    if (!is_supported_media(path)) return std::unexpected("不支持的图片或视频格式");
    // A regular file always has a last component, so the folder is known.
    std::string folder(folder_part(path));

    // A bare name lists the working folder; the unique_ptr closes the directory on every return
    // path.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir) return std::unexpected(os_error_text(errno));

    // "/" stays "/", "/a" becomes "/a/", and empty stays empty, so full is always prefix plus
    // name.
    std::string prefix = folder;
    if (!prefix.empty() && prefix.back() != '/') prefix.push_back('/');

    struct Entry {
        std::string key;
        std::string text;
    };
    std::vector<Entry> found;
    std::string full;
    for (;;) {
        // errno is cleared before each readdir so that a null return can tell the end of the
        // folder from an error.
        errno = 0;
        dirent* ent = readdir(dir.get());
        if (!ent) {
            if (errno != 0) return std::unexpected(os_error_text(errno));
            break;
        }
        std::string_view name = ent->d_name;
        if (name == "." || name == "..") continue;
        auto ext = name_extension(name);
        // The extension is checked before any stat, so most non-media entries cost no further
        // system call.
        if (!ext || !is_media_extension(*ext)) continue;
        full.assign(prefix).append(name);
        // A regular file needs no further look; links and unknown types are
        // followed with stat.
        if (ent->d_type != DT_REG) {
            // Other types, such as folders, are skipped.
            if (ent->d_type != DT_LNK && ent->d_type != DT_UNKNOWN) continue;
            if (!is_existing_file(full)) continue;
        }
        // The full path, not the bare name, is both key and text, so every entry compares with the
        // same folder prefix in front.
        std::string text = lossy_utf8(full);
        found.push_back({media_sort_key(text), std::move(text)});
    }
    // Names that lossy conversion makes equal in both key and text keep their readdir order.
    std::stable_sort(found.begin(), found.end(), [](const Entry& x, const Entry& y) {
        return sorts_before(x.key, x.text, y.key, y.text);
    });
    std::vector<std::string> out;
    out.reserve(found.size());
    for (auto& e : found) out.push_back(std::move(e.text));
    return out;
}

}  // namespace tolvia
