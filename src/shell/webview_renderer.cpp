/*
 * Steers WebKit and GTK off GL through environment variables when /dev/dri holds no renderD node.
 */
#include "shell/webview_renderer.hpp"

#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tolvia {

bool lacks_render_node(std::string_view dri_folder) {
    std::error_code error;
    std::filesystem::directory_iterator it(std::filesystem::path(dri_folder), error);
    // An unreadable folder or a failed step ends the loop, so both count as having no node.
    for (; !error && it != std::filesystem::directory_iterator(); it.increment(error))
        if (it->path().filename().string().starts_with("renderD")) return false;
    return true;
}

void choose_webview_renderer() {
    if (!lacks_render_node("/dev/dri")) return;
    // What the user set stays as it is.
    setenv("WEBKIT_DISABLE_DMABUF_RENDERER", "1", 0);
    setenv("GDK_GL", "disable", 0);
}

}  // namespace tolvia
