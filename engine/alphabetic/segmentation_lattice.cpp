// Segmentation lattice of the English instance (see segmentation_lattice.h).
#include "engine/alphabetic/segmentation_lattice.h"

namespace lexiscope::alphabetic {

bool SegmentationLattice(AlphabeticLineContext&, const void*, GlyphList&, GlyphRecord*, GlyphRecord*, int, const int16_t*,
                         uint16_t, uint16_t, uint8_t, int16_t) {
    return false;
}

int LatticeLookupWord(int16_t, const char*, uint16_t, uint8_t* attribute) {
    if (attribute != nullptr) *attribute = 0;
    return -2;
}

int LatticeStripSuffixes(int16_t, const char*, uint8_t* attribute) {
    if (attribute != nullptr) *attribute = 0;
    return -2;
}

}  // namespace lexiscope::alphabetic
