// Keeps the bridge's open StarDict dictionary mapped across lookups.
#pragma once

namespace lexiscope::ocr {

// While a hold lives, closing the dictionary keeps it mapped, and opening the
// same two files again (same paths, device, inode, size and modification
// time) reuses the mapping without checking the index again: a run of lookups
// in one dictionary (lexiscope lookup --stdin) loads it once. Other files, or
// the same paths after a change, are opened and checked as usual. Holds nest;
// the mapping is released when the last one ends.
class StarDictMappingHold {
public:
    StarDictMappingHold();
    ~StarDictMappingHold();
    StarDictMappingHold(const StarDictMappingHold&) = delete;
    StarDictMappingHold& operator=(const StarDictMappingHold&) = delete;
};

}  // namespace lexiscope::ocr
