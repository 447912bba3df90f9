#pragma once
#include <curl/curl.h>

namespace tolvia {

// The transfer library's functions, from its library loaded on first use: the
// program starts without it (and the TLS and directory libraries it brings
// along), and the first update check loads it.
struct CurlLibrary {
    decltype(&::curl_global_init) global_init;
    decltype(&::curl_easy_init) easy_init;
    decltype(&::curl_easy_setopt) easy_setopt;
    decltype(&::curl_easy_perform) easy_perform;
    decltype(&::curl_easy_getinfo) easy_getinfo;
    decltype(&::curl_easy_cleanup) easy_cleanup;
    decltype(&::curl_easy_strerror) easy_strerror;
};

// The library, loaded and set up by the first call (later calls wait for it
// and share it); null when it or one of its functions is missing.
const CurlLibrary* curl_library();

}  // namespace tolvia
