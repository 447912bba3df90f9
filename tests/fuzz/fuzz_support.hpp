#pragma once
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>

namespace tolvia::fuzz {

// Reports a broken promise of the code under test and ends the run, so that
// libFuzzer keeps the input that showed it.
[[noreturn]] void fail(std::string_view what);

inline void check(bool holds, std::string_view what) {
    if (!holds) fail(what);
}

// A folder of this process's own, removed when the process ends.
const std::string& scratch_folder();

// The bytes as the file scratch_folder()/name, replaced on every call.
std::string write_scratch_file(std::string_view name, const std::uint8_t* data, std::size_t size);

// From now on every fresh block of heap memory up to 64 KiB starts filled
// with byte (none: left as the allocator gives it). A result that changes with
// the fill byte was built from memory that nothing wrote.
void fill_fresh_memory(std::optional<std::uint8_t> byte);

}  // namespace tolvia::fuzz
