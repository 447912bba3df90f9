/*
 * Implements the test helpers declared in fixtures.hpp: a TempDir that makes a unique folder and
 * removes it with its contents, and helpers that run a shell command line or look a program up on
 * PATH.
 */
#include "support/fixtures.hpp"

#include <cstdlib>
#include <fstream>
#include <stdexcept>

#include <unistd.h>

namespace tolvia::test {

TempDir::TempDir() {
    // mkdtemp replaces the trailing XXXXXX in place, so the string's own buffer is handed over and
    // afterwards holds the created folder's name.
    std::string tmpl = (std::filesystem::temp_directory_path() / "tolvia-test-XXXXXX").string();
    if (!mkdtemp(tmpl.data())) throw std::runtime_error("mkdtemp failed");
    path_ = tmpl;
}

TempDir::~TempDir() {
    // Every call below uses the error_code overload, so the destructor never throws; a failure
    // only leaves files behind.
    std::error_code ec;
    // Give back any write bits a test took away so that removal succeeds.
    for (auto it = std::filesystem::recursive_directory_iterator(path_, ec);
         !ec && it != std::filesystem::recursive_directory_iterator(); it.increment(ec)) {
        // A symlink to a folder also reports is_directory, and permissions would follow it, so
        // links are skipped to keep the changes inside this folder.
        if (it->is_directory(ec) && !it->is_symlink(ec))
            std::filesystem::permissions(it->path(), std::filesystem::perms::owner_all,
                                         std::filesystem::perm_options::add, ec);
    }
    // The iterator does not yield the root itself, so its bits are added separately before
    // remove_all.
    std::filesystem::permissions(path_, std::filesystem::perms::owner_all, std::filesystem::perm_options::add,
                                 ec);
    std::filesystem::remove_all(path_, ec);
}

std::string TempDir::write(std::string_view rel, std::string_view content) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::ofstream out(p, std::ios::binary);
    out.write(content.data(), static_cast<std::streamsize>(content.size()));
    return p.string();
}

std::string TempDir::mkdir(std::string_view rel) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p);
    return p.string();
}

std::string TempDir::symlink(std::string_view target, std::string_view rel) const {
    auto p = path_ / rel;
    std::filesystem::create_directories(p.parent_path());
    std::filesystem::create_symlink(std::string(target), p);
    return p.string();
}

bool run_command(const std::string& command_line) {
    return std::system(command_line.c_str()) == 0;
}

bool have_program(std::string_view name) {
    return run_command("command -v " + std::string(name) + " >/dev/null 2>&1");
}

}  // namespace tolvia::test
