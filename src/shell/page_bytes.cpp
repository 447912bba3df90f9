/*
 * Moves a reply's bytes to the page's web process. seal_bytes writes them into a sealed memory
 * file. send_to_page releases the file's descriptor into a user message carrying the token and
 * size. on_reply reads the extension's answer, an error string: only an empty one counts as taken,
 * and the caller then gets a JSON description naming the token, otherwise nothing. SealedBytes
 * closes its file unless it was released.
 */
#include "shell/page_bytes.hpp"

#include <fcntl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <memory>

#include <gio/gunixfdlist.h>
#include <nlohmann/json.hpp>

#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

bool write_all(int fd, const HandoverBody& body) {
    for (auto piece : body.pieces) {
        std::size_t done = 0;
        while (done < piece.size()) {
            ssize_t wrote = write(fd, piece.data() + done, piece.size() - done);
            if (wrote < 0 && errno == EINTR) continue;
            // A write of zero bytes, or an error other than an interruption, stops the whole
            // write.
            if (wrote <= 0) return false;
            done += static_cast<std::size_t>(wrote);
        }
    }
    return true;
}

struct Pending {
    std::string token;
    std::string type;
    std::size_t size;
    std::function<void(std::optional<std::string>)> then;
};

void on_reply(GObject* view, GAsyncResult* result, gpointer data) {
    // Owned here so the pending state is freed on every return.
    std::unique_ptr<Pending> pending(static_cast<Pending*>(data));
    WebKitUserMessage* reply = webkit_web_view_send_message_to_page_finish(WEBKIT_WEB_VIEW(view), result, nullptr);
    bool taken = false;
    if (reply) {
        GVariant* params = webkit_user_message_get_parameters(reply);
        const char* error = nullptr;
        if (params && g_variant_is_of_type(params, G_VARIANT_TYPE("(s)"))) g_variant_get(params, "(&s)", &error);
        // A missing reply, parameters of another type, or a non-empty error all leave the bytes
        // not taken.
        taken = error && !*error;
        g_object_unref(reply);
    }
    if (!taken) return pending->then(std::nullopt);
    // Strings that are not valid UTF-8 are replaced rather than thrown on while dumping.
    pending->then(nlohmann::json{{"type", pending->type}, {"size", pending->size}, {"bytes", pending->token}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace));
}

}  // namespace

const std::string_view PAGE_EXTENSION_SUBDIR = TOLVIA_WEB_EXTENSIONS_SUBDIR;

SealedBytes::~SealedBytes() {
    if (fd_ >= 0) close(fd_);
}

std::optional<SealedBytes> seal_bytes(const HandoverBody& body) {
    auto token = random_name();
    if (!token) return std::nullopt;
    int fd = memfd_create("tolvia-reply", MFD_CLOEXEC | MFD_ALLOW_SEALING);
    if (fd < 0) return std::nullopt;
    // Built before writing so that any early return closes the descriptor in the destructor.
    SealedBytes sealed(fd, std::move(*token), body_size(body));
    // Sealed, the file stays as written whatever the reader does with its copy.
    if (!write_all(fd, body) ||
        fcntl(fd, F_ADD_SEALS, F_SEAL_SHRINK | F_SEAL_GROW | F_SEAL_WRITE | F_SEAL_SEAL) != 0)
        return std::nullopt;
    return sealed;
}

void send_to_page(Shell& shell, SealedBytes bytes, const std::string& type,
                  std::function<void(std::optional<std::string>)> then) {
    // Released first so the SealedBytes destructor does not close a descriptor the fd list now
    // holds; the token and size stay readable.
    int fd = bytes.release();
    GUnixFDList* fds = g_unix_fd_list_new_from_array(&fd, 1);  // takes the file
    auto* pending = new Pending{bytes.token(), type, bytes.size(), std::move(then)};
    WebKitUserMessage* message = webkit_user_message_new_with_fd_list(
        PAGE_BYTES_MESSAGE, g_variant_new("(st)", bytes.token().c_str(), static_cast<guint64>(bytes.size())), fds);
    g_object_unref(fds);
    webkit_web_view_send_message_to_page(shell.view, message, nullptr, on_reply, pending);
}

std::optional<std::string> page_extension_dir(const std::string& executable) {
    namespace fs = std::filesystem;
    std::error_code ec;
    fs::path bin = fs::path(executable).parent_path();
    if (fs::is_directory(bin / "web-extensions", ec)) return (bin / "web-extensions").string();
    fs::path installed = bin.parent_path() / PAGE_EXTENSION_SUBDIR;
    // Example: "/usr/bin/tolvia" finds PAGE_EXTENSION_SUBDIR under "/usr". The error code keeps
    // is_directory from throwing and reads a failure as not there.
    if (bin.filename() == "bin" && fs::is_directory(installed, ec)) return installed.string();
    return std::nullopt;
}

}  // namespace tolvia
