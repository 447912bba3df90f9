// The file-system service: writes the page's bytes to a file the user picked
// in the save dialog, and nowhere else.
#include <thread>

#include <fmt/format.h>

#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

bool is_base64(const std::string& text) {
    if (text.size() % 4 != 0) return false;
    for (size_t i = 0; i < text.size(); ++i) {
        unsigned char c = static_cast<unsigned char>(text[i]);
        // Padding is accepted only in the last two positions: "QQ==" passes, "Q=Q=" does not;
        // empty text counts as valid.
        bool padding = c == '=' && i + 2 >= text.size();
        if (!std::isalnum(c) && c != '+' && c != '/' && !padding) return false;
    }
    return true;
}

void fs_call(Shell& shell, ServiceCall call) {
    auto path_it = call.args.find("path");
    auto data_it = call.args.find("data");
    if (path_it == call.args.end() || !path_it->is_string())
        return call.reply(std::unexpected("path must be a text"));
    std::string path = path_it->get<std::string>();
    // The grant is checked before the data, so a path the save dialog did not grant is refused
    // whatever the bytes are.
    if (!shell.save_paths.allows(path))
        return call.reply(
            std::unexpected(fmt::format("writing {} is not allowed: only a file picked in the save "
                                        "dialog may be written",
                                        path)));
    if (data_it == call.args.end() || !data_it->is_string() ||
        !is_base64(data_it->get_ref<const std::string&>()))
        return call.reply(std::unexpected("the file's bytes are malformed"));
    // Written off the main loop so that a large picture does not stall the window.
    std::thread([&shell, path, data = data_it->get<std::string>(), reply = std::move(call.reply)]() mutable {
        gsize size = 0;
        // Empty data writes an empty file.
        guchar* bytes = data.empty() ? nullptr : g_base64_decode(data.c_str(), &size);
        GError* error = nullptr;
        ServiceResult result = nlohmann::json();
        // Consistent mode writes to a temporary file and renames it over the target, so readers
        // see either the old or the new contents.
        if (!g_file_set_contents_full(path.c_str(), reinterpret_cast<const gchar*>(bytes),
                                      static_cast<gssize>(size), G_FILE_SET_CONTENTS_CONSISTENT, 0666,
                                      &error)) {
            // The error is freed only after its message has been copied into the result.
            result = std::unexpected(fmt::format("failed to write {}: {}", path, error->message));
            g_error_free(error);
        }
        g_free(bytes);
        // The reply is posted to the mailbox so that it runs on the main loop, with null on
        // success.
        shell.mailbox.post([reply = std::move(reply), result = std::move(result)] { reply(result); });
    }).detach();
}

}  // namespace

PageService fs_service() {
    return {"fs", nullptr, fs_call};
}

}  // namespace tolvia
