// The release endpoint and key, from the build's settings (the CMake cache
// variables TOLVIA_UPDATE_ENDPOINT and TOLVIA_UPDATE_PUBKEY). A program built
// for tests links its own copy of this file with its own values in place of
// the one the shell library links.
#include "shell/shell_config.hpp"

#if !defined(TOLVIA_UPDATE_ENDPOINT) || !defined(TOLVIA_UPDATE_PUBKEY)
#error "the release endpoint and key are set by the build"
#endif
#ifndef TOLVIA_UPDATE_CA_FILE
#define TOLVIA_UPDATE_CA_FILE ""
#endif

namespace tolvia {

// Constant-initialised, so the policy built from it at start-up sees it.
constinit const UpdateConfig UPDATE_CONFIG{
    .endpoint = TOLVIA_UPDATE_ENDPOINT,
    .pubkey = TOLVIA_UPDATE_PUBKEY,
    .install_mode = "passive",
    .release_origins = {"https://github.com", "https://objects.githubusercontent.com",
                        "https://release-assets.githubusercontent.com"},
    .ca_file = TOLVIA_UPDATE_CA_FILE,
};

}  // namespace tolvia
