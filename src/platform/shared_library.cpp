/*
 * Thin wrappers over dlopen and dlsym. RTLD_NOW makes a library with unresolvable symbols fail at
 * load rather than at a later call.
 */
#include "platform/shared_library.hpp"

#include <dlfcn.h>

namespace tolvia {

void* load_shared_library(const char* soname) {
    return dlopen(soname, RTLD_NOW | RTLD_LOCAL);
}

bool resolve_function(void* library, const char* name, void*& f) {
    f = library ? dlsym(library, name) : nullptr;
    return f != nullptr;
}

}  // namespace tolvia
