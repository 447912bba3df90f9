/*
 * Performs one HTTPS GET through the libcurl loaded at run time, streaming the body into the
 * caller's BodySink. The write callback checks the status before the first byte reaches the sink,
 * calls the sink's start with the announced length, then passes on each chunk. Any sink or status
 * failure aborts the transfer, and its own message wins over libcurl's. Redirects are followed
 * only to https addresses, and libcurl's error codes become sentences the page can show.
 */
#include "update/https_get.hpp"

#include <fmt/format.h>

#include "base/ascii_case.hpp"
#include "update/curl_library.hpp"

namespace tolvia {
namespace {

struct Transfer {
    const CurlLibrary& api;
    CURL* curl;
    BodySink* sink;
    bool started = false;
    long status = 0;
    std::optional<std::string> stopped;  // why the sink or the status ended the transfer
};

std::expected<void, std::string> start_body(Transfer& t) {
    t.started = true;
    // libcurl reports -1 when the length is unknown, which the sink receives as nullopt.
    curl_off_t length = -1;
    t.api.curl_easy_getinfo(t.curl, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &length);
    return t.sink->start(length >= 0 ? std::optional<std::uint64_t>(static_cast<std::uint64_t>(length))
                                     : std::nullopt);
}

// 200 and 204 pass; 304 and 404 do not.
bool success(long status) {
    return status >= 200 && status < 300;
}

// libcurl always passes 1 as the element size, so the third argument is the chunk's byte count;
// returning anything other than that count aborts the transfer.
std::size_t on_body(char* data, std::size_t, std::size_t size, void* user) {
    auto& t = *static_cast<Transfer*>(user);
    // The first chunk triggers the status check and the sink's start, so the body of an error page
    // never reaches the sink.
    if (!t.started) {
        t.api.curl_easy_getinfo(t.curl, CURLINFO_RESPONSE_CODE, &t.status);
        if (!success(t.status)) {
            t.stopped = fmt::format("the server answered with status {}", t.status);
            return CURL_WRITEFUNC_ERROR;
        }
        if (auto ok = start_body(t); !ok) {
            t.stopped = ok.error();
            return CURL_WRITEFUNC_ERROR;
        }
    }
    if (auto ok = t.sink->chunk({reinterpret_cast<const std::uint8_t*>(data), size}); !ok) {
        t.stopped = ok.error();
        return CURL_WRITEFUNC_ERROR;
    }
    return size;
}

std::string failure_text(const CurlLibrary& api, CURLcode code, const char* detail) {
    // The error buffer's specific text is preferred; libcurl's generic text fills in when the
    // buffer is empty.
    std::string why = detail && *detail ? detail : api.curl_easy_strerror(code);
    switch (code) {
        case CURLE_COULDNT_RESOLVE_HOST:
        case CURLE_COULDNT_CONNECT:
        case CURLE_OPERATION_TIMEDOUT:
            return "cannot reach the update server: " + why;
        case CURLE_PEER_FAILED_VERIFICATION:
        case CURLE_SSL_CONNECT_ERROR:
        case CURLE_SSL_CACERT_BADFILE:
            return "the update server's certificate is not trusted: " + why;
        case CURLE_UNSUPPORTED_PROTOCOL:
            return "the update server sent the request to an address that is not https";
        case CURLE_PARTIAL_FILE:
            return "the download ended before all of it arrived";
        case CURLE_TOO_MANY_REDIRECTS:
            return "the update server redirects without end";
        default:
            return "the download failed: " + why;
    }
}

}  // namespace

bool is_https_url(std::string_view url) {
    constexpr std::string_view scheme = "https://";
    return ascii_iequals(url.substr(0, scheme.size()), scheme);
}

std::expected<long, std::string> https_get(const std::string& url, const TlsTrust& trust, BodySink& sink) {
    // Checked before libcurl is loaded, so a non-https address never loads it.
    if (!is_https_url(url)) return std::unexpected("only https addresses are used for updates: " + url);
    const CurlLibrary* api = curl_library();
    CURL* curl = api ? api->curl_easy_init() : nullptr;
    if (!curl) return std::unexpected("the download could not be set up");
    Transfer t{.api = *api,
               .curl = curl, .sink = &sink, .started = false, .status = 0, .stopped = std::nullopt};
    char detail[CURL_ERROR_SIZE] = {};
    api->curl_easy_setopt(curl, CURLOPT_URL, url.c_str());
    // Both the first request and any redirect are limited to https; a redirect to http fails as
    // CURLE_UNSUPPORTED_PROTOCOL.
    api->curl_easy_setopt(curl, CURLOPT_PROTOCOLS_STR, "https");
    api->curl_easy_setopt(curl, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    api->curl_easy_setopt(curl, CURLOPT_FOLLOWLOCATION, 1L);
    api->curl_easy_setopt(curl, CURLOPT_MAXREDIRS, 10L);
    api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYPEER, 1L);
    api->curl_easy_setopt(curl, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!trust.ca_file.empty()) api->curl_easy_setopt(curl, CURLOPT_CAINFO, trust.ca_file.c_str());
    // Keeps libcurl from using signals for its timeouts, which it needs when it runs off the main
    // thread.
    api->curl_easy_setopt(curl, CURLOPT_NOSIGNAL, 1L);
    api->curl_easy_setopt(curl, CURLOPT_CONNECTTIMEOUT, 30L);
    // A server that stops sending for half a minute ends the transfer.
    api->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_LIMIT, 1L);
    api->curl_easy_setopt(curl, CURLOPT_LOW_SPEED_TIME, 30L);
    api->curl_easy_setopt(curl, CURLOPT_USERAGENT, "tolvia-updater");
    api->curl_easy_setopt(curl, CURLOPT_ERRORBUFFER, detail);
    api->curl_easy_setopt(curl, CURLOPT_WRITEFUNCTION, on_body);
    api->curl_easy_setopt(curl, CURLOPT_WRITEDATA, &t);
    CURLcode code = api->curl_easy_perform(curl);
    // On failure the status stays at whatever the write callback read, possibly zero.
    if (code == CURLE_OK) api->curl_easy_getinfo(curl, CURLINFO_RESPONSE_CODE, &t.status);
    // A successful empty body is started too, so every sink sees its start.
    std::expected<void, std::string> empty_start;
    if (code == CURLE_OK && success(t.status) && !t.started) empty_start = start_body(t);
    api->curl_easy_cleanup(curl);
    // The sink's or the status's reason is checked first, because its abort also makes libcurl
    // report a plain write error.
    if (t.stopped) return std::unexpected(*t.stopped);
    if (code != CURLE_OK) return std::unexpected(failure_text(*api, code, detail));
    if (!success(t.status)) return std::unexpected(fmt::format("the server answered with status {}", t.status));
    if (!empty_start) return std::unexpected(empty_start.error());
    // Returns the final success status, such as 200.
    return t.status;
}

}  // namespace tolvia
