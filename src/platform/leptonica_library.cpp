/*
 * Fills one static table with Leptonica's listed functions, looked up by name in the shared
 * library on the first call, and hands it out only when every one resolved.
 */
#include "platform/leptonica_library.hpp"

#include "platform/shared_library.hpp"

namespace tolvia {
namespace {

constexpr const char* LEPTONICA_LIBRARY = "liblept.so.5";

const LeptonicaLibrary* load() {
    void* library = load_shared_library(LEPTONICA_LIBRARY);
    if (!library) return nullptr;
    static LeptonicaLibrary api;
    bool ok = true;
// Once one lookup fails, the rest are skipped.
#define TOLVIA_RESOLVE(name) ok = ok && resolve(library, #name, api.name);
    TOLVIA_LEPTONICA_FUNCTIONS(TOLVIA_RESOLVE)
#undef TOLVIA_RESOLVE
    return ok ? &api : nullptr;
}

}  // namespace

const LeptonicaLibrary* leptonica_library() {
    static const LeptonicaLibrary* library = load();
    return library;
}

}  // namespace tolvia
