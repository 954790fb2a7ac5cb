// Line and phrase at the point: after layout analysis has found the lines of
// the cut around the point, decides which line the user meant (exactly at the
// point, near it, or the camera-pen finder that weighs character sizes and the
// pen's mark) and cuts the word, or the phrase that starts with it, out of the
// recognised line (lines -> [line at point] -> recognise -> [word at point]).
//
//   FindLineAtPoint, FindLineNearPoint, PickPenLineAtPoint   line finders
//   ReflectRect16, PointInRect16                             geometry
//   PickEuropeanPhraseAtPoint, PickCjkPhraseAtPoint,
//   PickCjkPhraseForLanguage                                 phrase pickers
//   ExtractWordAt                                            one word of LineRecords
//   IsLetterForLanguage, IsNonWordChar, IsCjkOrKana,
//   IsChineseNumeral                                         character tests
//
// Boxes are y-up Rect16 of the analysed 1-bit image; points are given
// top-down (row H - 1 - y in y-up terms). The pickers reset the tree's scratch
// cursor: their tree must be the head of a line-finder buffer (GetLine_Skew's).
#pragma once

#include <cstdint>

#include "engine/api/dispatch.h"
#include "engine/api/point_request.h"
#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"
#include "engine/image/pen_mark.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::api {

// Records the European picker asks RecognizeLine for.
constexpr int kPickerLineRecords = 512;
// Distance a line that cannot win is given.
constexpr int kFarDistance = 30000;

// Index of the line whose box holds the point (the nearest such line across,
// a character holding the point wins at once), counted over all blocks in
// tree order. x, y: the point, top-down pixels of `image` (the analysed
// 1-bit image whose height turns y into the tree's y-up rows; only read).
// Returns the index, kStatusInvalid for no tree, kStatusNoLine when the tree
// has no block or no line qualifies.
int FindLineAtPoint(const layout::LayoutTree* tree, int x, int y, const base::BITMAPPTR& image);

// As FindLineAtPoint with each line's box grown by its height, and lines whose
// nearest character is a line height or more away along the line left out.
int FindLineNearPoint(const layout::LayoutTree* tree, int x, int y, const base::BITMAPPTR& image);

// The camera-pen finder (direction code 16, 32 or 0). Reflects the tree for
// vertical right-hand text while it works and restores it. Falls back to
// FindLineNearPoint. mark: the pen mark's rectangle (left -1 when none was
// found). Returns a line index, or FindLineNearPoint's answer; kStatusInvalid
// for no tree.
int PickPenLineAtPoint(layout::LayoutTree* tree, int direction, int& x, int& y, base::ModeMask mode,
                       const base::BITMAPPTR& image, const image::PenMarkRect& mark);

// Reflects rect through the image centre for angle 270 or 90 (0: unchanged),
// then orders its edges.
void ReflectRect16(int width, int height, base::Rect16& rect, int angle);

// 1 when left <= x <= right and bottom <= y <= top.
int PointInRect16(base::Rect16 rect, int x, int y);

// The phrase pickers. Each takes:
//   tree           the line-finder buffer of the analysed image (the pickers
//                  add and free a block of their own; the scratch cursor is reset)
//   lineIndex      the chosen line, as the finders count it
//   at             the request with its point (x, y, x2) in top-down pixels of
//                  `image`; at.mode the language; the answer goes to
//                  at.buffer (at.capacity units) and at.firstWord (may be null)
//   interpolation  above 0 when `image` was binarised at double size: the
//                  written boxes are halved back to the caller's pixels
//   image          the analysed 1-bit image (only read)

// Recognises the line and writes the word at (x, y) (x2 < x), near it
// (x2 == kNearPointX2), or the letters of the span x..x2 (x2 >= x) into the
// phrase buffer, and the first record's box into firstWord. Unit 0 gets
// 0xFFFE before anything can fail. Returns kStatusOk; kStatusInvalid for no
// buffer, no tree or no memory; kStatusNoResources for languages 1-4;
// kStatusNoLine for no such line; kStatusNothingRecognised for no word; the
// errors of RecognizeLine (kStatusCancelled). With wordKnown, the word
// written is looked up in the language's lists and rules (and the open
// StarDict dictionary): 1 known, 0 unknown, -1 when no lookup can tell (no
// word written, a span, a language without a code-page list), and
// kWordKnownBesideSymbol for a known word that a glyph read as a symbol
// touches, or a mark on a side of words it does not stand on, or marks that
// run on into letters with no space between (the letters beside it may belong
// to it: "mo" of "mo@kacji", "fletti" of "a(.(.fletti").
constexpr int kWordKnownBesideSymbol = 2;
// kWordUnknownBesideSymbol for a word no list knows that a symbol touches so.
constexpr int kWordUnknownBesideSymbol = 3;
base::EngineStatus PickEuropeanPhraseAtPoint(layout::LayoutTree* tree, int lineIndex, const PointRequest& at,
                                             int interpolation, base::BITMAPPTR image, int* wordKnown = nullptr);

// Whether a glyph read as `code` right before (beforeWord) or right after a
// word is a symbol there: neither a letter of the language, a digit, a space
// nor a mark that stands on that side of a word (quotes, apostrophes, dashes,
// slash and period either side; an opening bracket, a low quote or an
// inverted exclamation or question mark only before it; a closing bracket,
// comma, colon, semicolon, exclamation or question mark or an ellipsis only
// after it).
bool IsSymbolBesideWord(uint16_t code, int language, bool beforeWord);

// Whether a run of marks (glyphs neither letters of the language, digits nor
// spaces) right before or right after the word of records first .. next - 1
// runs straight on into a letter with no space between: two marks or more
// ("le)\"elido", "másodpe?.cekként"), or one that text does not set between
// letters. Punctuation, a hyphen, an apostrophe or a slash alone is not
// counted: a lost word space or a compound leaves it there ("búsqueda,la",
// "l'expression", "and/or"). records ends with an end record.
bool MarksRunIntoLetters(const LineRecord* records, int first, int next, int language);

// Whether the language's lists and rules (or the open StarDict dictionary)
// know the word of `length` UTF-16 units (2 or more) picked at the point,
// cased as words are (all small, all capitals, or one capital before small
// letters): 1 known, 0 unknown or cased otherwise, -1 no code-page list to ask
// (CJK, Arabic, Thai, Vietnamese, no list for the language or the length).
int WordKnownAtPoint(base::ModeMask mode, const uint16_t* text, int length);

// Letters of small or tight text that touch and read as one glyph: r and n
// read as m, r and m as n n. In a word at the point that no list knows (the
// first record of the phrase stream in buffer, capacity units), in a language
// written in Latin letters, such a reading is spelled apart where the word
// then holds a known word of kLeastVouchingPiece letters or more over the
// letters apart ("nummern" of "Prozesnummem", "csatorna" of "adatcsatoma"),
// and no known word at most one letter shorter holds the letters as read
// ("ultramodem" stays: "modem" holds its m). The position whose known word is
// longest is taken; the word's record and every further record that starts
// with the word are written again with the new spelling, their boxes kept. A
// stream without room for the longer spelling is left as it was. True when
// the stream was rewritten.
constexpr int kLeastVouchingPiece = 5;
bool SpellTouchingLettersApart(base::ModeMask mode, uint16_t* buffer, int32_t capacity);

// Reads a copy of the line and hands it to the CJK phrase selection.
// kStatusOk phrase written; kStatusInvalid no tree; kStatusNoLine no such
// line; kStatusNothingRecognised nothing read or no phrase.
base::EngineStatus PickCjkPhraseAtPoint(layout::LayoutTree* tree, int lineIndex, const PointRequest& at,
                                        int interpolation, base::BITMAPPTR image);

// kStatusNoResources unless the language is 1-4 or 32; else PickCjkPhraseAtPoint.
base::EngineStatus PickCjkPhraseForLanguage(layout::LayoutTree* tree, int lineIndex, const PointRequest& at,
                                            int interpolation, base::BITMAPPTR image);

// Cuts the next word out of records[start ..] (up to the end record): letters
// and digits, apostrophes and hyphens between letters. out receives the text,
// zero-terminated (room for kPickerLineRecords + 1 units); box the word's
// y-up box; *first its first record; *next where the scan stopped. Returns
// the word's length (0 at the end).
int ExtractWordAt(int imageHeight, int language, int maxGap, const LineRecord* records, int start, uint16_t* out,
                  base::Rect16* box, int* first, int* next);

// 1 for a letter of the language (ASCII letters always), else 0.
int IsLetterForLanguage(uint16_t value, int language);
// 1 for characters that separate words, 0 for word characters.
int IsNonWordChar(uint16_t value, int language);
// 1 for CJK ideographs, the listed radicals and kana.
int IsCjkOrKana(uint16_t value);
// 1 for the Chinese numerals one to ten.
int IsChineseNumeral(uint16_t value);

}  // namespace lexiscope::api
