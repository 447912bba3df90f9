#pragma once
#include <optional>
#include <string>
#include <string_view>

namespace tolvia {

// The last path component under this platform's rules ("/" separates; trailing
// separators and "." components do not count); none for a root or "..".
std::optional<std::string_view> file_name_of(std::string_view path);

// The extension of a file name as raw text; none when there is no dot after
// the first character.
std::optional<std::string_view> name_extension(std::string_view name);

// The extension of the path's file name with ASCII letters lower-cased; none
// when there is no dot after the first character or the text is not UTF-8.
std::optional<std::string> file_extension_lower(std::string_view path);

}  // namespace tolvia
