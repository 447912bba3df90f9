// How the webview paints: without a GPU render node, WebKit's DMA-BUF renderer
// runs on software GL, whose set-up and shader builds delay the first picture
// by about half a second; its shared-memory renderer paints the same page sooner.
#pragma once

#include <string_view>

namespace tolvia {

// True when `dri_folder` holds no render node (renderD…), or cannot be read.
bool lacks_render_node(std::string_view dri_folder);

// Picks the shared-memory renderer when the machine has no render node, unless
// the user already chose either way through WEBKIT_DISABLE_DMABUF_RENDERER.
// Runs before the first web view is made, since WebKit reads the choice once.
void choose_webview_renderer();

}  // namespace tolvia
