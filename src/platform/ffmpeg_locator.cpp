/*
 * Finds an FFmpeg executable by building a list of candidate paths from the executable's folder
 * and the resource directory, then falling back to PATH. The first candidate that is an existing
 * regular file wins. join and parent_of do the path work, and nothing is cached between calls.
 */
#include "platform/ffmpeg_locator.hpp"

#include <cstdlib>
#include <vector>

#include "platform/executable_dir.hpp"
#include "platform/file_test.hpp"

namespace tolvia {
namespace {

constexpr std::string_view FFMPEG_NAME = "ffmpeg";
constexpr std::string_view SIDECAR_NAME = "ffmpeg-x86_64-unknown-linux-gnu";

std::string join(std::string_view dir, std::string_view name) {
    std::string out(dir);
    // A separator is added only when missing: "/" and "ffmpeg" give "/ffmpeg", not "//ffmpeg".
    if (out.empty() || out.back() != '/') out.push_back('/');
    out.append(name);
    return out;
}

// The folder that holds path; none when path is at the root or has no folder.
std::optional<std::string> parent_of(std::string_view path) {
    while (path.size() > 1 && path.back() == '/') path.remove_suffix(1);
    // Trailing slashes are trimmed first, so "/usr/" gives "/", while "tolvia" and "/" give none.
    size_t slash = path.rfind('/');
    if (slash == std::string_view::npos || path == "/") return std::nullopt;
    if (slash == 0) return std::string("/");
    return std::string(path.substr(0, slash));
}

}  // namespace

std::optional<std::string> find_in_path(std::string_view name) {
    const char* path = std::getenv("PATH");
    if (!path) return std::nullopt;
    std::string_view rest = path;
    while (true) {
        size_t colon = rest.find(':');
        std::string_view dir = rest.substr(0, colon);
        // An empty entry would mean the current folder; it is skipped.
        if (!dir.empty()) {
            // Entries are taken in PATH order, so an earlier directory shadows a later one.
            std::string candidate = join(dir, name);
            if (is_existing_file(candidate)) return candidate;
        }
        if (colon == std::string_view::npos) break;
        rest.remove_prefix(colon + 1);
    }
    return std::nullopt;
}

std::expected<std::string, std::string> find_ffmpeg_from(const std::optional<std::string>& exe_path,
                                                         const AppHandle& app) {
    std::vector<std::string> candidates;
    if (exe_path) {
        if (auto dir = parent_of(*exe_path)) {
            candidates.push_back(join(*dir, FFMPEG_NAME));
            // `binaries` at the executable's folder and the two levels above,
            // as far as those levels exist.
            std::optional<std::string> level = dir;
            // For "/opt/t/bin/tolvia" this adds binaries under "/opt/t/bin", "/opt/t" and "/opt";
            // at "/" the walk stops early, since the root has no parent.
            for (int i = 0; i < 3 && level; ++i) {
                candidates.push_back(join(join(*level, "binaries"), SIDECAR_NAME));
                level = *level == "/" ? std::nullopt : parent_of(*level);
            }
        }
    }
    // The resource directory comes after every candidate beside the executable, and PATH comes
    // last of all.
    if (app.resource_dir) candidates.push_back(join(*app.resource_dir, FFMPEG_NAME));
    for (const auto& c : candidates)
        if (is_existing_file(c)) return c;
    if (auto found = find_in_path(FFMPEG_NAME)) return *found;
    return std::unexpected(std::string(FFMPEG_NOT_FOUND));
}

std::expected<std::string, std::string> find_ffmpeg(const AppHandle& app) {
    return find_ffmpeg_from(executable_path(), app);
}

}  // namespace tolvia
