// Entries of a shared library opened with dlopen at first use: libraries that
// only some commands need are not loaded by every command at start-up.
#pragma once

#include <dlfcn.h>

namespace lexiscope::platform {

// Looks `name` up in `handle` (null when the library did not open) and stores
// it in *out as the entry's own function type; false when it is missing.
template <typename F>
bool LoadSymbol(void* handle, const char* name, F* out) {
    void* symbol = handle != nullptr ? dlsym(handle, name) : nullptr;
    *out = reinterpret_cast<F>(symbol);
    return symbol != nullptr;
}

}  // namespace lexiscope::platform
