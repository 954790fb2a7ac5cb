// Read-only mapping of whole engine data files and zeroed working memory: the
// lowest layer under every engine component that loads a data file (character
// models, code tables, word and phrase dictionaries, hint files).
//
//   MapFileReadOnly, UnmapFile   map a whole file read-only / release the mapping
//   AllocZeroed                  a cleared malloc block
//   AllocZeroPages, ZeroPages    a large cleared block of fresh pages, touched only where written
//   PrefaultForWrite             back a block's pages in one call before writing it through
//   OpenRegularFile              open a path for reading only when it is a regular file
//   FileTypeName                 what a non-regular path is, in words
#pragma once

#include <sys/types.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>

namespace lexiscope::base {

// Largest file MapFileReadOnly accepts: its size must fit the i32 size slot.
constexpr int64_t kMaxMappedFileSize = INT32_MAX;

// Maps the file at `path` whole, read-only and shared, and returns its base.
// `mappingName` and `handleSlot` are accepted for the callers' sake and never
// used (the slot is never written). On success `*size` receives the file size.
// Returns null, leaving `*size` untouched, when the file cannot be opened or
// stat'ed, is empty, is larger than kMaxMappedFileSize, or cannot be mapped.
// The caller owns the mapping and releases it with UnmapFile(base, _, size).
const void* MapFileReadOnly(const char* path, const char* mappingName, void** handleSlot,
                            int32_t* size);

// Unmaps `size` bytes at `base`; returns 0, or -1 when the system refuses.
// A null base does nothing and returns 0. `handle` is ignored.
int UnmapFile(const void* base, void* handle, int32_t size);

// A new block of `size` bytes, all 0, released by the caller with free().
// `count` is ignored. Returns null when out of memory or when size is negative.
void* AllocZeroed(int count, int32_t size);

// A new block of `size` bytes, all 0, mapped fresh from the system: only the
// pages written are ever touched, whatever the allocator holds (calloc may
// clear a recycled block whole, touching every page of a pool that a few
// entries use). Released with FreeZeroPages(block, size); null when out of
// memory or for size 0.
void* AllocZeroPages(size_t size);
void FreeZeroPages(void* block, size_t size);

// Backs the whole pages within [block, block + size) now, as writable pages,
// in one call rather than one fault at a time as they are first written; the
// bytes are left as they are. For blocks about to be written through. False
// when the system refused (kernels before 5.14): the pages then fault as
// before.
bool PrefaultForWrite(void* block, size_t size);

// Owner of one AllocZeroPages block.
class ZeroPages {
public:
    ZeroPages() = default;
    explicit ZeroPages(size_t size) : block_(AllocZeroPages(size)), size_(block_ != nullptr ? size : 0) {}
    ZeroPages(const ZeroPages&) = delete;
    ZeroPages& operator=(const ZeroPages&) = delete;
    ~ZeroPages() { FreeZeroPages(block_, size_); }
    void* get() const { return block_; }
    // Releases the block held and maps a new one; false when out of memory.
    bool Reset(size_t size) {
        FreeZeroPages(block_, size_);
        block_ = AllocZeroPages(size);
        size_ = block_ != nullptr ? size : 0;
        return block_ != nullptr;
    }

private:
    void* block_ = nullptr;
    size_t size_ = 0;
};

// Opens `path` read-only ("rb") when it names a regular file; null otherwise.
// The path is opened without blocking and checked with fstat before any read,
// so a FIFO, directory or device is refused at once instead of waited on.
// The caller owns the stream and closes it with fclose.
FILE* OpenRegularFile(const char* path);

// The same as a descriptor (close-on-exec); -1 when the path is missing or not
// a regular file. The caller closes it.
int OpenRegularFileDescriptor(const char* path);

// "a directory", "a FIFO", "a character device", "a block device", "a socket"
// or "not a regular file" for a stat mode that is not a regular file; "" for one.
const char* FileTypeName(mode_t mode);

}  // namespace lexiscope::base
