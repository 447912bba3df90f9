/*
 * Makes fresh private scratch folders and removes files and folders without reporting failures.
 * The folder goes under XDG_RUNTIME_DIR when possible, else under the temporary folder.
 */
#include "platform/scratch_folder.hpp"

#include <cstdlib>
#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace tolvia {
namespace {

std::optional<std::string> make_folder_under(const std::string& parent, std::string_view prefix) {
    // An empty XDG_RUNTIME_DIR also lands here, so the temporary folder is tried next.
    if (parent.empty()) return std::nullopt;
    std::string name = parent + "/" + std::string(prefix) + "XXXXXX";
    // mkdtemp replaces the six X characters in place and creates the folder with mode 0700,
    // failing rather than reusing an existing one.
    if (!::mkdtemp(name.data())) return std::nullopt;
    return name;
}

}  // namespace

std::string system_temp_folder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    // When temp_directory_path reports an error, /tmp is used.
    return ec ? std::string("/tmp") : dir.string();
}

std::string process_id_text() {
    return std::to_string(::getpid());
}

std::optional<std::string> create_private_folder(std::string_view prefix) {
    if (const char* runtime = std::getenv("XDG_RUNTIME_DIR"))
        if (auto folder = make_folder_under(runtime, prefix)) return folder;
    return make_folder_under(system_temp_folder(), prefix);
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

void remove_empty_folder(const std::string& path) {
    ::rmdir(path.c_str());
}

}  // namespace tolvia
