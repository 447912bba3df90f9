#include "fuzz_support.hpp"

#include <atomic>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

#include <sanitizer/allocator_interface.h>

namespace tolvia::fuzz {
namespace {

// Larger blocks may come straight from mmap for calloc, which then counts on
// them being zero; smaller ones are cleared by calloc after the hook has run.
constexpr std::size_t FILLED_BLOCK_LIMIT = 65536;

std::atomic<int> fill_byte{-1};

void on_malloc(const volatile void* ptr, std::size_t size) {
    int byte = fill_byte.load(std::memory_order_relaxed);
    if (byte >= 0 && ptr && size <= FILLED_BLOCK_LIMIT)
        std::memset(const_cast<void*>(ptr), byte, size);
}

void on_free(const volatile void*) {}

}  // namespace

void fail(std::string_view what) {
    std::fprintf(stderr, "==tolvia-fuzz== broken: %.*s\n", static_cast<int>(what.size()), what.data());
    std::abort();
}

const std::string& scratch_folder() {
    // Never freed: the handler that removes the folder runs after static
    // objects are gone.
    static const std::string& folder = *new std::string([] {
        std::string pattern = (std::filesystem::temp_directory_path() / "tolvia-fuzz-XXXXXX").string();
        if (!mkdtemp(pattern.data())) fail("no scratch folder");
        std::atexit([] {
            std::error_code ignored;
            std::filesystem::remove_all(scratch_folder(), ignored);
        });
        return pattern;
    }());
    return folder;
}

std::string write_scratch_file(std::string_view name, const std::uint8_t* data, std::size_t size) {
    std::string path = scratch_folder() + "/" + std::string(name);
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    check(out.good(), "scratch file not written");
    return path;
}

void fill_fresh_memory(std::optional<std::uint8_t> byte) {
    static const bool installed = __sanitizer_install_malloc_and_free_hooks(on_malloc, on_free) != 0;
    check(installed, "no room for a malloc hook");
    fill_byte.store(byte ? *byte : -1, std::memory_order_relaxed);
}

}  // namespace tolvia::fuzz
