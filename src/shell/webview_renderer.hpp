// How the webview paints: without a GPU render node, WebKit's DMA-BUF renderer
// runs on software GL, whose set-up and shader builds delay the first picture
// by about half a second; its shared-memory renderer paints the same page sooner.
// GTK's own GL goes too: looking for GL visuals as the display opens (here and
// in the web process) loads the software driver for nothing the program draws;
// WebKit keeps a display of its own.
#pragma once

#include <string_view>

namespace tolvia {

// True when `dri_folder` holds no render node (renderD…), or cannot be read.
bool lacks_render_node(std::string_view dri_folder);

// Picks the shared-memory renderer and turns GTK's GL off when the machine has
// no render node, unless the user set WEBKIT_DISABLE_DMABUF_RENDERER or GDK_GL.
// Runs before GTK opens the display, since both are read once.
void choose_webview_renderer();

}  // namespace tolvia
