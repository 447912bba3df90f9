#include <gtest/gtest.h>

#include "shell/shell_config.hpp"
#include "update/https_get.hpp"
#include "update/minisign_signature.hpp"

using namespace tolvia;

// The program's own release setup: an https endpoint, a key in minisign's
// format, and the system's certificate store.
TEST(ReleaseSetup, TheBuiltInEndpointAndKeyAreUsable) {
    EXPECT_TRUE(is_https_url(UPDATE_CONFIG.endpoint));
    auto key = parse_minisign_key(UPDATE_CONFIG.pubkey);
    EXPECT_TRUE(key) << key.error();
    EXPECT_EQ(UPDATE_CONFIG.ca_file, "");
}
