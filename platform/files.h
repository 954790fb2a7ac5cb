// Whole-file reads and atomic whole-file writes for stored files (settings,
// log dumps): a write never leaves half a file behind.
//
//   AtomicWriteFile   write a temporary file beside the target, flush it, rename it over the target
//   ReadWholeFile     read a file whole, refusing one larger than a limit
//   MakeDirectories   create a folder with every missing parent
//   WriteAll          write bytes to an open descriptor, retrying interrupted writes
#pragma once

#include <cstddef>
#include <string>
#include <string_view>

namespace lexiscope::platform {

// Writes `bytes` to `path` atomically: a temporary file in the same folder
// receives the bytes, is flushed to disk and renamed over `path`; the folder
// is flushed too. On failure the temporary file is removed, `path` is left as
// it was, and `*error` (when given) says why. Returns true on success.
bool AtomicWriteFile(const std::string& path, std::string_view bytes, std::string* error = nullptr);

enum class ReadStatus { kOk, kMissing, kTooLarge, kFailed };

// Reads the regular file at `path` whole into `*bytes`. kMissing when nothing
// is there, kTooLarge when it holds more than `maxBytes`, kFailed for any
// other error (with the reason in `*error` when given).
ReadStatus ReadWholeFile(const std::string& path, size_t maxBytes, std::string* bytes,
                         std::string* error = nullptr);

// Creates `path` and every missing parent folder (mode 0700 for new ones).
// True when the folder exists afterwards.
bool MakeDirectories(const std::string& path);

// Writes every byte to the open descriptor `fd`, writing again after a
// partial or interrupted write. False on any other write error.
bool WriteAll(int fd, std::string_view bytes);

}  // namespace lexiscope::platform
