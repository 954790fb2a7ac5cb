// The StarDict index calls the StarDict import and engine make: convert an
// index, open and close a dictionary, read the definitions of a word. They
// run the engine's sorted-index functions under one lock, so that only one
// thread touches the engine's one open dictionary at a time.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_error.h"

namespace lexiscope::dictionary {

// Converts the StarDict ".idx" at `source` into the sorted index at `target`.
// False with "error while converting idx file, errorCode:%i" in `*error` when
// the engine refuses it.
bool ConvertStarDictIdxFile(const std::string& source, const std::string& target, foundation::KDErrorRef* error);

// Maps the sorted index and the definition text; false when either cannot be
// mapped or the index fails its check (no error object then).
bool OpenStarDictFileMapping(const std::string& idxPath, const std::string& dictPath, foundation::KDErrorRef* error);

// Unmaps the open dictionary.
void CloseStarDictFileMapping();

// While a hold lives, a closed dictionary stays mapped, and opening the same
// two files again (same paths, device, inode, size and modification time)
// reuses the mapping without checking the index again: a run of lookups in
// one dictionary (lexiscope lookup --stdin) loads it once. Other files, or
// the same paths after a change, are opened and checked as usual. The
// mapping is released when the last hold ends.
class StarDictMappingHold {
public:
    StarDictMappingHold();
    ~StarDictMappingHold();
    StarDictMappingHold(const StarDictMappingHold&) = delete;
    StarDictMappingHold& operator=(const StarDictMappingHold&) = delete;
};

// The definitions of up to three index entries matching `phrase`, in index
// order; none with "error while searching StarDict" when the word is absent.
// A definition that is not valid UTF-8 is given with each bad byte as U+FFFD.
std::optional<std::vector<std::string>> DictionaryResultArrayFromStarDict(const std::string& phrase,
                                                                          foundation::KDErrorRef* error);

}  // namespace lexiscope::dictionary
