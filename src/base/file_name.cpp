/*
 * Finds a path's last component and its extension. file_extension_lower chains file_name_of and
 * then name_extension. Both return views into the caller's path, so the path must outlive them.
 */
#include "base/file_name.hpp"

#include "base/ascii_case.hpp"
#include "base/lossy_utf8.hpp"

namespace tolvia {

std::optional<std::string_view> file_name_of(std::string_view path) {
    // Walk components from the end, passing over empty and "." ones.
    size_t end = path.size();
    while (end > 0) {
        while (end > 0 && path[end - 1] == '/') --end;
        if (end == 0) return std::nullopt;
        size_t start = path.rfind('/', end - 1);
        start = start == std::string_view::npos ? 0 : start + 1;
        std::string_view comp = path.substr(start, end - start);
        // Example: "a/." steps back and yields "a", while "./" yields none.
        if (comp == ".") {
            // A leading "." is the current folder itself: no file name.
            if (start == 0) return std::nullopt;
            end = start;
            continue;
        }
        if (comp == "..") return std::nullopt;
        return comp;
    }
    return std::nullopt;
}

std::optional<std::string_view> name_extension(std::string_view name) {
    size_t dot = name.rfind('.');
    // A dot at position 0 marks a hidden name such as ".profile", not an extension; "a." gives an
    // empty extension.
    if (dot == std::string_view::npos || dot == 0) return std::nullopt;
    return name.substr(dot + 1);
}

std::optional<std::string> file_extension_lower(std::string_view path) {
    auto name = file_name_of(path);
    if (!name) return std::nullopt;
    auto ext = name_extension(*name);
    if (!ext || !is_valid_utf8(*ext)) return std::nullopt;
    return ascii_lowered(*ext);
}

}  // namespace tolvia
