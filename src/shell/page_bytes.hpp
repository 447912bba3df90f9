#pragma once
// A large data URL reply that the page keeps goes into the page as its bytes,
// through the extension the webview's web process loads: written once into a
// sealed memory file on the command thread, read once into the page. Where
// the extension is missing or refuses them, the reply is held at an address
// of the app origin instead, as before.
#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <utility>

#include "shell/page_bytes_message.hpp"
#include "shell/reply_handover.hpp"

namespace tolvia {

struct Shell;

// A reply's bytes in a sealed memory file, with the token the page finds them by.
class SealedBytes {
public:
    SealedBytes(int fd, std::string token, std::size_t size) : fd_(fd), token_(std::move(token)), size_(size) {}
    SealedBytes(SealedBytes&& other) noexcept
        : fd_(std::exchange(other.fd_, -1)), token_(std::move(other.token_)), size_(other.size_) {}
    SealedBytes& operator=(SealedBytes&&) = delete;
    SealedBytes(const SealedBytes&) = delete;
    ~SealedBytes();

    // Gives the file away (to the message that carries it).
    int release() { return std::exchange(fd_, -1); }
    const std::string& token() const { return token_; }
    std::size_t size() const { return size_; }

private:
    int fd_;
    std::string token_;
    std::size_t size_;
};

// Writes the body into a memory file sealed against any change; none when the
// system refuses one.
std::optional<SealedBytes> seal_bytes(const HandoverBody& body);

// Sends the bytes to the page. then() gets the description the page reads,
// {"type", "size", "bytes": token}, once the page has them; none when it did
// not take them.
void send_to_page(Shell& shell, SealedBytes bytes, const std::string& type,
                  std::function<void(std::optional<std::string>)> then);

// The installed extension's folder, under the prefix (lib/tolvia/web-extensions).
extern const std::string_view PAGE_EXTENSION_SUBDIR;

// The extension's folder: web-extensions beside the program in a build tree,
// else the installed one under the prefix the program runs from; none when
// neither is there.
std::optional<std::string> page_extension_dir(const std::string& executable);

}  // namespace tolvia
