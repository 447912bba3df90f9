#include "platform/scratch_folder.hpp"

#include <filesystem>
#include <system_error>

#include <unistd.h>

namespace tolvia {

std::string system_temp_folder() {
    std::error_code ec;
    auto dir = std::filesystem::temp_directory_path(ec);
    return ec ? std::string("/tmp") : dir.string();
}

std::string process_id_text() {
    return std::to_string(::getpid());
}

bool create_folders(const std::string& path) {
    std::error_code ec;
    std::filesystem::create_directories(path, ec);
    return std::filesystem::is_directory(path, ec);
}

void remove_file(const std::string& path) {
    ::unlink(path.c_str());
}

void remove_empty_folder(const std::string& path) {
    ::rmdir(path.c_str());
}

}  // namespace tolvia
