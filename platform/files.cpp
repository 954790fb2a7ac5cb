// Atomic writes and bounded reads of whole files, over POSIX calls.
#include "platform/files.h"

#include <glib.h>

#include <cerrno>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace lexiscope::platform {
namespace {

// Reads and writes whole files through descriptors, reporting trouble as a return value plus an
// optional message. A write goes to a temporary file, then through a flush, a close and a rename,
// in that order, so the target name refers to either the old content or the complete new one.
// SetError reads errno, so it has to run before any cleanup call that could change it.
void SetError(std::string* error, const std::string& what) {
    if (error) *error = what + ": " + std::strerror(errno);
}

// "a" gives ".", "/a" gives "/" and "/x/a" gives "/x".
std::string FolderOf(const std::string& path) {
    const size_t slash = path.rfind('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

}  // namespace

bool WriteAll(int fd, std::string_view bytes) {
    size_t done = 0;
    while (done < bytes.size()) {
        const ssize_t n = ::write(fd, bytes.data() + done, bytes.size() - done);
        if (n < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        done += size_t(n);
    }
    return true;
}

bool AtomicWriteFile(const std::string& path, std::string_view bytes, std::string* error) {
    if (path.empty()) {
        // No system call has failed here, so errno is set for the reason SetError appends.
        errno = EINVAL;
        SetError(error, "empty path");
        return false;
    }
    // The same folder means the same file system, which rename needs. GLib replaces the X's in
    // place, so `temp` then holds the real name.
    std::string temp = path + ".XXXXXX";
    const int fd = g_mkstemp_full(temp.data(), O_WRONLY | O_CLOEXEC, 0600);
    if (fd < 0) {
        SetError(error, "cannot create " + temp);
        return false;
    }
    // Flushing before the rename keeps a crash from leaving the new name on unwritten data.
    if (!WriteAll(fd, bytes) || ::fsync(fd) != 0) {
        SetError(error, "cannot write " + temp);
        ::close(fd);
        ::unlink(temp.c_str());
        return false;
    }
    if (::close(fd) != 0 || ::rename(temp.c_str(), path.c_str()) != 0) {
        SetError(error, "cannot replace " + path);
        ::unlink(temp.c_str());
        return false;
    }
    // The rename itself reaches the disk with the folder's entry.
    const int dir = ::open(FolderOf(path).c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    // The target is already replaced, so failing to flush the folder does not fail the write.
    if (dir >= 0) {
        ::fsync(dir);
        ::close(dir);
    }
    return true;
}

ReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes, std::string* error) {
    bytes->clear();
    const int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        if (errno == ENOENT) return ReadStatus::kMissing;
        SetError(error, "cannot open " + path);
        return ReadStatus::kFailed;
    }
    struct stat st {};
    if (::fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        if (error) *error = path + " is not a readable regular file";
        ::close(fd);
        return ReadStatus::kFailed;
    }
    if (uint64_t(st.st_size) > maxBytes) {
        ::close(fd);
        return ReadStatus::kTooLarge;
    }
    // Read to the end rather than trusting st_size: the file may change meanwhile.
    char chunk[65536];
    for (;;) {
        const ssize_t n = ::read(fd, chunk, sizeof chunk);
        if (n < 0) {
            if (errno == EINTR) continue;
            SetError(error, "cannot read " + path);
            ::close(fd);
            return ReadStatus::kFailed;
        }
        if (n == 0) break;
        // Repeats the limit on bytes really read, as the file may have grown since fstat.
        if (bytes->size() + size_t(n) > maxBytes) {
            ::close(fd);
            bytes->clear();
            return ReadStatus::kTooLarge;
        }
        bytes->append(chunk, size_t(n));
    }
    ::close(fd);
    return ReadStatus::kOk;
}

bool MakeDirectories(const std::string& path) {
    if (path.empty()) return false;
    return g_mkdir_with_parents(path.c_str(), 0700) == 0;
}

}  // namespace lexiscope::platform
