#pragma once
// The running shell as its GTK and WebKit parts share it.
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <vector>

#include <gtk/gtk.h>
#include <webkit2/webkit2.h>

#include "base/app_handle.hpp"
#include "shell/answer_order.hpp"
#include "shell/command_queue.hpp"
#include "shell/reply_handover.hpp"
#include "shell/save_path_gate.hpp"
#include "shell/shell.hpp"

namespace tolvia {

// The script world that holds the bridge to native code.
inline constexpr const char* BRIDGE_WORLD = "tolvia";
inline constexpr const char* BRIDGE_HANDLER = "tolvia";

struct Shell {
    ShellConfig config;
    std::vector<std::string> args;  // without the program path
    bool automation = false;
    std::vector<PageService> services;
    std::function<bool(Invocation)> handler;
    AppHandle app;

    GtkWindow* window = nullptr;
    WebKitWebView* view = nullptr;
    WebKitWebContext* context = nullptr;

    CommandQueue commands;
    MainLoopMailbox mailbox{[this] { wake_main_loop(); }};
    SavePathGate save_paths;
    std::set<std::string> subscriptions;  // shell events the page listens to
    HandoverStore handovers;              // large replies waiting for the page
    HeldReplies held;                     // large replies the page keeps
    bool page_extension = false;          // the web process loads the page extension
    AnswerOrder answers;                  // command answers, sent in the order the commands ran
    GdkEvent* last_press = nullptr;       // the view's last button press, for window moves
    int last_width = 0, last_height = 0;
    struct Drag {
        const void* context = nullptr;        // the drag under way, only compared
        std::optional<nlohmann::json> paths;  // its data, once the view asked for it
        bool dropping = false;                // dropped before its data came
    } drag;

    void wake_main_loop();
    bool showing_app_page() const;
};

// Sends a shell event to the page when it listens to it.
void emit_page_event(Shell& shell, const std::string& event, const nlohmann::json& payload);

// Calls then() once done() holds or after about a second, polling on the main loop.
void when_settled(std::function<bool()> done, std::function<void()> then);

// Installs the page-side scripts and the message handler in the content manager.
void install_bridge(Shell& shell, WebKitUserContentManager* content);

void connect_load_tracking(Shell& shell);

void register_schemes(Shell& shell);

PageService window_service();
PageService event_service();

// The page-side scripts, built into the program.
extern const std::string_view PAGE_API_SCRIPT;
extern const std::string_view BRIDGE_SCRIPT;
extern const std::string_view WINDOW_ICON_PNG;

}  // namespace tolvia
