// The process service: restart starts a new instance with the same arguments
// and then ends this one.
#include "platform/executable_dir.hpp"
#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

void process_call(Shell& shell, ServiceCall call) {
    auto exe = executable_path();
    if (!exe) return call.reply(std::unexpected("cannot find the program to restart"));
    std::vector<gchar*> argv{exe->data()};
    for (auto& a : shell.args) argv.push_back(a.data());
    argv.push_back(nullptr);
    GError* error = nullptr;
    if (!g_spawn_async(nullptr, argv.data(), nullptr, G_SPAWN_DEFAULT, nullptr, nullptr, nullptr, &error)) {
        std::string message = std::string("cannot restart: ") + error->message;
        g_error_free(error);
        return call.reply(std::unexpected(message));
    }
    call.reply(nlohmann::json());
    gtk_widget_destroy(GTK_WIDGET(shell.window));
}

}  // namespace

PageService process_service() {
    return {"process", nullptr, process_call};
}

}  // namespace tolvia
