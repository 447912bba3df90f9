#pragma once
#include <filesystem>
#include <string>
#include <string_view>

namespace tolvia::test {

// A fresh folder under the system temporary folder, removed with everything in
// it when the object goes.
class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& path() const { return path_; }
    std::string str() const { return path_.string(); }
    // path() / rel as text.
    std::string at(std::string_view rel) const { return (path_ / rel).string(); }

    // Writes content to rel (parent folders made) and returns its full path.
    std::string write(std::string_view rel, std::string_view content = "x") const;
    std::string mkdir(std::string_view rel) const;
    std::string symlink(std::string_view target, std::string_view rel) const;

private:
    std::filesystem::path path_;
};

// Runs fn with the current folder set to dir, restoring it afterwards.
template <class Fn>
auto in_folder(const std::filesystem::path& dir, Fn fn) {
    struct Restore {
        std::filesystem::path old = std::filesystem::current_path();
        ~Restore() { std::filesystem::current_path(old); }
    } restore;
    std::filesystem::current_path(dir);
    return fn();
}

// Runs a shell command line (test set-up only); true when it exits 0.
bool run_command(const std::string& command_line);

// True when a program of that name is on PATH.
bool have_program(std::string_view name);

}  // namespace tolvia::test
