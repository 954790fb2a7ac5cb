// Read-only mapping of engine data files (open, fstat, mmap, close) and
// zeroed allocation. The descriptor is closed at once; the mapping outlives it.
#include "engine/base/file_map.h"

#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>

namespace lexiscope::base {

namespace {
// Closes a descriptor when the mapping call returns, whatever the path.
struct FdCloser {
    int fd;
    ~FdCloser() {
        if (fd >= 0) ::close(fd);
    }
};
}  // namespace

const void* MapFileReadOnly(const char* path, const char* /*mappingName*/, void** /*handleSlot*/,
                            int32_t* size) {
    if (!path) return nullptr;
    FdCloser file{OpenRegularFileDescriptor(path)};
    if (file.fd < 0) return nullptr;
    struct stat status {};
    if (::fstat(file.fd, &status) != 0) return nullptr;
    const int64_t bytes = static_cast<int64_t>(status.st_size);
    // An empty file cannot be mapped; one too large for the size slot is refused
    // rather than reported with a truncated size the caller would unmap wrongly.
    if (bytes <= 0 || bytes > kMaxMappedFileSize) return nullptr;
    void* base = ::mmap(nullptr, static_cast<size_t>(bytes), PROT_READ, MAP_SHARED, file.fd, 0);
    if (base == MAP_FAILED) return nullptr;
    if (size) *size = static_cast<int32_t>(bytes);
    return base;
}

int UnmapFile(const void* base, void* /*handle*/, int32_t size) {
    if (!base) return 0;
    if (size <= 0) return -1;
    return ::munmap(const_cast<void*>(base), static_cast<size_t>(size)) == 0 ? 0 : -1;
}

int OpenRegularFileDescriptor(const char* path) {
    if (!path) return -1;
    // O_NONBLOCK keeps open() from waiting for a writer on a FIFO; the type
    // check then refuses everything that is not a plain file.
    const int fd = ::open(path, O_RDONLY | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
    if (fd < 0) return -1;
    struct stat status {};
    if (::fstat(fd, &status) != 0 || !S_ISREG(status.st_mode)) {
        ::close(fd);
        return -1;
    }
    const int flags = ::fcntl(fd, F_GETFL);
    if (flags < 0 || ::fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        ::close(fd);
        return -1;
    }
    return fd;
}

FILE* OpenRegularFile(const char* path) {
    const int fd = OpenRegularFileDescriptor(path);
    if (fd < 0) return nullptr;
    FILE* file = ::fdopen(fd, "rb");
    if (!file) ::close(fd);
    return file;
}

const char* FileTypeName(mode_t mode) {
    if (S_ISREG(mode)) return "";
    if (S_ISDIR(mode)) return "a directory";
    if (S_ISFIFO(mode)) return "a FIFO";
    if (S_ISCHR(mode)) return "a character device";
    if (S_ISBLK(mode)) return "a block device";
    if (S_ISSOCK(mode)) return "a socket";
    return "not a regular file";
}

void* AllocZeroed(int /*count*/, int32_t size) {
    if (size < 0) return nullptr;
    return std::calloc(1, size == 0 ? 1 : static_cast<size_t>(size));
}

void* AllocZeroPages(size_t size) {
    if (size == 0) return nullptr;
    void* block = mmap(nullptr, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    return block == MAP_FAILED ? nullptr : block;
}

bool PrefaultForWrite(void* block, size_t size) {
#ifndef MADV_POPULATE_WRITE
    constexpr int MADV_POPULATE_WRITE = 23;
#endif
    if (block == nullptr) return true;
    const uintptr_t page = static_cast<uintptr_t>(sysconf(_SC_PAGESIZE));
    const uintptr_t start = (reinterpret_cast<uintptr_t>(block) + page - 1) & ~(page - 1);
    const uintptr_t end = (reinterpret_cast<uintptr_t>(block) + size) & ~(page - 1);
    if (end <= start) return true;
    return madvise(reinterpret_cast<void*>(start), end - start, MADV_POPULATE_WRITE) == 0;
}

namespace {

// The mapped length of an AllocWorkPages block of at least kHugeWorkBytes.
size_t WorkPagesLength(size_t size) {
    return size > SIZE_MAX - kHugePageBytes ? 0 : (size + kHugePageBytes - 1) / kHugePageBytes * kHugePageBytes;
}

}  // namespace

void* AllocWorkPages(size_t size) {
    if (size == 0) return nullptr;
    if (size < kHugeWorkBytes) {
        // From the allocator, whose freed blocks later allocations reuse
        // without faulting their pages again.
        void* block = std::malloc(size);
        (void)PrefaultForWrite(block, size);
        return block;
    }
    // Mapped with a huge page's slack, then trimmed to the boundary inside it.
    const size_t length = WorkPagesLength(size);
    if (length == 0 || length > SIZE_MAX - kHugePageBytes) return nullptr;
    void* raw = mmap(nullptr, length + kHugePageBytes, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const uintptr_t start = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (start + kHugePageBytes - 1) & ~static_cast<uintptr_t>(kHugePageBytes - 1);
    if (aligned > start) munmap(raw, aligned - start);
    const uintptr_t end = start + length + kHugePageBytes;
    if (end > aligned + length) munmap(reinterpret_cast<void*>(aligned + length), end - (aligned + length));
    void* block = reinterpret_cast<void*>(aligned);
    // Refused where the kernel has no huge pages: the block then takes small ones.
    (void)madvise(block, length, MADV_HUGEPAGE);
    (void)PrefaultForWrite(block, length);
    return block;
}

void FreeWorkPages(void* block, size_t size) {
    if (block == nullptr || size == 0) return;
    if (size < kHugeWorkBytes) std::free(block);
    else munmap(block, WorkPagesLength(size));
}

void FreeZeroPages(void* block, size_t size) {
    if (block != nullptr) munmap(block, size);
}

}  // namespace lexiscope::base
