// The page's one way into native code: a script-message handler with reply,
// registered in a script world of its own. Only the top frame of the app
// origin gets the script that relays the page's calls into that world, so no
// other origin, no inner frame and no page the view navigated to can reach it.
#include <memory>
#include <optional>

#include <fmt/format.h>

#include "base/json_text.hpp"
#include "shell/page_bytes.hpp"
#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

// A pending page call; answered once, on the main loop.
class PageReply {
public:
    PageReply(WebKitScriptMessageReply* reply, JSCContext* context)
        : reply_(webkit_script_message_reply_ref(reply)), context_(JSC_CONTEXT(g_object_ref(context))) {}
    ~PageReply() {
        if (reply_) webkit_script_message_reply_return_error_message(reply_, "the shell dropped the call");
        if (reply_) webkit_script_message_reply_unref(reply_);
        g_object_unref(context_);
    }
    PageReply(const PageReply&) = delete;
    PageReply& operator=(const PageReply&) = delete;

    // The page gets [ok, JSON text], or [true, description, true] for a
    // reply handed over through the app scheme; the text is handed over
    // without a copy and built with the cheaper byte constructor.
    void send(bool ok, std::string json, bool handed_over = false) {
        if (!reply_) return;
        auto* owned = new std::string(std::move(json));
        GBytes* bytes = g_bytes_new_with_free_func(
            owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
        GPtrArray* items = g_ptr_array_new_with_free_func(g_object_unref);
        g_ptr_array_add(items, jsc_value_new_boolean(context_, ok));
        g_ptr_array_add(items, jsc_value_new_string_from_bytes(context_, bytes));
        g_bytes_unref(bytes);
        if (handed_over) g_ptr_array_add(items, jsc_value_new_boolean(context_, true));
        JSCValue* value = jsc_value_new_array_from_garray(context_, items);
        g_ptr_array_unref(items);
        webkit_script_message_reply_return_value(reply_, value);
        g_object_unref(value);
        webkit_script_message_reply_unref(reply_);
        reply_ = nullptr;
    }

private:
    WebKitScriptMessageReply* reply_;
    JSCContext* context_;
};

using Payload = decltype(Invocation::payload);

void run_command(Shell& shell, std::shared_ptr<PageReply> reply, std::string name, Payload payload, bool hold) {
    // Native commands run one at a time in arrival order on the command
    // thread; their replies go back through the main loop in the same order.
    // The pending call travels with its reply, so it is released on the main
    // loop too, where the page's objects live.
    shell.commands.push([&shell, reply = std::move(reply), name = std::move(name), payload = std::move(payload),
                         hold]() mutable {
        std::optional<CommandReply> answer;
        Invocation invocation{
            .name = name,
            .payload = std::move(payload),
            .app = shell.app,
            .respond =
                [&answer](CommandReply r) {
                    if (!answer) answer = std::move(r);
                },
        };
        bool recognised = true;
        try {
            recognised = shell.handler && shell.handler(std::move(invocation));
        } catch (const std::exception& e) {
            if (!answer) answer = CommandReply{false, json_message_text(fmt::format("Command {} failed: {}", name, e.what()))};
        } catch (...) {
            if (!answer) answer = CommandReply{false, json_message_text(fmt::format("Command {} failed", name))};
        }
        if (!answer)
            answer = CommandReply{false, json_message_text(recognised ? fmt::format("Command {} did not answer", name)
                                                                 : fmt::format("Command {} not found", name))};
        // A large reply is taken apart here, off the main loop, and waits
        // there for the page to fetch it.
        std::optional<HandoverBody> body;
        try {
            if (answer->ok && answer->file)
                body = handover_file(std::move(*answer->file), answer->json);
            else if (answer->ok)
                body = handover_body(answer->json);
        } catch (const std::bad_alloc&) {
            answer = CommandReply{false, json_message_text("the shell ran out of memory for the reply")};
        }
        answer->file.reset();
        // A data URL the page keeps goes into the page as its bytes when the
        // page extension is there; written into its memory file here too.
        const bool keep = hold && body && body->data_url;
        std::shared_ptr<SealedBytes> sealed;
        if (keep && shell.page_extension)
            if (auto made = seal_bytes(*body)) sealed = std::make_shared<SealedBytes>(std::move(*made));
        shell.mailbox.post([&shell, reply = std::move(reply), answer = std::move(*answer), body = std::move(body),
                            keep, sealed]() mutable {
            shell.answers.add([&shell, reply, answer = std::move(answer), body = std::move(body), keep,
                               sealed](AnswerOrder::Sent sent) mutable {
                if (!body) {
                    reply->send(answer.ok, std::move(answer.json));
                    return sent();
                }
                auto hand_over = [&shell, reply, keep](HandoverBody& b) {
                    if (auto description = keep ? shell.held.add(std::move(b)) : shell.handovers.add(std::move(b)))
                        return reply->send(true, std::move(*description), true);
                    reply->send(false, json_message_text("the shell could not hand the reply over"));
                };
                if (!sealed || !shell.showing_app_page()) {
                    hand_over(*body);
                    return sent();
                }
                const std::string type = body->type;
                send_to_page(shell, std::move(*sealed), type,
                             [reply, hand_over, sent, body = std::move(*body)](
                                 std::optional<std::string> description) mutable {
                                 if (description)
                                     reply->send(true, std::move(*description), true);
                                 else
                                     hand_over(body);  // the page did not take them: it reads them from an address
                                 sent();
                             });
            });
        });
    });
}

void run_service(Shell& shell, std::shared_ptr<PageReply> reply, const std::string& service,
                 const std::string& command, nlohmann::json args) {
    auto answer = [reply](ServiceResult result) {
        if (result)
            reply->send(true, result->dump(-1, ' ', false, nlohmann::json::error_handler_t::replace));
        else
            reply->send(false, json_message_text(result.error()));
    };
    if (!page_service_allowed(shell.config.window.label, shell.showing_app_page(), service, command)) {
        answer(std::unexpected(fmt::format("{}.{} not allowed", service, command)));
        return;
    }
    for (auto& s : shell.services)
        if (s.name == service) {
            s.call(shell, ServiceCall{command, std::move(args), answer});
            return;
        }
    answer(std::unexpected(fmt::format("the {} service is not registered", service)));
}

gboolean on_message(WebKitUserContentManager*, JSCValue* value, WebKitScriptMessageReply* raw,
                    gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    auto reply = std::make_shared<PageReply>(raw, jsc_value_get_context(value));
    nlohmann::json message;
    if (jsc_value_is_string(value)) {
        gchar* text = jsc_value_to_string(value);
        message = nlohmann::json::parse(text, nullptr, false);
        g_free(text);
    }
    auto text_of = [&](const char* key) -> std::string {
        auto it = message.is_object() ? message.find(key) : message.end();
        return it != message.end() && it->is_string() ? it->get<std::string>() : std::string();
    };
    auto args_of = [&]() -> nlohmann::json {
        auto it = message.find("args");
        return it != message.end() && it->is_object() ? *it : nlohmann::json::object();
    };
    // A command invoked with raw bytes instead of an object: they come as
    // base64 text, and the command learns that its payload was bytes.
    auto payload_of = [&]() -> Payload {
        auto it = message.is_object() ? message.find("bytes") : message.end();
        if (it == message.end() || !it->is_string()) return args_of();
        const std::string& text = it->get_ref<const std::string&>();
        gsize size = 0;
        guchar* decoded = g_base64_decode(text.c_str(), &size);
        std::vector<std::uint8_t> bytes(decoded, decoded + size);
        g_free(decoded);
        return bytes;
    };
    std::string kind = text_of("kind");
    if (kind == "invoke") {
        // The page may ask to keep a large data URL reply at an address of its own.
        auto hold = message.find("hold");
        if (!shell.showing_app_page())
            reply->send(false, json_message_text("commands are only available to the program's own page"));
        else
            run_command(shell, reply, text_of("command"), payload_of(), hold != message.end() && *hold == true);
    } else if (kind == "release") {
        shell.held.release(text_of("url"));
        reply->send(true, "null");
    } else if (kind == "service") {
        run_service(shell, reply, text_of("service"), text_of("command"), args_of());
    } else {
        reply->send(false, json_message_text("malformed call"));
    }
    return TRUE;
}

WebKitUserScript* top_frame_script(std::string_view source, const char* world) {
    std::string text(source);
    std::string pattern = fmt::format("{}/*", APP_ORIGIN);
    const gchar* allow[] = {pattern.c_str(), nullptr};
    if (world)
        return webkit_user_script_new_for_world(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                                WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, world, allow,
                                                nullptr);
    return webkit_user_script_new(text.c_str(), WEBKIT_USER_CONTENT_INJECT_TOP_FRAME,
                                  WEBKIT_USER_SCRIPT_INJECT_AT_DOCUMENT_START, allow, nullptr);
}

void on_load_changed(WebKitWebView*, WebKitLoadEvent event, gpointer data) {
    // A new document starts with no listeners and cannot fetch the replies
    // of the one before.
    if (event != WEBKIT_LOAD_COMMITTED) return;
    static_cast<Shell*>(data)->subscriptions.clear();
    static_cast<Shell*>(data)->handovers.clear();
    static_cast<Shell*>(data)->held.clear();
}

}  // namespace

void install_bridge(Shell& shell, WebKitUserContentManager* content) {
    g_signal_connect(content, fmt::format("script-message-with-reply-received::{}", BRIDGE_HANDLER).c_str(),
                     G_CALLBACK(on_message), &shell);
    webkit_user_content_manager_register_script_message_handler_with_reply(content, BRIDGE_HANDLER,
                                                                           BRIDGE_WORLD);
    for (auto* script :
         {top_frame_script(BRIDGE_SCRIPT, BRIDGE_WORLD), top_frame_script(PAGE_API_SCRIPT, nullptr)}) {
        webkit_user_content_manager_add_script(content, script);
        webkit_user_script_unref(script);
    }
}

void emit_page_event(Shell& shell, const std::string& event, const nlohmann::json& payload) {
    if (!shell.subscriptions.contains(event) || !shell.showing_app_page()) return;
    std::string detail = nlohmann::json{{"event", event}, {"payload", payload}}.dump(
        -1, ' ', false, nlohmann::json::error_handler_t::replace);
    std::string script =
        fmt::format("window.__tolviaEmit && window.__tolviaEmit({})", nlohmann::json(detail).dump());
    webkit_web_view_evaluate_javascript(shell.view, script.c_str(), static_cast<gssize>(script.size()),
                                        BRIDGE_WORLD, nullptr, nullptr, nullptr, nullptr);
}

void connect_load_tracking(Shell& shell) {
    g_signal_connect(shell.view, "load-changed", G_CALLBACK(on_load_changed), &shell);
}

}  // namespace tolvia
