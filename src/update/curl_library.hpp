#pragma once
#include <curl/curl.h>

namespace tolvia {

// The functions of libcurl that the program uses, each under its own name.
#define TOLVIA_CURL_FUNCTIONS(F) \
    F(curl_global_init) \
    F(curl_easy_init) \
    F(curl_easy_setopt) \
    F(curl_easy_perform) \
    F(curl_easy_getinfo) \
    F(curl_easy_cleanup) \
    F(curl_easy_strerror)

// Loaded on first use: the program starts without it (and the TLS and
// directory libraries it brings along), and the first update check loads it.
struct CurlLibrary {
#define TOLVIA_FUNCTION_POINTER(name) decltype(&::name) name;
    TOLVIA_CURL_FUNCTIONS(TOLVIA_FUNCTION_POINTER)
#undef TOLVIA_FUNCTION_POINTER
};

// The library, loaded and set up by the first call (later calls wait for it
// and share it); null when it or one of its functions is missing.
const CurlLibrary* curl_library();

}  // namespace tolvia
