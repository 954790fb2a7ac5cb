// Small services of recognition dispatch: script classes of engine character
// codes and the test whether a CJK reading of a line looks like Latin text
// (char_classes.cpp); character images cut and turned out of a 1-bit page
// (char_images.cpp); and the reordering of an Arabic line recognised left to
// right into reading order (rtl_reorder.cpp).
//
//   CharClassForLanguage, LineMayBeLatin                  script classes
//   IsLatinLetter ... IsAsciiPunctuation                  single-test predicates
//   CropRotateRegion, CropNodeInkRegion, RotateBits1bpp   character images
//   ReverseChildren, ReverseSiblingRun, MirrorBrackets,
//   ReorderRightToLeftLine, ReplaceCoveredCharacters      node order
//
// Notes:
//  1. Engine codes: single-byte values below 256; CJK double-byte codes with
//     the lead byte in the low 8 bits (Big5 A4 40 is 0x40A4). Arabic lines
//     carry UTF-16 values.
//  2. A character's code is its first candidate; its box is y-up with
//     inclusive edges (height top - bottom + 1).
//  3. Character images are 1-bit BITMAPPTRs in one block owned by the caller
//     (free with FreeDib or free(header)).
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/rect16.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::api {

// Script class of a character (CharClassForLanguage).
enum CharClass : uint16_t {
    kCharClassBig5Ideograph = 0,
    kCharClassGbIdeograph = 1,
    kCharClassShiftJisKanaKanji = 2,
    kCharClassDigit = 3,
    kCharClassPunctuation = 4,  // ASCII punctuation or a CJK symbol
    kCharClassLatinLetter = 5,
    kCharClassOther = 6,
};
// Classes up to this one are CJK script.
constexpr uint16_t kLastCjkCharClass = kCharClassShiftJisKanaKanji;

// Why LineMayBeLatin judged a line Latin.
enum LatinReason : int {
    kLatinNone = 0,
    kLatinSigns = 1,          // adjacent letters or digits, digit marks
    kLatinIsolatedChar = 2,   // a character standing apart between CJK neighbours
    kLatinWideChar = 3,       // a character too wide for a CJK glyph
};

// Class 0-6 of an engine code in a language: Japanese kana or kanji (3),
// GB2312 ideographs and symbols (2), Big5 ideographs and symbols (1), then for
// every language Latin letter, digit, ASCII punctuation, anything else.
uint16_t CharClassForLanguage(uint16_t code, int language);

// Decides whether a line that the CJK recogniser read is likely Latin text.
//   line        the line node with its characters in order (not modified but
//               for each character's class, stored in its direction word
//               when the line is not judged Latin by its letters and digits)
//   language    the LanguageNumber
//   imageWidth  width of the image the line lies in
//   reason      receives 1, 2 or 3 with a result of 1, else 0 (may be null)
// Returns 1 when the line looks Latin, else 0.
int LineMayBeLatin(layout::LayoutNode* line, int language, int imageWidth, int* reason);

// Single tests of the same family (CharClassForLanguage holds them inline).
bool IsLatinLetter(uint16_t code);
bool IsDigitChar(uint16_t code);
bool IsBig5Ideograph(uint16_t code);
bool IsBig5Symbol(uint16_t code);
bool IsGb2312Ideograph(uint16_t code);
bool IsGb2312Symbol(uint16_t code);
bool IsShiftJisKanaKanji(uint16_t code);
bool IsAsciiPunctuation(uint16_t code);

// Result codes of the character-image functions.
constexpr int kCharImageOk = 1;
constexpr int kCharImageFailed = -1;

// Cuts the y-up rectangle out of a 1-bit source and turns it by orientation
// x 90 degrees clockwise. The new image has the rectangle's size (turned for
// orientations 1 and 3), the source's header fields and its two palette
// entries, in one block that *out receives and the caller frees.
// Returns kCharImageOk; kCharImageFailed when memory cannot be had, the
// orientation is not 0-3, the source is not 1 bit per pixel or the rectangle
// is empty or reaches outside the source (nothing is left allocated then,
// *out untouched).
int CropRotateRegion(base::Rect16 region, int orientation, base::BITMAPPTR* out, base::BITMAPPTR source);

// As CropRotateRegion over the node's box, but only the ink lying inside the
// boxes of the node's children is copied, onto a white image.
int CropNodeInkRegion(const layout::LayoutNode* node, int orientation, base::BITMAPPTR* out, base::BITMAPPTR source);

// Replaces the 1-bit image by a copy turned clockwise by 0, 90, 180 or 270
// degrees in a new block; the old block is freed. Returns kCharImageOk;
// kCharImageFailed for any other angle or when memory runs out (the image is
// left as it was).
int RotateBits1bpp(base::BITMAPPTR& image, int angle);

// Reverses the order of the node's children in place. Returns 1, or 0 when it
// has none.
int ReverseChildren(layout::LayoutNode* node);

// Reverses a run of adjacent children of parent in place: runLast is the
// run's last node, runFirst its first, before and after the neighbours outside
// it (null at the ends). The run is linked back between its neighbours.
void ReverseSiblingRun(layout::LayoutNode* parent, layout::LayoutNode* runLast, layout::LayoutNode* runFirst,
                       layout::LayoutNode* before, layout::LayoutNode* after);

// Mirrors the first candidate of every character of the line: ( ) < > [ ] { }
// and the guillemets U+00AB U+00BB swap; other values stay.
void MirrorBrackets(layout::LayoutNode* line);

// Puts runs of Latin letters, digits and numbers of a right-to-left line back
// into left-to-right order, in place. Returns 1, or 0 for an empty line.
int ReorderRightToLeftLine(layout::LayoutNode* line);

// For each line of the second tree's first block, the characters of the first
// tree's first line that it spans (from the one holding its left edge to the
// first one reaching its right edge) are replaced, in the first tree, by
// copies of its characters (box, value and candidates). A line that spans no
// such characters, or whose copies cannot all be had, changes nothing.
void ReplaceCoveredCharacters(layout::LayoutTree* target, const layout::LayoutTree* source);

}  // namespace lexiscope::api
