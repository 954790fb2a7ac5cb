// MallocPtr: the one owner of a block from malloc, calloc or realloc. The
// engine's records (images, trees, tables) are plain blocks freed with free;
// a call holds each such block in a MallocPtr until it hands it over
// (release) or returns, so every early return frees what the call allocated.
// Image records are held by DibImage instead (dib_image.h).
#pragma once

#include <cstdlib>
#include <memory>

namespace lexiscope::base {

// Frees a block with free (null is allowed).
struct FreeDeleter {
    void operator()(void* block) const { std::free(block); }
};

// A block of T (or T[] for an array) owned until released; void for untyped blocks.
template <class T>
using MallocPtr = std::unique_ptr<T, FreeDeleter>;

}  // namespace lexiscope::base
