// Process-wide engine state shared by every call: the data folder, the cancel
// flag and the version text, plus the engine's return-code convention.
//
//   SetEngineDataDirectory, EngineDataDirectory   the folder data files are opened from
//   GetEngineVersion                              the version text
//   RequestCancel, PollCancelFlag                 one request cancels one long stage
//   ResetBaseStateForTests                        data folder and cancel flag back to start
#pragma once

#include <atomic>
#include <cstddef>

namespace lexiscope::base {

// Integer result of every engine API function: 0 or more is success.
enum EngineStatus : int {
    kStatusOk = 0,
    kStatusInvalid = -1,           // invalid argument or no memory; unreadable JPEG
    kStatusNoResources = -2,       // resources not loadable, unsupported input
    kStatusNoLine = -3,            // no text line at or near the point
    kStatusNothingRecognised = -4, // no word or phrase at the point
    kStatusCancelled = -6,         // cancelled through the cancel flag
    kStatusNotOneBit = -12,        // layout analysis given an image that is not 1 bpp
};

// Size of the data-folder buffer, terminator included.
constexpr size_t kEngineDataDirectorySize = 264;

// The data folder with a trailing "/" (empty until set).
const char* EngineDataDirectory();

// Copies path into the data folder and appends "/" unless it ends with "/" or "\".
// A path that does not fit (with the separator and terminator) is refused:
// the folder stays as it was and the call returns false.
bool SetEngineDataDirectory(const char* path);

// Full path of a data file: the data folder followed by the file name. Returns
// false (writing an empty string) when the result does not fit in capacity bytes.
bool DataFilePath(const char* fileName, char* out, size_t capacity);

// Size of the buffer GetEngineVersion writes into.
constexpr size_t kEngineVersionBufferSize = 128;
// Writes "OcrEngine Version : Dec  1 2017" and returns the number of characters written.
int GetEngineVersion(char* buffer);

// The one value another thread may touch during a call.
extern std::atomic<int> CancelFlag;
// Sets the cancel flag; returns 1.
int RequestCancel();
// 1 when the flag was set (and clears it), else 0.
int PollCancelFlag();

// Empties the data folder and clears the cancel flag (tests only; the engine's
// ResetEngineStateForTests calls it with every other reset).
void ResetBaseStateForTests();

}  // namespace lexiscope::base
