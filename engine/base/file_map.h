// Read-only mapping of whole engine data files and zeroed working memory: the
// lowest layer under every engine component that loads a data file (character
// models, code tables, word and phrase dictionaries, hint files).
//
//   MapFileReadOnly, UnmapFile   map a whole file read-only / release the mapping
//   AllocZeroed                  a cleared malloc block
//   AllocZeroPages, ZeroPages    a large cleared block of fresh pages, touched only where written
//   PrefaultForWrite             back a block's pages in one call before writing it through
//   AllocWorkPages, WorkPages    a block for a work area, a large one on huge pages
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

// Blocks of at least this many bytes are placed for huge pages by AllocWorkPages.
constexpr size_t kHugeWorkBytes = size_t(1) << 20;
// The huge page size the placement aims at (x86-64 and arm64 with 4 KiB pages).
constexpr size_t kHugePageBytes = size_t(2) << 20;

// A new block of `size` bytes for a work area about to be written through,
// backed at once (PrefaultForWrite); its bytes are unspecified. A block below
// kHugeWorkBytes comes from malloc, whose freed blocks later allocations reuse
// without faulting again. A larger one is mapped fresh, rounded up to whole
// kHugePageBytes, placed on that boundary and marked for transparent huge
// pages, so the kernel backs it with a few large pages rather than one small
// page per fault (a fault costs as much as writing several kilobytes, far more
// under some hypervisors); the rounding is memory it reserves besides its
// size. Released with FreeWorkPages(block, size); null when out of memory or
// for size 0.
void* AllocWorkPages(size_t size);
void FreeWorkPages(void* block, size_t size);

// Owner of one AllocWorkPages block.
class WorkPages {
public:
    WorkPages() = default;
    explicit WorkPages(size_t size) : block_(AllocWorkPages(size)), size_(block_ != nullptr ? size : 0) {}
    WorkPages(const WorkPages&) = delete;
    WorkPages& operator=(const WorkPages&) = delete;
    WorkPages(WorkPages&& other) noexcept : block_(other.block_), size_(other.size_) {
        other.block_ = nullptr;
        other.size_ = 0;
    }
    WorkPages& operator=(WorkPages&& other) noexcept {
        if (this != &other) {
            FreeWorkPages(block_, size_);
            block_ = other.block_;
            size_ = other.size_;
            other.block_ = nullptr;
            other.size_ = 0;
        }
        return *this;
    }
    ~WorkPages() { FreeWorkPages(block_, size_); }
    void* get() const { return block_; }
    size_t size() const { return size_; }

private:
    void* block_ = nullptr;
    size_t size_ = 0;
};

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
