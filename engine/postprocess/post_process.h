// Line post-processing and the CJK phrase services as the recognition
// dispatch calls them (line read -> [repair] -> phrase at the point). The CJK
// phrase selection is still a placeholder; the phrase-dictionary loader maps
// the real files. The repair passes themselves are in line_repair.h.
//
//   PostProcessLine, MergeTouchingLetterPairs   repairs of a read line
//   SelectCjkPhrase                             the CJK phrase at the point
//   LoadPhraseDictionary, UnloadPhraseDictionary   the language's phrase files
#pragma once

#include <cstdint>

#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"
#include "engine/base/phrase_buffer.h"
#include "engine/layout/layout_tree.h"

namespace lexiscope::postprocess {

// Repairs the recognised line in place. CJK lines (languages 1-4) that no
// alphabetic path read (mark 64) and that are not vertical: dot runs and
// stroke characters when the reading was quarter-turned (order code 1 or 3),
// then case and look-alikes, then raised commas. French, German, Italian and
// Spanish lines: the word splits (word_splits.h; French also around "à"),
// then the Latin look-alike pass. Other lines stay as read.
//   image    the 1-bit page or crop whose coordinates the tree's boxes use
//   options  language, order code (orientation) and class flags of the reading
// Returns 0; the callers do not use the result.
int PostProcessLine(base::BITMAPPTR& image, const base::RecogOptions& options, layout::LayoutTree* tree,
                    layout::LayoutNode* line);

// After a CJK reading of an upright horizontal line (orderCode and direction
// both 0; otherwise nothing): a character whose box shares its left border
// column with its previous character's right one is merged with it into 'w'
// when both have 'v' among their first five candidates, else into 'm' when
// it has 'n' and the previous one 'r'. Returns 0.
int MergeTouchingLetterPairs(layout::LayoutTree* tree, layout::LayoutNode* line, int orientation, int direction);

// Writes 0xFFFE into unit 0 of the buffer (when it has room), then the phrase
// at the point. Returns non-zero when a phrase was written. No CJK phrase
// selection is built yet: it writes the empty stream and answers 0.
int SelectCjkPhrase(base::BITMAPPTR& image, layout::LayoutTree* tree, layout::LayoutNode* line,
                    base::ModeMask mode, int x, int x2, int y, int interpolation, uint16_t* buffer,
                    int32_t capacity, base::FirstWordRect* firstWord);

// Maps the phrase dictionary of languages 1-4 from the engine data folder
// (replacing one of another language). Returns 1 mapped or nothing to map,
// 0 when the file cannot be mapped (nothing stays mapped then).
int LoadPhraseDictionary(int language);
// Unmaps whatever is mapped; returns 1.
int UnloadPhraseDictionary();
// True while a phrase dictionary is mapped.
bool PhraseDictionaryLoaded();

}  // namespace lexiscope::postprocess
