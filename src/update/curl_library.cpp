#include "update/curl_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

constexpr const char* CURL_LIBRARY = "libcurl.so.4";

const CurlLibrary* load() {
    void* library = load_shared_library(CURL_LIBRARY);
    if (!library) return nullptr;
    static CurlLibrary api;
    bool ok = resolve(library, "curl_global_init", api.global_init) &&
              resolve(library, "curl_easy_init", api.easy_init) &&
              resolve(library, "curl_easy_setopt", api.easy_setopt) &&
              resolve(library, "curl_easy_perform", api.easy_perform) &&
              resolve(library, "curl_easy_getinfo", api.easy_getinfo) &&
              resolve(library, "curl_easy_cleanup", api.easy_cleanup) &&
              resolve(library, "curl_easy_strerror", api.easy_strerror);
    // Set up once, before any transfer, as the library asks.
    if (!ok || api.global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
}

}  // namespace

const CurlLibrary* curl_library() {
    static const CurlLibrary* library = load();
    return library;
}

}  // namespace tolvia
