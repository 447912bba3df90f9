/*
 * Loads libheif and libde265 by name and fills one static HeifLibrary with their functions, using
 * the same name lists the header declares.
 */
#include "platform/heif_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

constexpr const char* HEIF_LIBRARY = "libheif.so.1";
constexpr const char* DE265_LIBRARY = "libde265.so.0";

const HeifLibrary* load() {
    void* heif = load_shared_library(HEIF_LIBRARY);
    void* de265 = load_shared_library(DE265_LIBRARY);
    if (!heif || !de265) return nullptr;
    static HeifLibrary api;
    bool ok = true;
// Once a function is missing, ok stays false and && skips resolving the rest.
#define TOLVIA_FROM_HEIF(name) ok = ok && resolve(heif, #name, api.name);
#define TOLVIA_FROM_DE265(name) ok = ok && resolve(de265, #name, api.name);
    TOLVIA_HEIF_FUNCTIONS(TOLVIA_FROM_HEIF)
    TOLVIA_DE265_FUNCTIONS(TOLVIA_FROM_DE265)
#undef TOLVIA_FROM_HEIF
#undef TOLVIA_FROM_DE265
    return ok ? &api : nullptr;
}

}  // namespace

const HeifLibrary* heif_library() {
    // Static local initialisation runs load once, even with threads racing; a null result stays
    // null for every later call.
    static const HeifLibrary* library = load();
    return library;
}

}  // namespace tolvia
