// The update service: checks the release manifest and downloads, verifies and
// installs a newer release, each on a thread of its own so the window goes on
// painting. Progress reaches the page's channel in order through the main
// loop; once the desktop's installer has the verified package, the program
// ends with status 0.
#include <cstdio>
#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include <fmt/format.h>

#include "platform/detached_thread.hpp"
#include "shell/shell_state.hpp"
#include "update/package_download.hpp"
#include "update/package_launch.hpp"
#include "update/release_check.hpp"

namespace tolvia {
namespace {

// The page-side API hands these to the channel of the call that started them.
constexpr std::string_view PROGRESS_EVENT = "updater-progress";

struct Updater {
    UpdateConfig config;
    TlsTrust trust;
    std::map<long long, ReleaseOffer> offers;  // by the handle the page passes back
    long long next_rid = 1;
    bool installing = false;
    // The installing call is never answered: the program ends instead.
    std::function<void(ServiceResult)> parked_reply;
};

// Progress from the download thread, handed to the page in batches, one per
// turn of the main loop, in the order it came.
class ProgressChannel : public std::enable_shared_from_this<ProgressChannel> {
public:
    ProgressChannel(Shell& shell, long long channel) : shell_(shell), channel_(channel) {}

    void send(nlohmann::json message) {
        bool wake = false;
        {
            std::lock_guard lock(mutex_);
            wake = pending_.empty();
            pending_.push_back(std::move(message));
        }
        if (wake) shell_.mailbox.post([self = shared_from_this()] { self->deliver(); });
    }

private:
    void deliver() {
        std::vector<nlohmann::json> batch;
        {
            std::lock_guard lock(mutex_);
            batch.swap(pending_);
        }
        if (batch.empty() || !shell_.showing_app_page()) return;
        std::string detail = nlohmann::json{{"event", PROGRESS_EVENT},
                                            {"payload", {{"channel", channel_}, {"messages", batch}}}}
                                 .dump();
        std::string script =
            fmt::format("window.__tolviaEmit && window.__tolviaEmit({})", nlohmann::json(detail).dump());
        webkit_web_view_evaluate_javascript(shell_.view, script.c_str(), static_cast<gssize>(script.size()),
                                            BRIDGE_WORLD, nullptr, nullptr, nullptr, nullptr);
    }

    Shell& shell_;
    long long channel_;
    std::mutex mutex_;
    std::vector<nlohmann::json> pending_;
};

nlohmann::json offer_json(long long rid, const ReleaseOffer& offer) {
    auto text_or_null = [](const std::optional<std::string>& s) { return s ? nlohmann::json(*s) : nlohmann::json(); };
    return {{"rid", rid},
            {"currentVersion", std::string(VERSION)},
            {"version", offer.version},
            {"date", text_or_null(offer.date)},
            {"body", text_or_null(offer.notes)},
            {"rawJson", offer.manifest}};
}

void check(Shell& shell, std::shared_ptr<Updater> updater, ServiceCall call) {
    auto reply = std::move(call.reply);
    bool started = start_detached_thread(
        [&shell, updater, reply, endpoint = std::string(updater->config.endpoint), trust = updater->trust] {
            auto result = check_for_release(endpoint, trust, VERSION);
            shell.mailbox.post([updater, reply, result = std::move(result)]() mutable {
                if (!result) return reply(std::unexpected(result.error()));
                if (!*result) return reply(nlohmann::json());
                long long rid = updater->next_rid++;
                auto json = offer_json(rid, **result);
                updater->offers.emplace(rid, std::move(**result));
                reply(std::move(json));
            });
        },
        "update-check");
    if (!started) reply(std::unexpected("cannot start the update check"));
}

template <typename T>
std::optional<T> number_arg(const nlohmann::json& args, const char* key) {
    auto it = args.find(key);
    if (it == args.end() || !it->is_number_integer()) return std::nullopt;
    return it->get<T>();
}

// On the main loop, with the verified package: the desktop's installer gets
// it and the program ends; without one, the package goes and the page hears why.
void install(Shell& shell, Updater& updater, std::function<void(ServiceResult)> reply,
             const VerifiedPackage& package) {
    if (auto opened = open_with_default_application(package.path); !opened) {
        discard_package(package);
        updater.installing = false;
        return reply(std::unexpected(opened.error()));
    }
    updater.parked_reply = std::move(reply);
    std::fflush(stdout);
    gtk_widget_destroy(GTK_WIDGET(shell.window));
}

void download_and_install(Shell& shell, std::shared_ptr<Updater> updater, ServiceCall call) {
    auto rid = number_arg<long long>(call.args, "rid");
    auto channel = number_arg<long long>(call.args, "channel");
    auto found = rid ? updater->offers.find(*rid) : updater->offers.end();
    if (found == updater->offers.end() || !channel)
        return call.reply(std::unexpected("no such release: check for updates first"));
    if (updater->installing) return call.reply(std::unexpected("an update is already being installed"));
    updater->installing = true;
    auto progress = std::make_shared<ProgressChannel>(shell, *channel);
    DownloadProgress events{
        .started =
            [progress](std::optional<std::uint64_t> length) {
                progress->send({{"event", "Started"},
                                {"data", {{"contentLength", length ? nlohmann::json(*length) : nlohmann::json()}}}});
            },
        .progress = [progress](std::size_t chunk) {
            progress->send({{"event", "Progress"}, {"data", {{"chunkLength", chunk}}}});
        },
        .finished = [progress] { progress->send({{"event", "Finished"}}); },
    };
    auto reply = std::move(call.reply);
    bool started = start_detached_thread(
        [&shell, updater, reply, progress, events, offer = found->second] {
            auto package = download_verified_package(offer.package_url, offer.signature, updater->config.pubkey,
                                                     updater->trust, events);
            // Posted after the last progress, so the page has all of it first.
            shell.mailbox.post([&shell, updater, reply, progress, package = std::move(package)]() mutable {
                if (!package) {
                    updater->installing = false;
                    return reply(std::unexpected(package.error()));
                }
                install(shell, *updater, std::move(reply), *package);
            });
        },
        "update-download");
    if (!started) {
        updater->installing = false;
        reply(std::unexpected("cannot start the download"));
    }
}

}  // namespace

PageService updater_service(const UpdateConfig& config) {
    auto updater = std::make_shared<Updater>();
    updater->config = config;
    updater->trust.ca_file = std::string(config.ca_file);
    return {"updater", nullptr, [updater](Shell& shell, ServiceCall call) {
                if (call.command == "check") return check(shell, updater, std::move(call));
                if (call.command == "download_and_install")
                    return download_and_install(shell, updater, std::move(call));
                call.reply(std::unexpected("updater." + call.command + " is not an update call"));
            }};
}

}  // namespace tolvia
