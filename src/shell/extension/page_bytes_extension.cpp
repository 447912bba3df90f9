// Loaded by the webview's web process. The shell sends a large reply's bytes
// here as a sealed memory file; they are read straight into a typed array of
// the app page and handed to its page-side API as a "tolvia:bytes" event. The
// app scheme would carry them in thousands of 8 KiB reads, each a message
// between the processes, which for a 24 MP preview costs more than its decode.
#include <cerrno>
#include <cstdint>
#include <string>

#include <gio/gunixfdlist.h>
#include <unistd.h>
#include <webkit2/webkit-web-extension.h>

#include "base/app_origin.hpp"
#include "shell/page_bytes_message.hpp"

namespace {

using tolvia::PAGE_BYTES_MESSAGE;
// Hands the bytes to the page-side API, which keeps them for the reply that names the token.
constexpr const char* HAND_OVER =
    "((token, bytes) => document.dispatchEvent(new CustomEvent('tolvia:bytes', { detail: { token, bytes } })))";

// Fills the whole span from the file; false when the file is shorter or cannot be read.
bool read_all(int fd, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        ssize_t got = pread(fd, out + done, size - done, static_cast<off_t>(done));
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// The text of a pending JavaScript exception, cleared; empty when there is none.
std::string take_exception(JSCContext* js) {
    JSCException* exception = jsc_context_get_exception(js);
    if (!exception) return {};
    std::string text = jsc_exception_get_message(exception) ? jsc_exception_get_message(exception) : "exception";
    jsc_context_clear_exception(js);
    return text;
}

// Delivers the bytes into the page; the error text, or empty on success.
std::string deliver(WebKitWebPage* page, WebKitUserMessage* message) {
    GVariant* params = webkit_user_message_get_parameters(message);
    if (!params || !g_variant_is_of_type(params, G_VARIANT_TYPE("(st)"))) return "a malformed message";
    const char* token = nullptr;
    guint64 size = 0;
    g_variant_get(params, "(&st)", &token, &size);
    GUnixFDList* fds = webkit_user_message_get_fd_list(message);
    if (!fds || g_unix_fd_list_get_length(fds) != 1) return "no memory file";
    const char* uri = webkit_web_page_get_uri(page);
    // Only the app's own page gets bytes.
    const std::string app_page = std::string(tolvia::APP_ORIGIN) + "/";
    if (!uri || !g_str_has_prefix(uri, app_page.c_str())) return "not the app page";
    int fd = g_unix_fd_list_get(fds, 0, nullptr);  // a copy of our own
    if (fd < 0) return "no memory file";

    G_GNUC_BEGIN_IGNORE_DEPRECATIONS
    WebKitFrame* frame = webkit_web_page_get_main_frame(page);
    G_GNUC_END_IGNORE_DEPRECATIONS
    JSCContext* js = webkit_frame_get_js_context(frame);
    std::string error;
    JSCValue* bytes = jsc_value_new_typed_array(js, JSC_TYPED_ARRAY_UINT8, static_cast<gsize>(size));
    error = take_exception(js);
    gsize length = 0;
    auto* data = bytes && error.empty() ? static_cast<std::uint8_t*>(jsc_value_typed_array_get_data(bytes, &length))
                                        : nullptr;
    if (error.empty() && (!data || length != size)) error = "no room for the bytes";
    if (error.empty() && !read_all(fd, data, length)) error = "the memory file is short";
    close(fd);
    if (error.empty()) {
        JSCValue* hand_over = jsc_context_evaluate(js, HAND_OVER, -1);
        JSCValue* result =
            jsc_value_function_call(hand_over, G_TYPE_STRING, token, JSC_TYPE_VALUE, bytes, G_TYPE_NONE);
        error = take_exception(js);
        if (result) g_object_unref(result);
        if (hand_over) g_object_unref(hand_over);
    }
    if (bytes) g_object_unref(bytes);
    g_object_unref(js);
    return error;
}

gboolean on_user_message(WebKitWebPage* page, WebKitUserMessage* message, gpointer) {
    if (g_strcmp0(webkit_user_message_get_name(message), PAGE_BYTES_MESSAGE) != 0) return FALSE;
    std::string error = deliver(page, message);
    webkit_user_message_send_reply(message, webkit_user_message_new(PAGE_BYTES_MESSAGE, g_variant_new("(s)", error.c_str())));
    return TRUE;
}

void on_page_created(WebKitWebExtension*, WebKitWebPage* page, gpointer) {
    g_signal_connect(page, "user-message-received", G_CALLBACK(on_user_message), nullptr);
}

}  // namespace

extern "C" G_MODULE_EXPORT void webkit_web_extension_initialize(WebKitWebExtension* extension) {
    g_signal_connect(extension, "page-created", G_CALLBACK(on_page_created), nullptr);
}
