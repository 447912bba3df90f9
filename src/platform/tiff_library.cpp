/*
 * Binds the libtiff functions listed in TOLVIA_TIFF_FUNCTIONS once and shares the table.
 */
#include "platform/tiff_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

constexpr const char* TIFF_LIBRARY = "libtiff.so.6";

const TiffLibrary* load() {
    void* library = load_shared_library(TIFF_LIBRARY);
    if (!library) return nullptr;
    static TiffLibrary api;
    bool ok = true;
// The && stops resolving after the first missing name. Any miss makes the whole table unusable.
#define TOLVIA_RESOLVE(name) ok = ok && resolve(library, #name, api.name);
    TOLVIA_TIFF_FUNCTIONS(TOLVIA_RESOLVE)
#undef TOLVIA_RESOLVE
    return ok ? &api : nullptr;
}

}  // namespace

const TiffLibrary* tiff_library() {
    // A function-local static runs load once and is thread-safe, so a failure is remembered and
    // never retried.
    static const TiffLibrary* library = load();
    return library;
}

}  // namespace tolvia
