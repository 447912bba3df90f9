// The update service holds the release endpoint and key; checking and
// installing are not available in this build yet, so every call is refused.
#include <memory>

#include "shell/shell_state.hpp"

namespace tolvia {

PageService updater_service(const UpdateConfig& config) {
    auto settings = std::make_shared<UpdateConfig>(config);
    return {"updater", nullptr, [settings](Shell&, ServiceCall call) {
                call.reply(std::unexpected(std::string("the update service is not available in this build")));
            }};
}

}  // namespace tolvia
