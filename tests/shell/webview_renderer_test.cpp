/*
 * Checks that lacks_render_node is true for a missing folder, an empty one, or one holding only
 * card0, and false once renderD128 exists.
 */
#include <gtest/gtest.h>

#include "shell/webview_renderer.hpp"
#include "support/fixtures.hpp"

using namespace tolvia;

TEST(WebviewRenderer, OnlyARenderNodeKeepsTheDefaultRenderer) {
    test::TempDir dir;
    auto dri = dir.at("dri");
    EXPECT_TRUE(lacks_render_node(dri)) << "missing folder";
    dir.mkdir("dri");
    EXPECT_TRUE(lacks_render_node(dri)) << "empty folder";
    dir.write("dri/card0");
    EXPECT_TRUE(lacks_render_node(dri)) << "a display card without a render node";
    dir.write("dri/renderD128");
    EXPECT_FALSE(lacks_render_node(dri));
}
