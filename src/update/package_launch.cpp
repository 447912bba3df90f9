#include "update/package_launch.hpp"

#include <gio/gio.h>

namespace tolvia {

std::expected<void, std::string> open_with_default_application(const std::string& path) {
    GFile* file = g_file_new_for_path(path.c_str());
    GError* error = nullptr;
    GAppInfo* app = g_file_query_default_handler(file, nullptr, &error);
    if (!app) {
        std::string message = std::string("no application installs this package: ") + error->message;
        g_error_free(error);
        g_object_unref(file);
        return std::unexpected(message);
    }
    GList files{file, nullptr, nullptr};
    bool launched = g_app_info_launch(app, &files, nullptr, &error);
    g_object_unref(app);
    g_object_unref(file);
    if (!launched) {
        std::string message = std::string("cannot start the package's installer: ") + error->message;
        g_error_free(error);
        return std::unexpected(message);
    }
    // An installer started over D-Bus gets its request only once the message
    // has left, and the program ends right after this.
    if (GDBusConnection* bus = g_bus_get_sync(G_BUS_TYPE_SESSION, nullptr, nullptr)) {
        g_dbus_connection_flush_sync(bus, nullptr, nullptr);
        g_object_unref(bus);
    }
    return {};
}

}  // namespace tolvia
