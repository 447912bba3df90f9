#pragma once

namespace tolvia {

// A library the program starts without and loads on first use, by its
// soname, found by the dynamic loader: the start-up does not pay for linking
// it and all it brings along. Local: its symbols stay out of the program's
// own namespace. Null when it is missing. It stays loaded until the process
// ends.
void* load_shared_library(const char* soname);

// The library's function of that name (or one of a library it brought
// along) into f; false when there is none.
bool resolve_function(void* library, const char* name, void*& f);

template <typename F>
bool resolve(void* library, const char* name, F& f) {
    void* found = nullptr;
    if (!resolve_function(library, name, found)) return false;
    f = reinterpret_cast<F>(found);
    return true;
}

}  // namespace tolvia
