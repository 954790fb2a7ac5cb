// Line post-processing and the CJK phrase services as the recognition
// dispatch calls them (line read -> [repair] -> phrase at the point). The
// repairs, the letter-pair merge and the CJK phrase selection are still
// placeholders; the phrase-dictionary loader maps the real files.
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

// Repairs the recognised line in place (punctuation, case, look-alikes, word
// splits). Result not used by the callers.
int PostProcessLine(base::BITMAPPTR& image, const base::RecogOptions& options, layout::LayoutTree* tree,
                    layout::LayoutNode* line);

// Joins touching letter pairs read as two letters after a CJK reading.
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
