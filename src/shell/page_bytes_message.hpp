#pragma once
// The user message in which the shell sends a reply's bytes to the web
// process's extension: parameters (token, size) and one memory file; the
// extension answers with the same name and an error text, empty once the
// page has the bytes.
namespace tolvia {

inline constexpr const char* PAGE_BYTES_MESSAGE = "tolvia-bytes";

}  // namespace tolvia
