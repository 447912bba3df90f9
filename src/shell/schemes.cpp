// The two URL schemes: tolvia:// serves the embedded page, asset:// serves
// local files to it.
#include <fmt/format.h>

#include "shell/app_assets.hpp"
#include "shell/file_range_stream.hpp"
#include "shell/local_files.hpp"
#include "shell/shell_state.hpp"

namespace tolvia {
namespace {

// Moves the text to the heap and wraps it in GBytes whose free function deletes it, so the stream
// holds the text without a copy. The local GBytes reference is dropped once the stream has taken
// its own.
GInputStream* stream_of(std::string bytes) {
    auto* owned = new std::string(std::move(bytes));
    GBytes* b = g_bytes_new_with_free_func(
        owned->data(), owned->size(), [](gpointer p) { delete static_cast<std::string*>(p); }, owned);
    GInputStream* s = g_memory_input_stream_new_from_bytes(b);
    g_bytes_unref(b);
    return s;
}

// Consumes the caller's reference to body, which is unrefed after the response is finished, so
// each call needs a fresh stream that the caller does not release. The type is set on the response
// and repeated as a header.
void finish(WebKitURISchemeRequest* request, GInputStream* body, gint64 length, guint status,
            const char* reason, std::string_view type,
            std::initializer_list<std::pair<const char*, std::string>> headers) {
    WebKitURISchemeResponse* response = webkit_uri_scheme_response_new(body, length);
    webkit_uri_scheme_response_set_status(response, status, reason);
    std::string content_type(type);
    webkit_uri_scheme_response_set_content_type(response, content_type.c_str());
    SoupMessageHeaders* h = soup_message_headers_new(SOUP_MESSAGE_HEADERS_RESPONSE);
    // Scripts read no type unless it is among the headers too.
    soup_message_headers_append(h, "Content-Type", content_type.c_str());
    for (auto& [name, value] : headers) soup_message_headers_append(h, name, value.c_str());
    webkit_uri_scheme_response_set_http_headers(response, h);
    webkit_uri_scheme_request_finish_with_response(request, response);
    g_object_unref(response);
    g_object_unref(body);
}

// Every failure is reported as a not-found I/O error whatever its cause; only the message text
// differs.
void fail(WebKitURISchemeRequest* request, const std::string& message) {
    GError* error = g_error_new_literal(G_IO_ERROR, G_IO_ERROR_NOT_FOUND, message.c_str());
    webkit_uri_scheme_request_finish_error(request, error);
    g_error_free(error);
}

// A large reply's bytes, only to the program's own page in its own view: a
// part once, a held reply for as long as the page keeps it.
void serve_reply(Shell& shell, WebKitURISchemeRequest* request, std::string_view path) {
    // The name is whatever follows the prefix: "/.held/ab12" gives "ab12". serve_app calls this
    // only for paths starting with one of the two prefixes.
    const bool held = path.starts_with(HELD_PATH);
    const std::string_view name = path.substr(held ? HELD_PATH.size() : HANDOVER_PATH.size());
    std::optional<HandoverPart> part;
    // A request from another view, or from a page not served from the app origin, is not looked up
    // at all. It fails like an unknown name, and a waiting part is not consumed by it.
    if (webkit_uri_scheme_request_get_web_view(request) == shell.view && shell.showing_app_page())
        part = held ? shell.held.read(name) : shell.handovers.take(name);
    if (!part) return fail(request, "no reply waits here");
    // Pieces go into the stream in order, and their sizes are summed so the announced length
    // matches the bytes served. The stream takes its own references, so the pieces may be freed
    // when part goes out of scope.
    GInputStream* body = g_memory_input_stream_new();
    gint64 size = 0;
    for (auto& piece : part->pieces) {
        size += static_cast<gint64>(g_bytes_get_size(piece.get()));
        g_memory_input_stream_add_bytes(G_MEMORY_INPUT_STREAM(body), piece.get());
    }
    // An empty type means the body is JSON text. no-store keeps a single-use part or a released
    // held reply from being answered out of a cache.
    finish(request, body, size, 200, "OK", part->type.empty() ? "application/json" : part->type,
           {{"Cache-Control", "no-store"}});
}

void serve_app(WebKitURISchemeRequest* request, gpointer data) {
    auto& shell = *static_cast<Shell*>(data);
    const char* path = webkit_uri_scheme_request_get_path(request);
    // Reply paths are checked before the asset lookup, so no embedded file can shadow them.
    if (path && (std::string_view(path).starts_with(HANDOVER_PATH) || std::string_view(path).starts_with(HELD_PATH)))
        return serve_reply(shell, request, path);
    const EmbeddedAsset* asset = resolve_app_asset(path ? path : "", EMBEDDED_ASSETS);
    if (!asset) return fail(request, fmt::format("no page file answers {}", path ? path : ""));
    auto bytes = unpack_asset(*asset);
    if (!bytes) return fail(request, bytes.error());
    auto size = static_cast<gint64>(bytes->size());
    auto type = content_type_for_name(asset->key);
    // Only HTML files carry the configured Content-Security-Policy header; other assets are served
    // without it.
    if (is_html_name(asset->key))
        finish(request, stream_of(std::move(*bytes)), size, 200, "OK", type,
               {{"Content-Security-Policy", shell.config.content_security_policy}});
    else
        finish(request, stream_of(std::move(*bytes)), size, 200, "OK", type, {});
}

// Every answer, errors included, carries the CORS headers for the app origin and exposes the range
// headers, so scripts on the page can read status and ranges.
void serve_local_file(WebKitURISchemeRequest* request, gpointer) {
    const std::string origin(APP_ORIGIN);
    const std::string exposed = "Content-Range, Content-Length, Accept-Ranges";
    auto empty_reply = [&](guint status, const char* reason) {
        finish(request, g_memory_input_stream_new(), 0, status, reason, "text/plain",
               {{"Access-Control-Allow-Origin", origin}, {"Access-Control-Expose-Headers", exposed}});
    };
    auto path = local_path_from_request(webkit_uri_scheme_request_get_path(request));
    // A request path that does not map to a local path is refused with 403. An opened-file refusal
    // gives 404 only when the file is missing, and 403 otherwise.
    if (!path) return empty_reply(403, "Forbidden");
    auto opened = open_served_file(*path);
    if (!opened)
        return opened.error() == ServedFileRefusal::Missing ? empty_reply(404, "Not Found")
                                                            : empty_reply(403, "Forbidden");
    const std::uint64_t size = opened->size;
    SoupMessageHeaders* request_headers = webkit_uri_scheme_request_get_http_headers(request);
    const char* range_header =
        request_headers ? soup_message_headers_get_one(request_headers, "Range") : nullptr;
    // A missing Range header is passed as nullopt; the answer is the whole file, an unsatisfiable
    // range or one byte range.
    RangeRequest range =
        parse_range_header(range_header ? std::optional<std::string_view>(range_header) : std::nullopt, size);
    std::string type(local_content_type(*path));
    if (range.answer == RangeAnswer::Unsatisfiable)
        return finish(request, g_memory_input_stream_new(), 0, 416, "Range Not Satisfiable", type,
                      {{"Access-Control-Allow-Origin", origin},
                       {"Access-Control-Expose-Headers", exposed},
                       {"Accept-Ranges", "bytes"},
                       {"Content-Range", fmt::format("bytes */{}", size)}});
    // Exactly the bytes announced, read as the view asks for them.
    if (range.answer == RangeAnswer::Whole)
        return finish(request, file_range_stream_new(std::move(opened->file), 0, size), static_cast<gint64>(size),
                      200, "OK", type,
                      {{"Access-Control-Allow-Origin", origin},
                       {"Access-Control-Expose-Headers", exposed},
                       {"Accept-Ranges", "bytes"},
                       {"Content-Length", std::to_string(size)}});
    // The range is inclusive: first 100 and last 199 of a 1000-byte file give a length of 100 and
    // "bytes 100-199/1000".
    std::uint64_t length = range.range.last - range.range.first + 1;
    GInputStream* body = file_range_stream_new(std::move(opened->file), range.range.first, length);
    finish(request, body, static_cast<gint64>(length), 206, "Partial Content", type,
           {{"Access-Control-Allow-Origin", origin},
            {"Access-Control-Expose-Headers", exposed},
            {"Accept-Ranges", "bytes"},
            {"Content-Length", std::to_string(length)},
            {"Content-Range", fmt::format("bytes {}-{}/{}", range.range.first, range.range.last, size)}});
}

}  // namespace

// Both schemes are marked secure and CORS-enabled before their handlers are registered. The app
// handler receives the Shell; the local-file handler ignores its data pointer.
void register_schemes(Shell& shell) {
    WebKitSecurityManager* security = webkit_web_context_get_security_manager(shell.context);
    for (std::string scheme : {std::string(APP_SCHEME), std::string(ASSET_SCHEME)}) {
        webkit_security_manager_register_uri_scheme_as_secure(security, scheme.c_str());
        webkit_security_manager_register_uri_scheme_as_cors_enabled(security, scheme.c_str());
    }
    webkit_web_context_register_uri_scheme(shell.context, std::string(APP_SCHEME).c_str(), serve_app, &shell,
                                           nullptr);
    webkit_web_context_register_uri_scheme(shell.context, std::string(ASSET_SCHEME).c_str(), serve_local_file,
                                           &shell, nullptr);
}

}  // namespace tolvia
