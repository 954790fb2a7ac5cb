// Process-wide engine state shared by every call: the data folder, the cancel
// flag and the version text, plus the engine's return-code convention.
//
//   SetEngineDataDirectory, EngineDataDirectory   the folder data files are opened from
//   GetEngineVersion                              the version text
//   RequestCancel, PollCancelFlag                 one request cancels one long stage
//   StatusCause, SetStatusCause, LastStatusCause  why the last failed request failed
//   SetAnalysisScale, LastAnalysisScale           the scale the last point request was read at
//   ResetBaseStateForTests                        all of the above back to start
#pragma once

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

// The cancel flag is the one value another thread may touch during a call.
// Sets the cancel flag; returns 1.
int RequestCancel();
// 1 when the flag was set (and clears it), else 0.
int PollCancelFlag();

// Why a request ended with a negative status, for callers that name the cause
// (one status such as -2 covers several). Entries clear it when they start; the
// place that fails first sets it. kNone: no cause recorded.
enum class StatusCause : int {
    kNone = 0,
    kFileCannotOpen,      // the image file cannot be opened
    kFileNotImage,        // neither a BMP nor a JPEG (by extension or by signature)
    kBmpUnreadable,       // a BMP header the engine does not read, or a palette cut short
    kBmpRowsShort,        // a BMP file that ends before all rows
    kJpegUnreadable,      // damaged JPEG data, or a colour space that cannot be converted
    kJpegTruncated,       // a JPEG file that ends before the picture does
    kJpegTooManyScans,    // a progressive JPEG with more scans than any real picture has
    kImageTooLarge,       // more pixels or a longer side than the engine reads
    kImageTooSmall,       // too small to hold a text line
    kPointOutsideImage,   // the point lies outside the image
    kNoMemory,            // an allocation failed
    kLanguageNotBuilt,    // the language has no recogniser in this build yet
    kLanguageDataMissing, // a data file of the language cannot be loaded
    kModelSetInvalid,     // a model set built into the engine does not parse
};

// Records cause unless one is recorded already (the first failure explains the status).
void SetStatusCause(StatusCause cause);
// Clears the recorded cause (every entry of the engine calls this first).
void ClearStatusCause();
StatusCause LastStatusCause();

// Scale of the analysed 1-bit image against the caller's image on the last
// point request: 2 when it was binarised at double size, else 1. Line heights
// the point roads return are in analysed pixels; divide by this for the
// caller's pixels.
void SetAnalysisScale(int scale);
int LastAnalysisScale();

// Empties the data folder and clears the cancel flag (tests only; the engine's
// ResetEngineStateForTests calls it with every other reset).
void ResetBaseStateForTests();

}  // namespace lexiscope::base
