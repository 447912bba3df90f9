/*
 * Loads libcurl at run time, resolves each listed function into one shared table and sets up the
 * library once, giving null on any failure.
 */
#include "update/curl_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

constexpr const char* CURL_LIBRARY = "libcurl.so.4";

const CurlLibrary* load() {
    void* library = load_shared_library(CURL_LIBRARY);
    if (!library) return nullptr;
    static CurlLibrary api;
    bool ok = true;
#define TOLVIA_RESOLVE(name) ok = ok && resolve(library, #name, api.name);
    TOLVIA_CURL_FUNCTIONS(TOLVIA_RESOLVE)
#undef TOLVIA_RESOLVE
    // Set up once, before any transfer, as the library asks.
    if (!ok || api.curl_global_init(CURL_GLOBAL_DEFAULT) != CURLE_OK) return nullptr;
    return &api;
}

}  // namespace

const CurlLibrary* curl_library() {
    // A function-local static is initialised once even across threads, so a failed load stays null
    // for the rest of the run.
    static const CurlLibrary* library = load();
    return library;
}

}  // namespace tolvia
