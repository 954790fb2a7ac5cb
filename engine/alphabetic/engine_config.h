// How an instance loads, reads lines and answers single glyphs at the
// engine's entries (engine.h): a part of its profile (instance_profile.h).
//
//   LoadStyle, ResultForm, GlyphEntryForm, WordListName   the pieces
//   EngineConfig                                          one instance's entry data
#pragma once

#include <cstdint>

#include "engine/alphabetic/line_result.h"

namespace lexiscope::alphabetic {

// EngineConfig::fixedMode of an instance that takes the request's mode.
constexpr int16_t kNoFixedMode = -1;
// Entries of a line result: the full buffer, or the Arabic instance's half.
constexpr int kFullLineResult = kLineResultMaxEntries;
constexpr int kArabicLineResult = 256;

// How an instance's EngineInit and EngineRelease treat its resources.
enum class LoadStyle : uint8_t {
    kCountedTablesFirst,  // A, B: count uses; class tables, then the word list
    kCountedListFirst,    // C, D, F, G, I: count uses; word list, then class tables
    kEveryCall,           // E: no count; map on every init, unmap on every release
    kFixedMode,           // H, J: no count; map with the instance's own mode
};

// Output form of an instance's line result.
enum class ResultForm : uint8_t {
    kByteCode,    // 10-byte entries, low byte of the code
    kWideCode,    // 12-byte entries, UTF-16 code
    kThaiPoints,  // 12-byte entries, one per code point of the glyph's class
};

// Form of an instance's single-glyph entry.
enum class GlyphEntryForm : uint8_t {
    kShapeAndMask,      // A, B, F: shape type and class mask byte
    kMaskAndLanguage,   // E, J: class mask and sub-language
    kThaiCodePoints,    // H: candidates as code points
    kSingleGlyphPath,   // D, G, I: labels and joins the image's components first
    kNone,              // C
};

// One word list of an instance: the file for a mode (mode -1: any mode not
// listed before it).
struct WordListName {
    int16_t mode;
    const char* fileName;
};

// What differs between instances at the engine's entries (constant data, a
// part of the instance's profile).
struct EngineConfig {
    LoadStyle load;
    int16_t fixedMode;              // kFixedMode: the mode used whatever EngineInit gets
    const WordListName* lists;      // word lists by mode
    int listCount;
    bool storesSubLanguage;         // C, E
    const WordListName* rootLists;  // E: root-word lists by mode
    int rootListCount;
    bool hasSecondList;             // F: "dicteng.dat" and the bucket table
    ResultForm resultForm;
    int maxEntries;                 // 512, or 256 (B)
    bool writesOnlyPieces;          // B: only separators and pieces of kind 1 or 2
    GlyphEntryForm glyphEntry;
};

}  // namespace lexiscope::alphabetic
