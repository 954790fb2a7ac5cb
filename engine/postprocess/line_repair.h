// Line repairs of post-processing: the passes PostProcessLine runs on a
// recognised line before its results are written (read line -> [repair] ->
// result buffer), and the candidate-list operations they share.
//
//   PromoteCandidateCode, PromoteCandidateIfClassAllowed   candidate lists
//   RepairDotRuns, RepairStrokeCharacters, SplitCharIntoInkRuns,
//   RepairCommasByPosition                                 punctuation of CJK lines
//   RepairCaseAndLookalikes                                case and look-alikes of CJK lines
//   RepairLatinLookalikes                                  French, German, Italian, Spanish lines
//   CjkCodesOf                                             the code-page codes the rules use
//
// Notes:
//  1. All passes work on the character nodes of one line node of a layout
//     tree. The code of a character is its first candidate; width is
//     right - left + 1 and height top - bottom + 1 (y-up boxes).
//  2. A repair puts the new code at the front of the candidate list and the
//     former first candidate follows it; nodes are only merged (box union,
//     the absorbed node freed) or inserted. Nothing here reports failure: a
//     node the tree cannot give is not inserted and the pass goes on.
//  3. Double-byte codes hold the lead byte in the low 8 bits (Big5 A4 40 is
//     0x40A4), as the CJK recognisers write them.
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::postprocess {

// Direction word of a character taken over from the alphabetic reading of a
// mixed line; the case repair treats it as upright.
constexpr uint32_t kDirectionFromAlphabetic = 69;
// Latin-script languages whose lines get the Latin look-alike pass.
constexpr int kLanguageFrench = 6;
constexpr int kLanguageGerman = 7;
constexpr int kLanguageItalian = 9;
constexpr int kLanguageSpanish = 10;
// Line mark of a line an alphabetic path has read.
constexpr int16_t kMarkReadAlphabetic = 64;

// Codes of one double-byte code page that the repairs use.
struct CjkCodes {
    uint16_t fullStop;     // 。
    uint16_t zeroCircle;   // ○ or 〇
    uint16_t fullComma;    // ，
    uint16_t enumComma;    // 、
    uint16_t apostrophe;   // promoted for a raised full-width comma
    uint16_t one, two, three;  // 一 二 三
    uint16_t numerals[11];     // 一 .. 十 and the zero circle
};

// The codes of language 1 (Big5), 2 (GB2312), 3 (Shift-JIS) or 4 (KSC5601);
// any other language gets the KSC5601 codes.
const CjkCodes& CjkCodesOf(int language);

// Puts code at `position` of the node's candidate list: swapped with the code
// there when it is already among the first count codes; otherwise the codes
// from the position on move one place right (the last drops at 10) and the
// new count is stored in both count fields. Aux values and scores stay.
void PromoteCandidateCode(layout::LayoutNode* ch, uint16_t code, int position);

// Moves code to the front of the list with its aux value and score, or
// inserts it there with aux 0 and score 0, when its class in the language
// (CharClassForLanguageCode) is 0 or shares a bit with allowedClasses.
// Nothing for code 0.
void PromoteCandidateIfClassAllowed(int language, layout::LayoutNode* ch, uint32_t allowedClasses, uint16_t code);

// Two dots before another character become ':', a dot before ' or , becomes
// ';' (the two nodes merged), two dots at the line's end become ':'.
void RepairDotRuns(layout::LayoutTree* tree, layout::LayoutNode* line);

// Cuts the character's box of the page image into its runs of inked columns
// (runs of one column are skipped), trims each to its ink and inserts it as
// an empty character node (count 0, code 0) before the character. Returns the
// number of pieces plus 1, or 0 when the box cannot be cut (empty, outside
// the image, not a 1-bit image, or no memory for the profile).
int SplitCharIntoInkRuns(const base::BITMAPPTR& image, layout::LayoutTree* tree, layout::LayoutNode* ch);

// Quarter-turned CJK lines: dashes and the strokes 一 二 三 (and very tall
// thin characters) are cut into ink runs and regrouped into 一, 二, 三, ':'
// or '.' by size and position.
void RepairStrokeCharacters(const base::BITMAPPTR& image, const base::RecogOptions& options,
                            layout::LayoutTree* tree, layout::LayoutNode* line);

// A comma whose bottom is at or above its previous character's middle takes
// the apostrophe; a small 'l' before a space takes a ',' among its candidates.
void RepairCommasByPosition(int language, layout::LayoutNode* line);

// Case and look-alike rules of Chinese (1, 2), Japanese (3) and Korean (4)
// lines, judged against the line's reference capital height. orderCode is the
// number of quarter turns of the reading (1 and 3: quarter-turned), classFlags
// the reading's class flags.
void RepairCaseAndLookalikes(int language, layout::LayoutNode* line, int orderCode, uint32_t classFlags);

// The reference capital height of the line (see RepairCaseAndLookalikes).
int ReferenceCapitalHeight(const layout::LayoutNode* line, int orderCode);

// Between letters: a capital before a small letter becomes small, 0 becomes
// O or o and 1 becomes l (first code overwritten).
void RepairLatinLookalikes(layout::LayoutNode* line);

}  // namespace lexiscope::postprocess
