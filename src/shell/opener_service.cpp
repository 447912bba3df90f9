// The opener service: outside addresses go to the desktop's default program.
#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

void opener_call(Shell&, ServiceCall call) {
    auto it = call.args.find("url");
    if (it == call.args.end() || !it->is_string()) return call.reply(std::unexpected("url must be a text"));
    std::string url = it->get<std::string>();
    // A url the check rejects gets an error and is never launched.
    if (!opener_url_allowed(url))
        return call.reply(std::unexpected("only mailto:, tel:, http: and https: addresses may be opened"));
    // The reply goes to the heap because the callback is a captureless lambda passed as a plain C
    // callback; the callback calls it once and frees it.
    auto* reply = new std::function<void(ServiceResult)>(std::move(call.reply));
    g_app_info_launch_default_for_uri_async(
        url.c_str(), nullptr, nullptr,
        [](GObject*, GAsyncResult* result, gpointer data) {
            auto* pending = static_cast<std::function<void(ServiceResult)>*>(data);
            GError* error = nullptr;
            if (g_app_info_launch_default_for_uri_finish(result, &error)) {
                (*pending)(nlohmann::json());
            } else {
                (*pending)(std::unexpected(std::string("cannot open the address: ") + error->message));
                g_error_free(error);
            }
            delete pending;
        },
        reply);
}

}  // namespace

PageService opener_service() {
    return {"opener", nullptr, opener_call};
}

}  // namespace tolvia
