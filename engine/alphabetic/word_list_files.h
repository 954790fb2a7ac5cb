// The word-list files of the engine data folder, each mapped once: the
// instances' word lists (engine.cpp) and the engine interface's dictionary
// (word_dictionary.cpp) both map through here, so a file two readers use
// ("dict_eng.dat" for the English instance and the English dictionary) is one
// mapping with two users.
//
//   MappedWordList                               a mapped list as its reader holds it
//   AcquireWordListFile, ReleaseWordListFile     one user more / one user less
//   MappedWordListFileCount                      files mapped now (tests)
//   ReleaseWordListFilesForTests                 unmap everything still mapped
//
// Notes
//  1. A file is keyed by its full path in the data folder at the time it is
//     acquired and by its identity there (device, inode, size, modification
//     time): a file replaced since it was mapped gets a mapping of its own.
//     A mapping is unmapped when its last user releases it.
//  2. Each reader checks the mapped bytes against its own layout after
//     acquiring and releases them again when they do not fit.
#pragma once

#include <cstdint>

namespace lexiscope::alphabetic {

// A mapped word list: base (null while not mapped) and size.
struct MappedWordList {
    const uint8_t* base = nullptr;
    int32_t size = 0;
};

// Maps fileName from the engine data folder, or counts one more user of the
// mapping already made. Returns the mapping; base null when the path does not
// fit, the file is missing, empty or cannot be mapped.
MappedWordList AcquireWordListFile(const char* fileName);

// One user less of the mapping at list.base (unmapped with its last user) and
// list cleared. A list that did not come from AcquireWordListFile (a test's own
// bytes) is only cleared.
void ReleaseWordListFile(MappedWordList& list);

// The number of files mapped now.
int MappedWordListFileCount();

// Tests only: unmaps every file still mapped, whatever its users.
void ReleaseWordListFilesForTests();

}  // namespace lexiscope::alphabetic
