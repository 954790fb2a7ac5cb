// Line pipeline of the reference alphabetic instance and the stages every
// instance's pipeline shares (see line_pipeline.h): labelling, filters,
// grouping, glyph bitmaps, then classification and the split, merge, context
// and word passes in their fixed order.
#include "engine/alphabetic/line_pipeline.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>
#include <span>
#include <vector>

#include "engine/alphabetic/baseline.h"
#include "engine/alphabetic/context_recut.h"
#include "engine/alphabetic/context_rules.h"
#include "engine/alphabetic/driver_memory.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_classification.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/labelling.h"
#include "engine/alphabetic/ligature_cut.h"
#include "engine/alphabetic/line_cleanup.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/loose_marks.h"
#include "engine/alphabetic/position_flags.h"
#include "engine/alphabetic/split_merge.h"
#include "engine/alphabetic/test_hooks.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_spaces.h"
#include "engine/base/file_map.h"

namespace lexiscope::alphabetic {

namespace {

// The stage hooks a test installed (null when none).
const LineTestHooks* LineHooks() { return InstalledTestHooks().line; }

// A line may hold a preset edge this large so that the first glyphs sorted
// pull the box edge down.
constexpr int16_t kUnsetEdge = 0x7fff;
// Grouping: the reference measures the left ink gap of a piece narrower than
// a third of the glyph (30 x pW < 10 x sW).
constexpr int32_t kReferencePieceRatio = 30;
// Sub-languages whose letters the mode flags can admit (2 << sub-language).
constexpr int16_t kFirstMaskedSubLanguage = 2;
// Upper limit used where the instance's profile gives none (lastMaskedSubLanguage is 0). For 15
// the shift gives 2 << 15 = 0x10000, which the 16-bit mask word in LineClassMask cuts off, so 14
// is the highest value that leaves a bit.
constexpr int16_t kLastMaskedSubLanguage = 15;
// Glyphs of at most this size (both sides) are specks.
constexpr int kSpeckSize = 2;
// With more glyphs than this, glyphs of at most kTinySize (both sides) go
// when they are at least one in kTinyShareOfCrowdedLine of the line's glyphs.
constexpr int32_t kTinyComponentLineCount = 200;
constexpr int kTinySize = 4;
// With 240 glyphs on the line, 60 tiny ones are enough (4 x 60 is not below 240) and 59 are not,
// so the dots and accents of an ordinary long line survive.
constexpr int32_t kTinyShareOfCrowdedLine = 4;
// Neighbour-line parts: strips of about this many columns, at least two.
constexpr int32_t kStripWidth = 128;
// Glyphs with a smaller box area do not enter the strip profile.
constexpr int32_t kMinProfileArea = 7;
// A line leans when its slant measure exceeds this (per mille).
constexpr int32_t kSlantedLine = 31;
// A full-height piece leans when its slant measure exceeds this (per mille).
constexpr int32_t kSlantedPiece = 150;
// Grouping: a mark lying exactly at the join limit above its letter (accents
// and dots of 28-32 px text and of doubled screen text often do) joins when
// its ink exceeds this many times the meaningful-piece ink f; specks of the
// paper at that height mostly hold less.
constexpr int32_t kLimitMarkInk = 2;
// Blank-row trimming: only glyphs at least this doubtful are looked at.
constexpr uint16_t kTrimDistance = 1901;
// On italic lines a doubtful i or j below this distance stops the trimming.
constexpr uint16_t kItalicDotDistance = 2100;
// Greek codes (Windows-1253) the following-iota join looks for.
constexpr uint16_t kGreekIotaTonos = 0xDF;
constexpr uint16_t kGreekCapitalIotaDialytika = 0xDA;
constexpr uint16_t kGreekIotaDialytika = 0xFA;
// Flag source of position flags measured by a pass.
constexpr uint8_t kMeasuredFlagsSource = 64;
// Letters-and-digits: small pieces whose bottom lies on rows 0..5 go.
constexpr int32_t kLowestRowsTop = 5;
// Fourteen-class mode: small pieces joined into one glyph at most.
constexpr int kMaxJoinedSmallPieces = 2;

// The stage has already run when its result arrives here. An installed onStage hook replaces that
// result with its own return value, so a caller that wants a test to be able to fail or change a
// stage must use what Report returns, not the raw result.
int Report(PipelineStage stage, int result) {
    if (LineHooks() != nullptr && LineHooks()->onStage) return LineHooks()->onStage(stage, result);
    return result;
}
// Any nonzero answer of the hook counts as true.
bool Report(PipelineStage stage, bool result) { return Report(stage, result ? 1 : 0) != 0; }
// For stages without a result: the hook sees a 1 and its answer is dropped, so it can watch such a
// stage but not stop it.
void Report(PipelineStage stage) { Report(stage, 1); }

// Box edges are inclusive, hence the + 1: a glyph with left == right is one column wide.
template <class Record>
int Width(const Record& g) {
    return g.right - g.left + 1;
}
// Rows count upwards, so top is the larger edge; it is inclusive like the others.
template <class Record>
int Height(const Record& g) {
    return g.top - g.bottom + 1;
}

// Classifies the line's glyphs with the scripted classifier of the tests.
void ScriptedClassifyLine(GlyphRecord* line) {
    // Gives the hook the same role as ClassifyLineGlyphs: afterwards every glyph walked here
    // either kept an earlier reading, holds the hook's candidates, or is a separator with the
    // placeholder list.
    for (GlyphRecord* g = line->firstChild; g != nullptr; g = g->next) {
        if (g->preClassified) continue;
        if (g->separator) {
            SetSeparatorPlaceholder(g->candidates);
            continue;
        }
        // The hook works on a copy, so that whatever it wrote before refusing a glyph does not
        // reach the record.
        CandidateList list = g->candidates;
        if (LineHooks()->classify(g->Box(), g->bitmap, list)) {
            g->candidates = list;
        } else {
            // A glyph the hook refuses stays in the line as a separator; its box and bitmap are
            // not touched.
            g->separator = 1;
            SetSeparatorPlaceholder(g->candidates);
        }
    }
}

// The one switch between the real classifier and the test hook for a whole line. ClassifyTrial and
// ClassifyGlyphClasses make the same choice for single bitmaps, so a test that scripts one scripts
// all three.
void ClassifyLine(AlphabeticLineContext& context, GlyphRecord* line, GlyphList& list, uint16_t w, uint16_t h,
                  const ClassMask& mask) {
    if (LineHooks() != nullptr && LineHooks()->classify) ScriptedClassifyLine(line);
    else ClassifyLineGlyphs(context, line, list, w, h, mask);
}

// Classifies a bitmap that belongs to no record yet. `out` is also input: both callers in this
// file seed it with a copy of the glyph's present list. In the scripted case it changes on success
// alone, and 0 tells the caller to keep the old reading.
int ClassifyTrial(AlphabeticLineContext& context, const uint8_t* bitmap, const base::Rect16& box, CandidateList& out,
                  uint16_t w, uint16_t h, const ClassMask& mask) {
    if (LineHooks() != nullptr && LineHooks()->classify) {
        CandidateList list = out;
        if (!LineHooks()->classify(box, bitmap, list)) return 0;
        out = list;
        return 1;
    }
    return ClassifyTrialGlyph(context, bitmap, box, out, w, h, mask);
}

// Only one-bit images with both sides nonzero pass. The sides are read as unsigned 16-bit values
// here and again in RecognizeLineGlyphs, so this test and the later size of the label map agree on
// the same numbers.
bool IsUsableLineImage(const base::BITMAPPTR& image) {
    return image.header != nullptr && image.bits != nullptr && image.header->bitsPerPixel == 1 &&
           static_cast<uint16_t>(image.header->width) > 0 && static_cast<uint16_t>(image.header->height) > 0;
}

// First line of the first root, or null.
template <class Record>
Record* FirstLine(BasicGlyphList<Record>& list) {
    // The list is a tree of three levels: roots, their lines, and the lines' glyphs, each reached
    // through firstChild and next. The pipeline works on the first line of the first root.
    Record* root = GetGlyphListRoot(list);
    return root != nullptr ? root->firstChild : nullptr;
}

// Labels the image into a freshly opened list, sorts the line and returns it
// (null when the labelling fails or the line has no glyph).
GlyphRecord* LabelAndSortLine(GlyphList& list, LabelMap& map, const base::BITMAPPTR& image) {
    // The glyphs come back in labelling order. RecognizeLineGlyphs presets the line's left and
    // bottom edges and then calls SortLineGlyphsByLeft itself, in between dropping specks on the
    // first labelling.
    if (!Report(PipelineStage::kLabel, LabelConnectedComponents(list, map, image))) return nullptr;
    return FirstLine(list);
}

}  // namespace

// Gives a stage's name as a string literal, so the pointer stays valid. A stage may be reported
// several times in one run (the size estimate and the baseline are), so a name alone does not tell
// where in the run it was reported.
const char* PipelineStageName(PipelineStage stage) {
    // Without a default label a compiler can warn when a new stage is not listed here; a value
    // outside the enumeration falls through to "?".
    switch (stage) {
        case PipelineStage::kInitGlyphList: return "InitGlyphList";
        case PipelineStage::kLabel: return "Label";
        case PipelineStage::kDropSpecks: return "DropSpecks";
        case PipelineStage::kSort: return "Sort";
        case PipelineStage::kNoiseTest: return "NoiseTest";
        case PipelineStage::kGapFill: return "GapFill";
        case PipelineStage::kDropTinyComponents: return "DropTinyComponents";
        case PipelineStage::kEstimateGlyphSize: return "EstimateGlyphSize";
        case PipelineStage::kRemoveNeighbourLineParts: return "RemoveNeighbourLineParts";
        case PipelineStage::kSlantTest: return "SlantTest";
        case PipelineStage::kGroupComponents: return "GroupComponents";
        case PipelineStage::kBuildGlyphBitmaps: return "BuildGlyphBitmaps";
        case PipelineStage::kClassifyLineGlyphs: return "ClassifyLineGlyphs";
        case PipelineStage::kDetectItalic: return "DetectItalic";
        case PipelineStage::kInsertWordSpaces: return "InsertWordSpaces";
        case PipelineStage::kAnalyzeBaseline: return "AnalyzeBaseline";
        case PipelineStage::kSplitTouchingGlyphs: return "SplitTouchingGlyphs";
        case PipelineStage::kMergeBrokenGlyphs: return "MergeBrokenGlyphs";
        case PipelineStage::kContextRules: return "ContextRules";
        case PipelineStage::kMergeNarrowPairs: return "MergeNarrowPairs";
        case PipelineStage::kSplitLowConfidence: return "SplitLowConfidence";
        case PipelineStage::kMergeOverlapping: return "MergeOverlapping";
        case PipelineStage::kReclassifyAmbiguous: return "ReclassifyAmbiguous";
        case PipelineStage::kTrimBlankRows: return "TrimBlankRows";
        case PipelineStage::kTrimLineNoise: return "TrimLineNoise";
        case PipelineStage::kCorrectWordsByDictionary: return "CorrectWordsByDictionary";
        case PipelineStage::kUnifyWordCase: return "UnifyWordCase";
        case PipelineStage::kFixUrlAndEmail: return "FixUrlAndEmail";
        case PipelineStage::kConvertClassesToCodes: return "ConvertClassesToCodes";
        case PipelineStage::kCorrectWordSpelling: return "CorrectWordSpelling";
        case PipelineStage::kSplitWordAtCaseChange: return "SplitWordAtCaseChange";
        case PipelineStage::kSplitRunTogetherWords: return "SplitRunTogetherWords";
        case PipelineStage::kFixBracketsAndDigits: return "FixBracketsAndDigits";
        case PipelineStage::kDropSpuriousSeparators: return "DropSpuriousSeparators";
        case PipelineStage::kCutLigatures: return "CutLigatures";
        case PipelineStage::kJoinLooseMarks: return "JoinLooseMarks";
        case PipelineStage::kSplitAtInkGaps: return "SplitAtInkGaps";
    }
    return "?";
}

// Stores the pointer and copies nothing: the hooks must stay alive as long as lines are recognised
// with them. Null takes them out again.
void SetLineTestHooks(const LineTestHooks* hooks) { InstalledTestHooks().line = hooks; }

// ---------------------------------------------------------------------------
// Shared stages
// ---------------------------------------------------------------------------

template <class Record>
void SortLineGlyphsByLeft(BasicGlyphList<Record>& /*list*/, Record* line) {
    // Selection sort by moving to the front. Each round finds the rightmost glyph from scanStart
    // on and puts it first, so glyphs before scanStart are already sorted and lie no further left
    // than the rest. Lefts 30, 10, 20 go: 30 stays, 20 moves to the front (20, 30, 10), then 10
    // does (10, 20, 30). Since the last of equal lefts moves first, equal glyphs keep their order.
    if (line == nullptr) return;
    Record* scanStart = line->firstChild;
    while (scanStart != nullptr) {
        Record* found = scanStart;
        for (Record* r = scanStart->next; r != nullptr; r = r->next) {
            if (r->left >= found->left) found = r;  // of equal lefts the last one wins
        }
        // Read before the move, which relinks scanStart itself when it is the record found. In
        // that case the scan goes on from here; otherwise scanStart still has to be placed and
        // stays.
        Record* afterStart = scanStart->next;
        MoveRecordToFront<Record>(line, found, line);
        if (found == scanStart) scanStart = afterStart;
    }
}

// Removes glyphs that are small in both directions: 2 x 2 goes, 1 x 3 stays. It handles the first
// line of the first root and does nothing on a list without one.
template <class Record>
void DropSpecks(BasicGlyphList<Record>& list) {
    Record* line = FirstLine(list);
    if (line == nullptr) return;
    for (Record* g = line->firstChild; g != nullptr;) {
        // Fetched first because removing g takes it out of the chain; the other filters below
        // follow the same pattern.
        Record* next = g->next;
        if (Width(*g) <= kSpeckSize && Height(*g) <= kSpeckSize) RemoveGlyphRecord(list, g);
        g = next;
    }
}

// `count` receives the number of glyphs before any removal, and GroupComponentsIntoGlyphs later
// uses it to decide whether the line has enough pieces to drop rules. A null or empty line leaves
// `count` as the caller set it.
template <class Record>
void DropTinyComponents(BasicGlyphList<Record>& list, Record* line, int32_t& count) {
    if (line == nullptr || line->firstChild == nullptr) return;
    int32_t n = 0;
    for (Record* g = line->firstChild; g != nullptr; g = g->next) ++n;
    count = n;
    if (n <= kTinyComponentLineCount) return;
    // Many glyphs alone do not make the small ones specks: a line across a
    // screenshot read at double size holds more than 200 letters, and the
    // dots of its i and j, its accents and stops are no larger than 4 x 4.
    // They go only from a line they crowd, as specks do.
    auto tiny = [](const Record& g) { return Width(g) <= kTinySize && Height(g) <= kTinySize; };
    int32_t tinyCount = 0;
    for (Record* g = line->firstChild; g != nullptr; g = g->next) tinyCount += tiny(*g) ? 1 : 0;
    if (kTinyShareOfCrowdedLine * tinyCount < n) return;
    for (Record* g = line->firstChild; g != nullptr;) {
        Record* next = g->next;
        if (tiny(*g)) RemoveGlyphRecord(list, g);
        g = next;
    }
}

// Takes a size estimate of its own, because it runs before the pipeline's first one. Heights are
// compared with a third of it: for h = 30 a piece of 9 rows whose bottom lies on rows 0..5 goes,
// one of 10 rows stays.
void DropLowSmallParts(InstanceId id, GlyphList& list, GlyphRecord* line) {
    if (line == nullptr || line->firstChild == nullptr) return;
    uint16_t w = 0;
    uint16_t h = 0;
    EstimateGlyphSize(id, line, w, h);
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* next = g->next;
        if (3 * Height(*g) < h && g->bottom <= kLowestRowsTop) RemoveGlyphRecord(list, g);
        g = next;
    }
}

// The simpler grouping step of the fourteen-class mode, run ahead of GroupComponentsIntoGlyphs: a
// first walk removes specks and lone narrow pieces, a second joins thin pieces to the glyph on
// their left. The line must be sorted by left edge, since only the following record is looked at.
bool FilterAndJoinSmallComponents(GlyphRecord* line, GlyphList& list, LabelMap& map, int32_t imageWidth,
                                  uint16_t typicalWidth, uint16_t typicalHeight) {
    if (line == nullptr) return true;
    const int32_t w = typicalWidth;
    const int32_t h = typicalHeight;
    // Specks, and narrow pieces standing apart from what follows them.
    for (GlyphRecord* g = line->firstChild; g != nullptr;) {
        GlyphRecord* next = g->next;
        const int32_t gw = static_cast<int16_t>(Width(*g));
        const int32_t gh = static_cast<int16_t>(Height(*g));
        // For a typical size of 20 x 30 a speck is at most 3 columns wide and 5 rows high.
        const bool speck = 5 * gh < h && 5 * gw < w;
        // Distance is measured to the following glyph alone, so a narrow last glyph counts as
        // standing apart however close its left neighbour is. For w = 20 narrow means at most 6
        // columns, and apart means the next glyph begins more than 20 columns past this one's
        // right edge.
        const bool apart = 3 * gw < w && (next == nullptr || next->left - g->right > w);
        if (speck || apart) RemoveGlyphRecord(list, g);
        g = next;
    }
    // Thin pieces beside a glyph: at most two join it.
    const int32_t lineHeight = Height(*line);
    for (GlyphRecord* r = line->firstChild; r != nullptr; r = r->next) {
        // JoinComponent takes n into r, so r->next is then a new neighbour and is judged against
        // r's grown box.
        for (int joined = 0; joined < kMaxJoinedSmallPieces && r->next != nullptr; ++joined) {
            GlyphRecord* n = r->next;
            const int32_t nW = Width(*n);
            const int32_t nH = Height(*n);
            // The joined box must stay narrower than a typical glyph is high, which keeps two full
            // letters from being taken for one.
            const bool narrowUnion = std::max(r->right, n->right) - std::min(r->left, n->left) < h;
            // Asked before the first join only: r may have reached full height by taking a piece,
            // and that must not bar the second one.
            const bool lowFirst = joined > 0 || Height(*r) < h;
            // Small means clearly lower than both the line and a typical glyph, or a bare upright
            // stroke more than twice as high as it is wide.
            const bool small = (nH < 3 * lineHeight / 4 && nH < h) || nH > 2 * nW;
            if (!(narrowUnion && lowFirst && nW < w && small)) break;
            JoinComponent(map, imageWidth, list, r, n);
        }
    }
    return true;
}

// Looks for a band of pieces at the bottom or top of the line that a blank gap parts from the
// rest, strip by strip because such a band need not run along the whole line. The glyphs must be
// sorted by left edge, since a strip is a run of neighbouring records. `a` sets the gap needed,
// `h` is the typical glyph height. False means an empty line or box or no memory, with nothing
// removed.
template <class Record>
bool RemoveNeighbourLineParts(BasicGlyphList<Record>& list, Record* line, int32_t a, int32_t h,
                              bool removeFlatStrokes) {
    if (line == nullptr || line->firstChild == nullptr) return false;
    const int32_t H = line->top - line->bottom + 1;
    const int32_t W = line->right - line->left + 1;
    if (H <= 0 || W <= 0) return false;
    const int32_t n = std::max(2, W / kStripWidth);
    auto profileBlock = AllocDriverBlock<int32_t>(static_cast<size_t>(H));
    if (profileBlock == nullptr) return false;
    int32_t* profile = profileBlock.get();
    // A band may take up less than 40 % of the line's height, and it must begin within the outer
    // eighth of it.
    const int32_t l40 = (4 * H) / 10;
    const int32_t l8 = H / 8;

    Record* g = line->firstChild;
    for (int32_t i = 0; i < n && g != nullptr; ++i) {
        // The product is formed in 64 bits before dividing. For the last strip the end lies one
        // column past the line's right edge, so glyphs inside the line's box are all covered.
        const int32_t stripEnd = line->left + static_cast<int32_t>((int64_t{i} + 1) * W / n);
        std::fill_n(profile, H, 0);
        Record* stripFirst = g;
        while (g != nullptr && g->right <= stripEnd) {
            // Separators and very small boxes leave the profile alone, so a dot inside the gap
            // does not hide it. They are still tested below and go with the band they lie in.
            if (!g->separator && int64_t{Width(*g)} * Height(*g) >= kMinProfileArea) {
                // Clipped to the profile, since a glyph's box is not checked to lie inside the
                // line's box. Each row collects box widths, not ink, so a row is zero exactly
                // where no counted box crosses it.
                const int32_t from = std::max(0, g->bottom - line->bottom);
                const int32_t to = std::min(H - 1, g->top - line->bottom);
                for (int32_t r = from; r <= to; ++r) profile[r] += Width(*g);
            }
            g = g->next;
        }
        Record* stripEndRecord = g;
        // A glyph reaching past the strip's end is left for a later strip, so a strip can come out
        // empty.
        if (stripFirst == stripEndRecord) continue;

        // Bottom band rows t .. u - 1, gap rows u .. j - 1.
        int32_t t = 0;
        while (t < H && profile[t] == 0) ++t;
        int32_t u = t;
        while (u < H && profile[u] != 0) ++u;
        int32_t j = u;
        while (j < H && profile[j] == 0) ++j;
        // Top band rows i2 + 1 .. i1, gap rows i3 + 1 .. i2.
        int32_t i1 = H - 1;
        while (i1 > 0 && profile[i1] == 0) --i1;
        int32_t i2 = i1 > 0 ? i1 - 1 : 0;
        while (i2 > 0 && profile[i2] != 0) --i2;
        int32_t i3 = i2 > 0 ? i2 - 1 : 0;
        while (i3 > 0 && profile[i3] == 0) --i3;

        // Example with H = 64 and a = 8, so l8 = 8 and l40 = 25: a band on rows 0..9 (t = 0, u =
        // 10) and a gap on rows 10..15 (j = 16) qualifies, as 10 < 48, 0 < 8, 6 > 4 and 10 < 25.
        // The top band needs a gap larger than the whole of a, not half of it. A strip without an
        // inner gap has j = H and matches nothing here.
        if (u - t < H - j && t < l8 && j - u > a / 2 && u - t < l40) {
            // The bottom band belongs to the line below.
            for (Record* r = stripFirst; r != stripEndRecord;) {
                Record* next = r->next;
                const int32_t T = r->top - line->bottom;
                bool remove = false;
                // Pieces ending below the band's highest row go outright. One that reaches that
                // row may be a low stroke of this line, so its shape and neighbours are asked
                // first.
                if (T < u - 1) {
                    remove = true;
                } else if (T <= u) {
                    const Record* p = r->prev;
                    const Record* q = r->next;
                    // A low stroke of this line is over five times as wide as high, stands clear
                    // of both neighbours sideways, and lies less than a quarter of h below both
                    // their bottoms. It stays unless removeFlatStrokes is set; at either end of
                    // the line, where a neighbour is missing, it goes.
                    const bool flatStroke = Width(*r) > 5 * Height(*r) && p != nullptr && q != nullptr &&
                                            r->left > p->right && q->left > r->right &&
                                            (p->bottom - r->top) * 4 < h && (q->bottom - r->top) * 4 < h;
                    remove = removeFlatStrokes || !flatStroke;
                }
                if (remove) RemoveGlyphRecord(list, r);
                r = next;
            }
        } else if (i1 - i2 < i3 && H - i1 < l8 && i2 - i3 > a && i1 - i2 < l40) {
            // The top band belongs to the line above.
            for (Record* r = stripFirst; r != stripEndRecord;) {
                Record* next = r->next;
                // i2 is the highest blank row under the band, so counted pieces reaching it belong
                // to the band, and the line's own pieces end lower.
                if (r->top - line->bottom >= i2) RemoveGlyphRecord(list, r);
                r = next;
            }
        }
    }
    return true;
}

namespace {

// Labelled pixels of a box (rows bottom + 1 .. top - 1, columns left ..
// right - 1) and how many of them have a labelled up-right and down-right neighbour.
struct SlantCounts {
    // The base both other counts are set against, so that the measure does not depend on glyph
    // size.
    int64_t pixels = 0;
    int64_t upRight = 0;
    int64_t downRight = 0;
};

// Adds to `counts`, so a caller can sum several boxes. The outer rows and the last column are left
// out because each pixel looks one row up, one row down and one column right; for a box inside the
// map this keeps all reads inside it. A box of fewer than three rows or two columns therefore adds
// nothing. Any label counts as ink, also that of another component.
void CountSlant(const LabelMap& map, int32_t imageWidth, int32_t left, int32_t top, int32_t right, int32_t bottom,
                SlantCounts& counts) {
    for (int32_t y = bottom + 1; y <= top - 1; ++y) {
        const int16_t* row = map.labels + static_cast<int64_t>(y) * imageWidth;
        // Rows are stored bottom first, so the next row in memory is the one above.
        const int16_t* above = row + imageWidth;
        const int16_t* below = row - imageWidth;
        for (int32_t x = left; x <= right - 1; ++x) {
            if (row[x] == 0) continue;
            ++counts.pixels;
            if (above[x + 1] != 0) ++counts.upRight;
            if (below[x + 1] != 0) ++counts.downRight;
        }
    }
}

}  // namespace

// Slant per mille: positive when strokes rise to the right. A one-pixel diagonal in a 5 x 5 box
// has three counted pixels, each with an up-right and none with a down-right neighbour, and gives
// 1000; an upright stroke has as many of one as of the other and gives 0. `pixels` lets the caller
// tell that 0 from the 0 of a box where nothing was counted.
int32_t MeasureSlant(const LabelMap& map, int32_t imageWidth, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int64_t& pixels) {
    SlantCounts c;
    CountSlant(map, imageWidth, left, top, right, bottom, c);
    pixels = c.pixels;
    return c.pixels == 0 ? 0 : static_cast<int32_t>((c.upRight - c.downRight) * 1000 / c.pixels);
}

// Sums the counts of all glyphs before dividing, so large glyphs weigh more than dots. With
// whole-number division the line counts as slanted from 32 per mille on. No line or no counted
// pixel means upright.
template <class Record>
bool IsLineSlanted(BasicGlyphList<Record>& list, const LabelMap& map, const base::BITMAPPTR& image) {
    Record* line = FirstLine(list);
    if (line == nullptr) return false;
    const int32_t width = static_cast<uint16_t>(image.header->width);
    SlantCounts c;
    for (Record* g = line->firstChild; g != nullptr; g = g->next) CountSlant(map, width, g->left, g->top, g->right, g->bottom, c);
    return c.pixels > 0 && (c.upRight - c.downRight) * 1000 / c.pixels > kSlantedLine;
}

// Blank columns between P and the nearest ink on its left, within S's box, looked for on P's
// bottom and top rows. Overlapping boxes say little about that distance when S overhangs P. With P
// starting at column 50 and ink at 44 on one row and 47 on the other, the result is 49 - 47 = 2.
// When neither row has ink, `best` stays 0 and the large result speaks against joining.
template <class Record>
int32_t MeasureLeftInkGap(const Record& s, const Record& p, const LabelMap& map, int32_t imageWidth) {
    int32_t best = 0;
    for (const int32_t row : {static_cast<int32_t>(p.bottom), static_cast<int32_t>(p.top)}) {
        // A row of P above or below S cannot meet S's ink and is not scanned.
        if (row < s.bottom || row > s.top) continue;
        const int16_t* labels = map.labels + static_cast<int64_t>(row) * imageWidth;
        int32_t found = 0;
        for (int32_t x = p.left - 1; x >= s.left && x >= 0; --x) {
            if (labels[x] != 0) {
                found = x;
                break;
            }
        }
        best = std::max(best, found);
    }
    return p.left - 1 - best;
}

// Three flat bars over each other (as in Xi): S and P are stacked flat
// pieces, N (after P) is flat too and all three share most of P's columns
// within a glyph's height. Joins P and N into S through `join`; true when
// it did.
template <class Record, class Join>
bool JoinThreeBars(Record* S, Record* P, const Record* U, int32_t w, Join& join) {
    // Fetched before any join, because joining P into S takes P out of the chain.
    Record* N = P->next;
    if (N == nullptr) return false;
    auto flat = [](const Record* r) { return 2 * Height(*r) < Width(*r); };
    if (!flat(S) || !flat(P) || !flat(N)) return false;
    const int32_t pW = Width(*P);
    // The middle bar must be wider than two thirds of a typical glyph, so short dashes and dots
    // over each other do not pass.
    if (3 * pW <= 2 * w) return false;
    const int32_t sharedSP = std::min(S->right, P->right) - std::max(S->left, P->left);
    const int32_t sharedPN = std::min(P->right, N->right) - std::max(P->left, N->left);
    if (2 * sharedSP <= pW || 2 * sharedPN <= pW) return false;
    // U is the upper one of S and P, so this is the height from the upper bar to the third; it
    // must stay below one and a half typical widths.
    const int32_t span = std::max(U->top, N->top) - std::min(U->bottom, N->bottom);
    if (2 * span >= 3 * w) return false;
    // Unlike a mark join, this one leaves the flag as it was. The blank-row trimming looks at
    // grouped glyphs only, so this join alone does not expose the bars to being cut apart again.
    const uint8_t grouped = S->grouped;
    join(S, P);
    join(S, N);
    S->grouped = grouped;
    return true;
}

// Joins labelled pieces into glyphs. Each S is compared with the pieces after it by two sets of
// rules: one for pieces apart sideways or lying over each other, one for pieces that meet sideways
// and share rows. Needs the glyphs sorted by left edge. It ends with the removal of small pieces
// that nothing took. False means a null line or a pair whose slant could not be counted; joins
// made up to then remain.
template <class Record>
bool GroupComponentsIntoGlyphs(Record* line, BasicGlyphList<Record>& list, bool slanted, LabelMap& map,
                               int32_t imageWidth, uint16_t typicalWidth, uint16_t typicalHeight, int32_t count,
                               int32_t pieceRatioTenths, uint8_t variants) {
    if (line == nullptr) return false;
    const int32_t w = typicalWidth;
    const int32_t h = typicalHeight;
    // The ink a piece needs to mean something: a hundredth of the typical box, at least 3. A size
    // of 20 x 30 gives 6.
    const int32_t f = std::max<int32_t>(3, w * h / 100);

    // Over-wide pieces (rules, underlines) go first.
    if (count > 2) {
        // Skipped for a line of one or two pieces, where a wide piece may be all there is to read.
        for (Record* g = line->firstChild; g != nullptr;) {
            Record* next = g->next;
            const int32_t gw = Width(*g);
            // For w = 20, anything wider than 140 columns goes, and a piece of 60 columns goes at
            // 5 rows of height but stays at 6.
            if (gw > 7 * w || (gw > 2 * w && Height(*g) * 10 < gw)) RemoveGlyphRecord(list, g);
            g = next;
        }
    }

    const bool stackedAreaRule = (variants & kGroupStackedAreaRule) != 0;
    const bool threeBarJoin = (variants & kGroupThreeBarJoin) != 0;

    auto join = [&](Record* S, Record* P) { JoinComponent(map, imageWidth, list, S, P); };

    for (Record* S = line->firstChild; S != nullptr; S = S->next) {
        Record* P = S->next;
        while (P != nullptr) {
            const int32_t sW = Width(*S), pW = Width(*P);
            const int32_t sH = Height(*S), pH = Height(*P);
            // One more than the number of blank columns between the boxes: S ending at 20 and P
            // starting at 21 give 1. Negative values are overlaps: columns 10..20 and 15..30 give
            // -5, that is ov = 6 shared columns.
            const int32_t g = std::max(S->left, P->left) - std::min(S->right, P->right);
            const int32_t ov = 1 - g;
            const int32_t topU = std::max(S->top, P->top);
            const int32_t botU = std::min(S->bottom, P->bottom);
            // True when one piece lies wholly above the other.
            const bool disjoint = std::min(S->top, P->top) < std::max(S->bottom, P->bottom);
            // Later pieces start no further left, so none of them can come nearer to S.
            if (g > w) break;  // S has no further partner

            bool doJoin = false;
            bool markGrouped = false;
            // Reached with at least one blank column between the pieces, or with one above the
            // other. What is left for the other branch are pieces that touch or overlap sideways
            // and share rows.
            if (g >= 2 || disjoint) {
                // The upper piece (the mark) and the lower one (the body); with equal tops P
                // counts as the upper.
                const Record* U = (S->top > P->top) ? S : P;
                const Record* Lo = (U == S) ? P : S;
                // Two low fragments one blank column apart that together span at most a third of
                // the glyph height are taken for parts of one mark.
                if (g <= 2 && !disjoint && 3 * (topU - botU) <= h) {
                    doJoin = true;
                } else if (disjoint && S->inkCount > f &&
                           (P->inkCount > f || (2 * P->inkCount > f && 2 * pW >= sW && P->right <= S->right))) {
                    const int32_t loW = Width(*Lo);
                    // Stacked pieces must share a column or more. On a slanted line the upper
                    // piece may also lie up to a fifth of w to the side, provided the lower one is
                    // narrower than half of w and ends further left, as a leaning stem does under
                    // its dot.
                    if (g < 0 || (g == 0 && (U->right >= Lo->right || U->left >= Lo->left)) ||
                        (5 * g < w && slanted && Lo->right < U->right && 2 * loW < w)) {
                        // L is how far the mark may stand above the body. With w = 20 and h = 32,
                        // a wider piece of 12 columns gives M = 36 and L = 16; one of 14 gives M =
                        // 42 and L = 8. When neither piece touches the line's outer edge in its
                        // own direction, L is at least 32 / 3 = 10.
                        const int32_t M = 3 * std::max(sW, pW);
                        int32_t L = (2 * w >= M) ? h / 2 : h / 4;
                        if (U->top != line->top && Lo->bottom != line->bottom) L = std::max(L, h / 3);
                        // Either P lies within S's columns, or the body starts not much further
                        // right than the mark and both end at about the same column.
                        const bool aligned = (P->left >= S->left && P->right <= S->right) ||
                                             (Lo->left - U->left < w / 3 && std::abs(S->right - P->right) < w / 2);
                        // 1 when the mark sits directly on the row above the body.
                        const int32_t rise = U->bottom - Lo->top;
                        // Besides a small enough rise, two small pieces of about equal area may
                        // join across a larger gap, as long as their tops are at most one glyph
                        // height apart.
                        const bool close =
                            rise < L || (rise == L && U->inkCount > kLimitMarkInk * f) ||
                            (std::abs(pH * pW - sH * sW) < w * h / 8 && std::abs(S->top - P->top) <= h &&
                             sH * sW < w * h / 4 && M < 2 * w);
                        if (aligned && close) {
                            // A mark much larger than the body below it is a
                            // neighbour line's letter, unless their bottoms lie close.
                            const int64_t areaU = int64_t{Width(*U)} * Height(*U);
                            const int64_t areaLo = int64_t{Width(*Lo)} * Height(*Lo);
                            // With h = 30, a mark of 20 x 20 over a body of 8 x 8 (400 against 6 x
                            // 64 = 384) is refused unless the bottoms lie less than 10 rows apart.
                            // Instances without the rule join in either case.
                            if (!stackedAreaRule || areaU < 6 * areaLo || 3 * (U->bottom - Lo->bottom) < h) {
                                doJoin = true;
                                // Remembers that the glyph was stacked from pieces, which makes it
                                // a candidate for the blank-row trimming if it later reads badly.
                                markGrouped = true;
                            }
                        } else if (aligned && threeBarJoin && JoinThreeBars(S, P, U, w, join)) {
                            P = S->next;  // S took P and the bar after it: look again from S
                            continue;
                        }
                    }
                }
            } else {
                // Sharing is judged against the narrower piece, so a small part lying inside a
                // wide one counts as fully shared.
                const int32_t nW = std::min(sW, pW);
                const int32_t xW = std::max(sW, pW);
                bool ok = true;
                bool skip = false;
                // Doubtful sharing. With pieces 14 and 20 columns wide, 10 shared columns pass on
                // as a join, 9 to 6 come to the closer test, and 5 or fewer (7 x 5 < 3 x 14) mean
                // two glyphs. Pieces under 3 columns are too narrow for these ratios and skip the
                // test.
                if (4 * ov < 3 * nW && (xW >= 4 * nW || 3 * ov < 2 * nW) && nW >= 3) {
                    // In between, the pieces join on an upright line only, and then only if P is
                    // not a narrow, low piece near S's foot, which is more likely a glyph of its
                    // own.
                    if (7 * ov < 3 * nW) skip = true;
                    else ok = !slanted && (sW < 3 * pW || h < 2 * pH || h < 4 * (P->bottom - S->bottom));
                }
                if (!skip) {
                    // A narrow, low piece near S's foot and towards its right may just be a stop
                    // tucked under an overhang. With a ratio of 30 narrow means less than a third
                    // of S's width. The real ink distance decides, and a quarter of w or more
                    // keeps the two apart.
                    if (ok && pieceRatioTenths * pW < 10 * sW && 3 * pH < h && 4 * std::abs(S->bottom - P->bottom) < h &&
                        S->left + w / 2 < P->left && S->right - w / 4 < P->right) {
                        ok = 4 * MeasureLeftInkGap(*S, *P, map, imageWidth) < w;
                    }
                    if (ok && sH >= h && pH >= h && 7 * std::abs(pH - sH) < h && 6 * std::abs(sW - pW) < w) {
                        // Two full-height pieces of one size: do not join a leaning one to an upright one.
                        int64_t pixels = 0;
                        // CountSlant leaves out the lowest and highest row, so a box of fewer than
                        // three rows has nothing to measure.
                        if (sH < 3) return false;
                        const int32_t sSlant = MeasureSlant(map, imageWidth, S->left, S->top, S->right, S->bottom, pixels);
                        if (pixels == 0) return false;
                        if (sSlant > kSlantedPiece) {
                            if (pH < 3) return false;
                            const int32_t pSlant =
                                MeasureSlant(map, imageWidth, P->left, P->top, P->right, P->bottom, pixels);
                            if (pixels == 0) return false;
                            ok = pSlant <= kSlantedPiece;
                        }
                    }
                    doJoin = ok;
                }
            }

            if (doJoin) {
                // Set before the join, on the record that stays in the line.
                if (markGrouped) S->grouped = 1;
                join(S, P);
                // S's box has grown, so pieces passed over before may fit now. Each join takes one
                // record out of the line, so starting again comes to an end.
                P = S->next;  // start again after S
            } else {
                P = P->next;
            }
        }
    }

    // Leftovers: small pieces that no glyph took.
    for (Record* g = line->firstChild; g != nullptr;) {
        Record* next = g->next;
        bool remove = false;
        // With f = 6: more than 18 ink pixels stay and 6 or fewer go. From 7 to 18 a piece goes
        // when it touches the line's top edge, and otherwise stays if a neighbour shares rows with
        // it.
        if (g->inkCount > 3 * f) {
            remove = false;
        } else if (g->inkCount <= f) {
            remove = true;
        } else if (g->top == line->top) {
            remove = true;
        } else {
            const Record* p = g->prev;
            const Record* q = g->next;
            // Rows alone are compared, not the distance sideways. The left neighbour has already
            // passed this filter, so a removed piece cannot vouch for the next one.
            const bool prevOverlaps = p != nullptr && p->bottom < g->top && p->top > g->bottom;
            const bool nextOverlaps = q != nullptr && q->bottom < g->top && q->top > g->bottom;
            remove = !prevOverlaps && !nextOverlaps;
        }
        if (remove) RemoveGlyphRecord(list, g);
        g = next;
    }
    return true;
}

// Cuts each glyph out of the label map into a bitmap of its own, after which the map is no longer
// needed. On false some glyphs may have bitmaps already; they belong to their records and
// FreeGlyphList releases them.
template <class Record>
bool BuildGlyphBitmaps(Record* line, const LabelMap& map, const base::BITMAPPTR& image) {
    if (line == nullptr || line->firstChild == nullptr) return false;
    const int32_t imageWidth = static_cast<uint16_t>(image.header->width);
    for (Record* g = line->firstChild; g != nullptr; g = g->next) {
        const int32_t gw = Width(*g);
        const int32_t gh = Height(*g);
        auto* bitmap = static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(int64_t{gw} * gh)));
        if (bitmap == nullptr) return false;
        // Background first, so only ink has to be written below.
        std::memset(bitmap, 0xFF, static_cast<size_t>(int64_t{gw} * gh));
        // Only pixels with the glyph's own label become ink, which keeps a neighbour reaching into
        // the box out of the bitmap. Pieces joined into one glyph must therefore carry its label
        // in the map by now.
        const int16_t label = static_cast<int16_t>(g->label);
        for (int32_t y = g->bottom; y <= g->top; ++y) {
            const int16_t* row = map.labels + static_cast<int64_t>(y) * imageWidth;
            uint8_t* out = bitmap + static_cast<int64_t>(y - g->bottom) * gw;
            for (int32_t x = g->left; x <= g->right; ++x) {
                if (row[x] == label) out[x - g->left] = 0;
            }
        }
        // The old bitmap goes only once the new one is complete.
        DriverFree(g->bitmap);
        g->bitmap = bitmap;
    }
    return true;
}

// Releases what the records own before the pool that holds the records; the other way round the
// bitmap pointers would be lost. The list can afterwards be set up again with InitGlyphList, as
// the gap filling does.
template <class Record>
void FreeGlyphList(BasicGlyphList<Record>& list) {
    for (Record* root = GetGlyphListRoot(list); root != nullptr; root = root->next) {
        for (Record* line = root->firstChild; line != nullptr; line = line->next) {
            for (Record* g = line->firstChild; g != nullptr; g = g->next) {
                DriverFree(g->bitmap);
                g->bitmap = nullptr;
                // Decided when the template is compiled: a record type without such arrays has no
                // code here, so one function serves both kinds of record.
                if constexpr (requires { g->piece.ownedArrays; }) {
                    // Arabic pieces own arrays of their own as well.
                    for (void*& array : g->piece.ownedArrays) {
                        std::free(array);
                        array = nullptr;
                    }
                }
            }
        }
    }
    FreeGlyphListPool(list);
    list.pool = nullptr;
}

namespace {

// Puts class `cls` at `distance` into the list in distance order when it is
// not there (the last candidate goes when the list is full and it lies further).
void KeepCandidate(CandidateList& list, uint16_t cls, uint16_t distance) {
    // The stored count is limited to the array size before it is used as an index.
    const int count = std::min<int>(list.count, kMaxCandidates);
    for (int k = 0; k < count; ++k)
        if (list.classes[k] == cls) return;
    // A newcomer goes behind candidates at the same distance, so an equal reading that was there
    // first keeps its rank.
    int at = 0;
    while (at < count && list.distances[at] <= distance) ++at;
    if (at >= kMaxCandidates) return;
    // In a full list the last candidate drops out to make room. Adding 2000 to distances 1500,
    // 1900, 2100 gives at = 2: the 2100 moves to slot 3, the newcomer takes slot 2 and the count
    // becomes 4.
    const int kept = std::min(count, kMaxCandidates - 1);
    for (int k = kept; k > at; --k) {
        list.classes[k] = list.classes[k - 1];
        list.distances[k] = list.distances[k - 1];
    }
    list.classes[at] = cls;
    list.distances[at] = distance;
    list.count = static_cast<uint16_t>(kept + 1);
}

}  // namespace

// Classifies the trimmed part of G (bitmap `part`, box `box`, `ink` pixels)
// and, when its best fitting distance is below G's `distance`, puts it in
// G's place: bitmap (taken over), box, candidates, ink and position flags.
// False when the part cannot be classified (the trimming stops).
bool AdoptTrimmedPartIfCloser(AlphabeticLineContext& context, GlyphRecord* G, DriverBlock<uint8_t>& part,
                              const base::Rect16& box, int64_t ink, uint16_t distance, uint16_t w, uint16_t h,
                              const ClassMask& mask) {
    const InstanceId id = context.instance;
    // A copy, so G keeps its own list unless the part wins.
    CandidateList trial = G->candidates;
    if (!ClassifyTrial(context, part.get(), box, trial, w, h, mask)) return false;
    // Flags of the cut box, not of G's old one: a letter without its mark sits differently in the
    // line, and the distance below is picked to suit these flags.
    const uint16_t flags = ComputeGlyphPositionFlags(id, box, G->prev, G->next, context.baseline, w, h, 0);
    const uint16_t d = BestFittingDistance(id, trial.classes, trial.distances, trial.count, flags);
    // Not an error: G stays whole, `part` still belongs to the caller, and the trimming goes on
    // with the next glyph.
    if (d >= distance) return true;
    // A glyph read as i or j loses its dot when it is cut, and its bare stem
    // may then read better as z, l or t. The letter stays among the part's
    // candidates at the distance the whole glyph read, so the word passes can
    // still take it where it makes a known word.
    const uint16_t dotted = G->candidates.classes[0];
    const bool keepDotted = G->candidates.count > 0 && (dotted == ClassOfCode(id, 'i') || dotted == ClassOfCode(id, 'j'));
    // From here the part replaces the glyph. Bitmap and box must change together, since the box
    // gives the bitmap's row length.
    DriverFree(G->bitmap);
    G->bitmap = part.release();
    G->SetBox(box);
    G->candidates.count = trial.count;
    std::copy(std::begin(trial.classes), std::end(trial.classes), std::begin(G->candidates.classes));
    std::copy(std::begin(trial.distances), std::end(trial.distances), std::begin(G->candidates.distances));
    G->candidates.marker = trial.marker;
    // Comes after the new list is copied, which would overwrite it, and before the reranking, so
    // that the dotted letter is ranked with the others.
    if (keepDotted) KeepCandidate(G->candidates, dotted, distance);
    G->inkCount = static_cast<int32_t>(ink);
    G->positionFlags = flags;
    // Last, because it works on the record and needs the new candidates and position flags in
    // place.
    RerankCandidatesByPosition(context, *G);
    return true;
}

namespace {

// True when the first or the second candidate of the list is class i or j.
bool ReadsDottedLetter(const CandidateList& candidates, int iClass, int jClass) {
    // A count below 2 shortens the walk, so an empty list reads as no dotted letter.
    const int n = std::min<int>(candidates.count, 2);
    for (int k = 0; k < n; ++k) {
        if (candidates.classes[k] == iClass || candidates.classes[k] == jClass) return true;
    }
    return false;
}

}  // namespace

// Second look at stacked glyphs that read badly: cut at the lowest blank band, classify the larger
// part and keep it if it reads closer. In the loop `continue` passes over one glyph while `return`
// ends the trimming for the rest of the line. It needs the bitmaps, the class readings and the
// baseline in `context`.
void TrimGlyphAtBlankRows(AlphabeticLineContext& context, GlyphRecord* line, uint16_t w, uint16_t h,
                          const ClassMask& mask, uint8_t italic) {
    if (line == nullptr) return;
    const InstanceId id = context.instance;
    const CutOutRules& rules = ProfileOf(id).cutOut;
    const int iClass = ClassOfCode(id, 'i');
    const int jClass = ClassOfCode(id, 'j');
    // These characters have a blank band by nature, so a narrow glyph read as one of them is left
    // whole. A wide one may be a letter with something stray above it and is still looked at.
    const int narrowWithBlankBand[] = {iClass, jClass, ClassOfCode(id, ':'), ClassOfCode(id, ';'),
                                       ClassOfCode(id, '?'), ClassOfCode(id, '!')};
    for (GlyphRecord* G = line->firstChild; G != nullptr; G = G->next) {
        const uint16_t distance = G->candidates.distances[0];
        const int cls = G->candidates.classes[0];
        if (G->separator || !G->grouped || distance < kTrimDistance || G->bitmap == nullptr) continue;
        const int gw = Width(*G);
        const int rows = Height(*G);
        if (3 * gw <= 2 * w &&
            std::find(std::begin(narrowWithBlankBand), std::end(narrowWithBlankBand), cls) !=
                std::end(narrowWithBlankBand)) {
            continue;
        }
        // strchr also finds the string's closing zero, so without the last test a class whose code
        // has a zero low byte would count as listed.
        if (rules.detachedMarkLetters != nullptr &&
            std::strchr(rules.detachedMarkLetters, static_cast<char>(ClassCode(id, cls) & 0xFF)) != nullptr &&
            (ClassCode(id, cls) & 0xFF) != 0)
            continue;
        // Applies to distances 1901 to 2099, and ends the pass for the whole line, not just for
        // this glyph.
        if (!rules.noItalicDotStop && italic && distance < kItalicDotDistance && (cls == iClass || cls == jClass))
            return;
        if (rules.italicDottedUntrimmed && italic && ReadsDottedLetter(G->candidates, iClass, jClass)) continue;

        // The first band of blank rows from the bottom.
        int u = -1;
        // u becomes the last ink row below the band and t the first ink row above it. Ink on rows
        // 0..2 and 5..9 of ten gives u = 2 and t = 5. Blank rows at the very bottom leave u at -1,
        // so the search goes on past them.
        int t = -1;
        for (int r = 0; r < rows; ++r) {
            const uint8_t* row = G->bitmap + static_cast<int64_t>(r) * gw;
            const bool ink = std::memchr(row, 0, static_cast<size_t>(gw)) != nullptr;
            if (u < 0) {
                if (!ink) {
                    u = r - 1;
                    t = r + 1;
                }
            } else if (ink) {
                t = r;
                break;
            }
        }
        if (u < 0) continue;

        // Keep the larger part.
        base::Rect16 box = G->Box();
        int first = 0;
        int count = 0;
        // The lower part has u + 1 rows and the upper rows - t, so the lower one is kept only when
        // it is at least two rows higher; otherwise the upper one is. In the example above 2 > 5
        // fails, rows 5..9 stay and the box's bottom rises by 5.
        if (u > rows - t) {
            first = 0;
            count = u + 1;
            box.top = static_cast<int16_t>(G->bottom + u);
        } else {
            first = t;
            count = std::max(0, rows - t);
            box.bottom = static_cast<int16_t>(G->bottom + t);
        }
        DriverBlock<uint8_t> part(static_cast<uint8_t*>(DriverMalloc(static_cast<size_t>(int64_t{gw} * count))));
        if (part == nullptr) return;
        std::memcpy(part.get(), G->bitmap + static_cast<int64_t>(first) * gw, static_cast<size_t>(int64_t{gw} * count));
        int64_t ink = 0;
        for (int64_t i = 0; i < int64_t{gw} * count; ++i) ink += part.get()[i] == 0;
        // The part must hold at least four fifths of the glyph's ink: of 100 pixels, 80 go on and
        // 79 end the trimming of the line. A lighter part means the band divides the letter
        // itself.
        if (5 * ink < 4 * int64_t{G->inkCount}) return;

        if (!AdoptTrimmedPartIfCloser(context, G, part, box, ink, distance, w, h, mask)) return;
    }
}

// Narrows bitmap and box in place. The buffer keeps its size: the cropped rows are packed at its
// start with the new, shorter row length and the rest is background. Bitmap and box must be used
// together afterwards, as the old width no longer fits the data.
void CropBitmapToInkColumns(uint8_t* bitmap, base::Rect16& box) {
    if (bitmap == nullptr) return;
    const int32_t width = box.right - box.left + 1;
    const int32_t rows = box.top - box.bottom + 1;
    if (width <= 0 || rows <= 0) return;
    int32_t first = width;
    int32_t last = -1;
    for (int32_t y = 0; y < rows; ++y) {
        const uint8_t* row = bitmap + static_cast<int64_t>(y) * width;
        for (int32_t x = 0; x < width; ++x) {
            if (row[x] != 0) continue;
            first = std::min(first, x);
            last = std::max(last, x);
        }
    }
    // Covers a bitmap without ink (last is -1), ink in a single column, and ink that already
    // reaches both sides; all three are left as they are.
    if (last - first < 1 || (first == 0 && last == width - 1)) return;
    const int32_t kept = last - first + 1;
    // Gathered in a second buffer because the original is wiped before the rows are written back.
    // Without memory the bitmap and box stay uncropped, which is still a matching pair.
    auto gathered = AllocDriverBlock<uint8_t>(static_cast<size_t>(int64_t{kept} * rows));
    if (gathered == nullptr) return;
    for (int32_t y = 0; y < rows; ++y)
        std::memcpy(gathered.get() + static_cast<int64_t>(y) * kept, bitmap + static_cast<int64_t>(y) * width + first,
                    static_cast<size_t>(kept));
    std::memset(bitmap, 0xFF, static_cast<size_t>(int64_t{width} * rows));
    std::memcpy(bitmap, gathered.get(), static_cast<size_t>(int64_t{kept} * rows));
    // right is set first because both edges are counted from the old left. With left = 40, first =
    // 2 and last = 9 the box becomes 42..49; the other order would give a right edge of 51.
    box.right = static_cast<int16_t>(box.left + last);
    box.left = static_cast<int16_t>(box.left + first);
}

namespace {

// A null list holds nothing. Code 0 is refused because strchr would match the string's closing
// zero, and codes above 0xFF because the cast to char would turn them into other characters.
bool CodeListed(const char* codes, uint16_t code) {
    return codes != nullptr && code != 0 && code <= 0xFF && std::strchr(codes, static_cast<char>(code)) != nullptr;
}

int64_t CountInk(const uint8_t* bitmap, int64_t bytes) {
    int64_t ink = 0;
    for (int64_t i = 0; i < bytes; ++i) ink += bitmap[i] == 0;
    return ink;
}

// Greek: the mark cut off a glyph may be the dialytika of the iota after it.
// When the mark sits over that iota and the two read as iota with
// dialytika, the iota takes the joined bitmap.
void GiveMarkToFollowingIota(AlphabeticLineContext& context, GlyphRecord* G, uint8_t* mark, base::Rect16 markBox,
                             uint16_t w, uint16_t h, const ClassMask& mask) {
    const InstanceId id = context.instance;
    GlyphRecord* next = G->next;
    // The iota needs a bitmap to be joined with and a reading to be recognised by.
    if (next == nullptr || next->separator || next->bitmap == nullptr || next->candidates.count == 0) return;
    const uint16_t nextCode = ClassCode(id, next->candidates.classes[0]);
    if (nextCode != 'i' && nextCode != kGreekIotaTonos) return;
    // Crops the caller's mark buffer in place, while markBox is a copy, so the caller's box keeps
    // its old columns. The distance below needs the true right edge of the mark's ink.
    CropBitmapToInkColumns(mark, markBox);
    // For an iota 8 columns wide starting at column 60 the mark must reach column 57 or further,
    // and the two tops may differ by at most 2 rows.
    if (2 * (next->left - markBox.right) >= Width(*next) || std::abs(markBox.top - next->top) > 2) return;
    base::Rect16 unionBox{};
    DriverBlock<uint8_t> joined = UnionGlyphBitmaps(&unionBox, markBox, next->Box(), mark, next->bitmap);
    if (joined == nullptr) return;
    CandidateList trial = next->candidates;
    if (!ClassifyTrial(context, joined.get(), unionBox, trial, w, h, mask) || trial.count == 0) return;
    const uint16_t code = ClassCode(id, trial.classes[0]);
    // Until this test passes the iota's record is unchanged; the joined bitmap is released on its
    // own when the function returns early.
    if (code != kGreekCapitalIotaDialytika && code != kGreekIotaDialytika) return;
    const int64_t bytes = int64_t{unionBox.right - unionBox.left + 1} * (unionBox.top - unionBox.bottom + 1);
    DriverFree(next->bitmap);
    next->bitmap = joined.release();
    next->SetBox(unionBox);
    // Marks the reading as settled: the scripted line classifier above skips glyphs with this
    // flag.
    next->preClassified = 1;
    next->candidates.count = trial.count;
    std::copy(std::begin(trial.classes), std::end(trial.classes), std::begin(next->candidates.classes));
    std::copy(std::begin(trial.distances), std::end(trial.distances), std::begin(next->candidates.distances));
    next->candidates.marker = trial.marker;
    next->positionFlags = ComputeGlyphPositionFlags(id, unionBox, next->prev, next->next, context.baseline,
                                                    context.typicalWidth, context.typicalHeight, 0);
    next->flagsSource = next->positionFlags != 0 ? kMeasuredFlagsSource : 0;
    // Counted again because the joined bitmap holds the mark's ink as well as the iota's.
    next->inkCount = static_cast<int32_t>(CountInk(next->bitmap, bytes));
}

}  // namespace

// Works like TrimGlyphAtBlankRows with other rules for what stays whole: the exempt letters come
// from the profile as codes, letters with detached marks are weighed by ink, the cut-off part may
// go to a following iota, and the kept part is also cropped sideways. Here too `return` ends the
// pass for the whole line.
void TrimGlyphAtBlankRowsNewer(AlphabeticLineContext& context, GlyphRecord* line, uint16_t w, uint16_t h,
                               const ClassMask& mask) {
    if (line == nullptr) return;
    const InstanceId id = context.instance;
    const CutOutRules& rules = ProfileOf(id).cutOut;
    for (GlyphRecord* G = line->firstChild; G != nullptr; G = G->next) {
        const uint16_t distance = G->candidates.distances[0];
        const int cls = G->candidates.classes[0];
        if (G->separator || !G->grouped || distance < kTrimDistance || G->bitmap == nullptr) continue;
        const uint16_t code = ClassCode(id, cls);
        const int gw = Width(*G);
        const int rows = Height(*G);
        if (3 * gw <= 2 * w && CodeListed(rules.narrowUntrimmed, code)) continue;
        if (CodeListed(rules.alwaysUntrimmed, code)) continue;

        // r0: the first blank row from the bottom; r1: the first ink row above it.
        int r0 = -1;
        // Stays at `rows` when only blank rows follow r0, which makes the upper part empty.
        int r1 = rows;
        for (int r = 0; r < rows; ++r) {
            const bool ink = std::memchr(G->bitmap + static_cast<int64_t>(r) * gw, 0, static_cast<size_t>(gw)) != nullptr;
            if (r0 < 0) {
                if (!ink) r0 = r;
            } else if (ink) {
                r1 = r;
                break;
            }
        }
        if (r0 < 0) continue;
        const int upperRows = rows - r1;
        // r0 is the height of the lower part, which again must be at least two rows higher to be
        // kept. Ink on rows 0..2 and 5..9 gives r0 = 3, r1 = 5 and five upper rows; 5 < 2 fails
        // and the upper part stays.
        const bool keepLower = upperRows < r0 - 1;
        base::Rect16 box = G->Box();
        base::Rect16 otherBox = G->Box();
        int keptFirst = 0, keptCount = 0, otherFirst = 0, otherCount = 0;
        if (keepLower) {
            keptFirst = 0;
            keptCount = r0;
            box.top = static_cast<int16_t>(G->bottom + r0 - 1);
            otherFirst = r1;
            otherCount = upperRows;
            otherBox.bottom = static_cast<int16_t>(G->bottom + r1);
        } else {
            keptFirst = r1;
            keptCount = upperRows;
            box.bottom = static_cast<int16_t>(G->bottom + r1);
            otherFirst = 0;
            otherCount = r0;
            otherBox.top = static_cast<int16_t>(G->bottom + r0 - 1);
        }
        // Happens when the ink below the band is a single row and nothing lies above it: there is
        // no part to keep.
        if (keptCount <= 0) continue;
        auto kept = AllocDriverBlock<uint8_t>(static_cast<size_t>(int64_t{gw} * keptCount));
        // At least one byte per column is asked for, so a null result means lack of memory and not
        // an empty part.
        auto other = AllocDriverBlock<uint8_t>(static_cast<size_t>(int64_t{gw} * std::max(1, otherCount)));
        if (kept == nullptr || other == nullptr) return;
        std::memcpy(kept.get(), G->bitmap + static_cast<int64_t>(keptFirst) * gw, static_cast<size_t>(int64_t{gw} * keptCount));
        if (otherCount > 0)
            std::memcpy(other.get(), G->bitmap + static_cast<int64_t>(otherFirst) * gw,
                        static_cast<size_t>(int64_t{gw} * otherCount));
        const int64_t keptInk = CountInk(kept.get(), int64_t{gw} * keptCount);

        if (cls >= kSharedClassCount && CodeListed(rules.detachedMarkLetters, code)) {
            // A letter whose mark stands apart: cut only a body far heavier than its mark.
            if (rules.markInkRatio == 0) continue;
            // With a ratio of 4, a mark of 10 ink pixels needs a body of at least 40 before the
            // letter is cut; a ratio of 0 leaves such letters whole.
            const int64_t otherInk = otherCount > 0 ? CountInk(other.get(), int64_t{gw} * otherCount) : 0;
            if (keptInk < int64_t{rules.markInkRatio} * otherInk) continue;
        }
        // Has to run while the cut-off part still exists. The position in G's box is passed along
        // so that it can be compared with the iota's box.
        if (rules.iotaJoin && otherCount > 0) GiveMarkToFollowingIota(context, G, other.get(), otherBox, w, h, mask);
        other.reset();
        if (5 * keptInk < 4 * int64_t{G->inkCount}) return;

        // Done before classification, which receives box and bitmap as a pair. Cropping takes away
        // no ink, so keptInk still holds.
        CropBitmapToInkColumns(kept.get(), box);
        if (!AdoptTrimmedPartIfCloser(context, G, kept, box, keptInk, distance, w, h, mask)) return;
    }
}

// Classifies one record and leaves class numbers in its candidates, for passes that go on
// comparing classes. A glyph the test hook refuses turns into a separator. The return value is 1
// in every case, so the outcome has to be read from the record.
int ClassifyGlyphClasses(AlphabeticLineContext& context, GlyphRecord& glyph, int shapeType, const ClassMask& mask) {
    if (LineHooks() != nullptr && LineHooks()->classify) {
        CandidateList list = glyph.candidates;
        if (LineHooks()->classify(glyph.Box(), glyph.bitmap, list)) {
            glyph.candidates = list;
        } else {
            glyph.separator = 1;
            SetSeparatorPlaceholder(glyph.candidates);
        }
    } else {
        ClassifyIsolatedGlyph(context, glyph, shapeType, mask);
    }
    return 1;
}

// Same as ClassifyGlyphClasses, but the candidates end up as character codes. The classes are
// overwritten in place, so the list must not be put through the class table a second time;
// separators keep their placeholder.
int ClassifyGlyphImage(AlphabeticLineContext& context, GlyphRecord& glyph, int shapeType, const ClassMask& mask) {
    ClassifyGlyphClasses(context, glyph, shapeType, mask);
    if (!glyph.separator) {
        for (int i = 0; i < glyph.candidates.count && i < kMaxCandidates; ++i) {
            glyph.candidates.classes[i] = ClassCode(context.instance, glyph.candidates.classes[i]);
        }
    }
    return 1;
}

// ---------------------------------------------------------------------------
// The line pipeline: glyphs cut out, then the instance's reading stages
// ---------------------------------------------------------------------------

ClassMask LineClassMask(InstanceId id, uint8_t flags, int16_t mode) {
    // Instances that do not mask by sub-language get the bare flags and no language table.
    if (!ProfileOf(id).cutOut.subLanguageMask) return ClassMask{flags, nullptr, 0};
    // The sub-language's letters carry the bit 2 << sub-language; letters
    // requested (bit 0) admit them. Sub-languages past 14 have no bit.
    uint32_t word = flags;
    const int16_t last = ProfileOf(id).cutOut.lastMaskedSubLanguage != 0 ? ProfileOf(id).cutOut.lastMaskedSubLanguage
                                                                         : kLastMaskedSubLanguage;
    // Both are needed: letters requested and a sub-language within the limits. Flags 1 with mode 3
    // give 1 | 2 << 3 = 17; flags without bit 0 pass through unchanged.
    if ((flags & 1) != 0 && mode >= kFirstMaskedSubLanguage && mode <= last)
        word |= 2u << static_cast<unsigned>(mode);
    return ClassMask{flags, StaticLanguageMask(id, mode), static_cast<uint16_t>(word & 0xFFFF)};
}

// Runs one line from image to read glyphs: label, filter, group, cut bitmaps, then the instance's
// own stages. The order is binding, since each step relies on the sorted line and size estimate
// the steps before it left. On false the list stays as far as it got and may hold bitmaps; it is
// freed here only ahead of a second labelling.
bool RecognizeLineGlyphs(AlphabeticLineContext& context, const base::BITMAPPTR& image, GlyphList& list,
                         uint8_t flags, int16_t mode) {
    using S = PipelineStage;
    const InstanceId id = context.instance;
    const std::span<const LineStage> stages = ProfileOf(id).readingStages;
    // An instance without reading stages is turned away before anything is allocated.
    if (stages.empty()) return false;
    const CutOutRules& cut = ProfileOf(id).cutOut;
    const ClassMask mask = LineClassMask(id, flags, mode);
    if (!Report(S::kInitGlyphList, InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep))) return false;
    if (!IsUsableLineImage(image)) return false;
    const int32_t width = static_cast<uint16_t>(image.header->width);
    const int32_t height = static_cast<uint16_t>(image.header->height);
    const size_t labelCount = static_cast<size_t>(width) * static_cast<size_t>(height);

    // The label map lives until the glyph bitmaps are cut.
    auto labels = AllocDriverBlock<int16_t>(labelCount);
    if (labels == nullptr) return false;
    (void)base::PrefaultForWrite(labels.get(), labelCount * sizeof(int16_t));
    // Label 0 means background throughout this file, so the map must be clear before labelling, on
    // the second round as well.
    std::memset(labels.get(), 0, labelCount * sizeof(int16_t));
    LabelMap map{labels.get(), 0};

    GlyphRecord* line = LabelAndSortLine(list, map, image);
    if (line == nullptr) return false;
    if (!cut.keepSpecks) {
        DropSpecks(list);
        Report(S::kDropSpecks);
    }
    line = FirstLine(list);
    if (line == nullptr || line->firstChild == nullptr) return false;
    // Has to happen before the sort, which brings the edges back to the glyphs.
    line->left = kUnsetEdge;
    line->bottom = kUnsetEdge;
    SortLineGlyphsByLeft(list, line);
    Report(S::kSort);

    // 2 gives the line up, 1 asks for the gap filling below, and other values go on as they are.
    const int noisy = Report(S::kNoiseTest, IsLineTooNoisy(*line, cut.strictNoiseTest ? NoiseTestForm::kStrict : NoiseTestForm::kReference));
    if (noisy == 2) return false;
    if (noisy == 1) {
        // Close one-pixel gaps of a fragmented line and label it again.
        const int32_t mapStride = ((width + 31) / 32) * 32;
        auto byteMap = AllocDriverBlock<uint8_t>(static_cast<size_t>(height) * static_cast<size_t>(mapStride));
        // Without memory for the byte map the line goes on with its first labelling.
        if (byteMap != nullptr) {
            std::memset(byteMap.get(), 1, static_cast<size_t>(height) * static_cast<size_t>(mapStride));
            MarkLabelledPixels(map, byteMap.get(), width, height, mapStride);
            FillBitmapGaps(byteMap.get(), width, height, mapStride);
            // The second labelling reads the image, so the filled pixels have to be written back
            // into it first; the caller's image bits change.
            PackByteMaskToBits(image, byteMap.get(), width, height, ((width + 31) / 32) * 4, mapStride);
            byteMap.reset();
            // Frees the records `line` points to; it must not be used again until the new
            // labelling has set it.
            FreeGlyphList(list);
            if (!InitGlyphList(list, kPipelineInitialRecords, kPipelineGrowthStep)) return false;
            std::memset(labels.get(), 0, labelCount * sizeof(int16_t));
            map.highestLabel = 0;
            Report(S::kGapFill);
            line = LabelAndSortLine(list, map, image);
            if (line == nullptr || line->firstChild == nullptr) return false;
            line->left = kUnsetEdge;
            line->bottom = kUnsetEdge;
            SortLineGlyphsByLeft(list, line);
            Report(S::kSort);
        }
    }

    int32_t count = 0;
    DropTinyComponents(list, line, count);
    if (cut.dropLowSmallParts) DropLowSmallParts(id, list, line);
    Report(S::kDropTinyComponents);
    uint16_t w = 0;
    uint16_t h = 0;
    EstimateGlyphSize(id, line, w, h);
    Report(S::kEstimateGlyphSize);
    // First pass on loose pieces, where a clear gap is asked for: with h = 32, a is 8, so more
    // than 4 blank rows over a bottom band and more than 8 under a top band.
    Report(S::kRemoveNeighbourLineParts, RemoveNeighbourLineParts(list, line, h / 4, h, cut.removeFlatStrokes));
    bool slanted = false;
    if (cut.dropLowSmallParts && (flags & kAlnumSecondSetMask) != 0) {
        // Fourteen-class mode: digits and A-D, no slant test.
        EstimateGlyphSize(id, line, w, h);
        Report(S::kEstimateGlyphSize);
        FilterAndJoinSmallComponents(line, list, map, width, w, h);
    } else {
        slanted = Report(S::kSlantTest, IsLineSlanted(list, map, image));
        // Measured again because the removal of neighbour-line parts changed which glyphs the line
        // holds.
        EstimateGlyphSize(id, line, w, h);
        Report(S::kEstimateGlyphSize);
    }
    const uint8_t variants = static_cast<uint8_t>((cut.stackedAreaRule ? kGroupStackedAreaRule : 0) |
                                                  (cut.threeBarJoin ? kGroupThreeBarJoin : 0));
    // A profile ratio of 0 stands for the reference value. The result is reported but not acted
    // on; an empty line is caught further down.
    Report(S::kGroupComponents, GroupComponentsIntoGlyphs(line, list, slanted, map, width, w, h, count,
                                                                  cut.pieceRatioTenths != 0 ? cut.pieceRatioTenths
                                                                                            : kReferencePieceRatio,
                                                                  variants));
    // Second pass on whole glyphs. Marks are joined to their letters by now, so a much smaller gap
    // is enough: h = 32 gives a = 2.
    Report(S::kRemoveNeighbourLineParts, RemoveNeighbourLineParts(list, line, h / 16, h, cut.removeFlatStrokes));
    if (line->firstChild == nullptr) return false;

    const bool bitmapsMade = Report(S::kBuildGlyphBitmaps, BuildGlyphBitmaps(line, map, image));
    // The bitmaps hold all that the later stages need, so the map goes before they allocate;
    // clearing the pointer keeps anyone from reading it afterwards.
    labels.reset();
    map.labels = nullptr;
    if (!bitmapsMade) return false;

    // The glyphs are cut out: the instance's reading stages take over.
    LineRun run{context, list, line, image, mask, mode, w, h};
    // A stage that returns false fails the line, and is asked before `done`. A stage that sets
    // `done` and returns true ends the list early with success.
    for (const LineStage stage : stages) {
        if (!stage(run)) return false;
        if (run.done) break;
    }
    return true;
}

// ---------------------------------------------------------------------------
// Reading stages (line_stages.h), in the order the reference list runs them
// ---------------------------------------------------------------------------

bool EstimateSizeAndWidth(LineRun& r) {
    // Besides the size this keeps the `wide` result, which both shared touching splits read later,
    // so it must run ahead of them.
    r.wide = EstimateGlyphSize(r.context.instance, r.line, r.w, r.h);
    Report(PipelineStage::kEstimateGlyphSize);
    return true;
}

bool ClassifyLineGlyphs(LineRun& r) {
    ClassifyLine(r.context, r.line, r.list, r.w, r.h, r.mask);
    Report(PipelineStage::kClassifyLineGlyphs);
    return true;
}

bool DetectLineItalic(LineRun& r) {
    // The flag is taken from Report, so a test can force a line to be italic or upright for the
    // stages after it.
    r.italic = Report(PipelineStage::kDetectItalic, DetectItalicLine(r.context.instance, r.line)) ? 1 : 0;
    return true;
}

bool InsertLineWordSpaces(LineRun& r) {
    // Carries the joins noted by InsertWordSpaces over to RestoreLoneGlyphSpaces, which goes
    // through them again; the two calls belong together and in this order.
    LoneGlyphJoins joins;
    Report(PipelineStage::kInsertWordSpaces,
           InsertWordSpaces(r.context.instance, r.line, r.list, r.w, r.italic != 0, true, &joins));
    RestoreLoneGlyphSpaces(r.context.instance, r.line, r.list, r.mode, joins);
    return true;
}

bool AnalyzeFirstBaseline(LineRun& r) {
    // Baseline stages pass their result on: when no baseline is found the line fails, because
    // later stages work from context.baseline.
    return Report(PipelineStage::kAnalyzeBaseline, AnalyzeLineBaseline(r.context, r.line, 0, 1, r.italic));
}

bool SplitTouching(LineRun& r) {
    // An instance may bring its own pass for touching glyphs, and the shared one is used
    // otherwise. The last argument tells that pass whether this is the first round (true) or the
    // repeat in SplitTouchingAgain (false).
    const SplitTraits* split = ProfileOf(r.context.instance).split;
    if (split != nullptr && split->touchingPass != nullptr) {
        split->touchingPass(r.context, r.list, r.italic, r.mask, r.image, r.mode, true);
    } else {
        SplitTouchingGlyphs(r.context, r.list, r.italic, r.mask, r.image, r.wide, r.mode);
    }
    Report(PipelineStage::kSplitTouchingGlyphs);
    return true;
}

bool SplitTouchingAgain(LineRun& r) {
    const SplitTraits* split = ProfileOf(r.context.instance).split;
    if (split != nullptr && split->touchingPass != nullptr) {
        split->touchingPass(r.context, r.list, r.italic, r.mask, r.image, r.mode, false);
    } else {
        // The shared pass gets 0 for the italic flag on this second round, whatever the line's own
        // flag says.
        SplitTouchingGlyphs(r.context, r.list, 0, r.mask, r.image, r.wide, r.mode);
    }
    Report(PipelineStage::kSplitTouchingGlyphs);
    return true;
}

bool EstimateSizeForMerging(LineRun& r) {
    EstimateGlyphSize(r.context.instance, r.line, r.w, r.h);
    // For h = 30 a width of 15 becomes 20. The raised width stays in the run and is used by the
    // stages after this one until the size is estimated again.
    Report(PipelineStage::kEstimateGlyphSize);
    // Merging judges pairs against a width of at least two thirds of the height.
    if (r.w < 2 * r.h / 3) r.w = static_cast<uint16_t>(2 * r.h / 3);
    return true;
}

bool MergeBroken(LineRun& r) {
    MergeBrokenGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.image, r.mask, r.mode);
    Report(PipelineStage::kMergeBrokenGlyphs);
    return true;
}

bool AnalyzeBaselineAgain(LineRun& r) {
    return Report(PipelineStage::kAnalyzeBaseline, AnalyzeLineBaseline(r.context, r.line, 1, 1, r.italic));
}

bool ApplyFirstContextRules(LineRun& r) {
    // r.charTypes points into the instance's own table and is read again by SplitLowConfidence and
    // ApplyLateContextRules, so this stage has to come before them. An empty table gives null.
    const std::vector<uint8_t>& types = StateOf(r.context.instance).charTypes;
    r.charTypes = types.empty() ? nullptr : types.data();
    // Set before the call, since the rules receive the context and not the mode.
    r.context.subLanguage = r.mode;
    const int ok = ApplyContextRules(r.context, r.list, r.line, r.charTypes, r.h, r.w, r.italic, 0, r.mask, &r.image);
    Report(PipelineStage::kContextRules);
    return ok != 0;
}

bool MergeNarrowPairs(LineRun& r) {
    MergeNarrowPairsByDictionary(r.context, r.line, r.list, r.w, r.h, r.italic, r.image, r.mask, r.mode);
    Report(PipelineStage::kMergeNarrowPairs);
    return true;
}

bool SplitLowConfidence(LineRun& r) {
    const SplitTraits* split = ProfileOf(r.context.instance).split;
    const bool made = split != nullptr && split->lowConfidencePass != nullptr
                          ? split->lowConfidencePass(r.context, r.line, r.list, r.w, r.h, r.italic, r.image, r.mask,
                                                     r.charTypes, r.mode)
                          : SplitLowConfidenceGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask,
                                                     r.charTypes, r.mode);
    // Remembered so that AnalyzeBaselineAfterSplits knows whether glyphs changed.
    r.splitLowConfidence = Report(PipelineStage::kSplitLowConfidence, made);
    return true;
}

bool MergeOverlapping(LineRun& r) {
    MergeOverlappingGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.image, r.mask, r.mode);
    Report(PipelineStage::kMergeOverlapping);
    return true;
}

bool CutLigatures(LineRun& r) {
    const bool cut =
        CutLigatureGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode, &r.ligatureTrials);
    // Only ever sets the flag, so a cut made by the low-confidence split before it is not
    // forgotten.
    if (Report(PipelineStage::kCutLigatures, cut)) r.splitLowConfidence = true;
    return true;
}

bool JoinMarksToLetters(LineRun& r) {
    const bool joined = JoinLooseMarks(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode);
    Report(PipelineStage::kJoinLooseMarks, joined);
    return true;
}

bool AnalyzeBaselineAfterSplits(LineRun& r) {
    // The baseline found earlier still holds when nothing was cut, so the work is saved.
    if (!r.splitLowConfidence) return true;
    return Report(PipelineStage::kAnalyzeBaseline, AnalyzeLineBaseline(r.context, r.line, 1, 1, r.italic));
}

bool ReclassifyAmbiguous(LineRun& r) {
    // The result is not looked at: the line goes on whatever the re-match returned.
    ReclassifyAmbiguousGlyphs(r.context, r.line, r.list, r.italic, r.mask, r.mode);
    Report(PipelineStage::kReclassifyAmbiguous);
    return true;
}

bool AnalyzeFinalBaseline(LineRun& r) {
    return Report(PipelineStage::kAnalyzeBaseline, AnalyzeLineBaseline(r.context, r.line, 1, 0, r.italic));
}

bool TrimBlankRows(LineRun& r) {
    TrimGlyphAtBlankRows(r.context, r.line, r.w, r.h, r.mask, r.italic);
    Report(PipelineStage::kTrimBlankRows);
    return true;
}

bool ApplyLateContextRules(LineRun& r) {
    r.context.subLanguage = r.mode;
    // Same rules as ApplyFirstContextRules with the pass argument 1 instead of 0, using the
    // character types that stage stored.
    const int ok = ApplyContextRules(r.context, r.list, r.line, r.charTypes, r.h, r.w, r.italic, 1, r.mask, &r.image);
    Report(PipelineStage::kContextRules);
    return ok != 0;
}

bool PromoteAccentedVowels(LineRun& r) {
    r.context.subLanguage = r.mode;
    PromoteAccentedVowelClasses(r.context, r.line);
    return true;
}

bool TrimNoise(LineRun& r) {
    TrimLineNoise(r.context.instance, r.list, r.line, r.h);
    Report(PipelineStage::kTrimLineNoise);
    return true;
}

bool CorrectWordsAgainstDictionary(LineRun& r) {
    CorrectWordsByDictionary(r.context.instance, r.line, r.list, r.context, r.italic, r.mode);
    Report(PipelineStage::kCorrectWordsByDictionary);
    return true;
}

bool ReadLetterVariants(LineRun& r) {
    ReadDrawnLetterVariants(r.context.instance, r.line, r.italic, r.mode);
    return true;
}

bool UnifyCase(LineRun& r) {
    UnifyWordCase(r.context.instance, r.line, r.list, r.italic, r.mode);
    Report(PipelineStage::kUnifyWordCase);
    return true;
}

bool FixAddresses(LineRun& r) {
    FixUrlAndEmailRuns(r.context.instance, r.line, r.list, r.w);
    Report(PipelineStage::kFixUrlAndEmail);
    return true;
}

bool ConvertToCodes(LineRun& r) {
    ConvertClassesToCodes(r.context.instance, r.line);
    Report(PipelineStage::kConvertClassesToCodes);
    // A line that has lost all its glyphs by now counts as failed.
    return r.line->firstChild != nullptr;
}

bool CorrectSpelling(LineRun& r) {
    CorrectWordSpelling(r.context.instance, r.line, r.list, r.mode);
    Report(PipelineStage::kCorrectWordSpelling);
    return true;
}

bool SplitAtCaseChange(LineRun& r) {
    SplitWordAtCaseChange(r.context.instance, r.line, r.list, r.italic, r.mode);
    Report(PipelineStage::kSplitWordAtCaseChange);
    return true;
}

bool SplitRunTogether(LineRun& r) {
    SplitRunTogetherWords(r.context.instance, r.line, r.list, r.mode, r.italic);
    Report(PipelineStage::kSplitRunTogetherWords);
    return true;
}

bool SplitAtInkGaps(LineRun& r) {
    SplitRunTogetherAtInkGaps(r.context.instance, r.line, r.list, r.mode);
    Report(PipelineStage::kSplitAtInkGaps);
    return true;
}

bool FixBrackets(LineRun& r) {
    return Report(PipelineStage::kFixBracketsAndDigits, FixBracketsAndDigits(r.context.instance, r.line, r.list, r.mode));
}

bool RaiseWidthToTwoThirdsHeight(LineRun& r) {
    // Raises the width and never lowers it. It is the same floor as in EstimateSizeForMerging, but
    // keeps the present estimate.
    if (r.w < 2 * r.h / 3) r.w = static_cast<uint16_t>(2 * r.h / 3);
    return true;
}

bool JoinPairsForKnownWords(LineRun& r) {
    JoinPiecesForKnownWords(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode);
    return true;
}

bool RecutPairsForKnownWords(LineRun& r) {
    RecutPiecesForKnownWords(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode);
    return true;
}

// The stage shares its name with the word pass it calls. The argument list picks the other
// overload, so this is no recursion; several stages below are built the same way.
bool ReadPoorLettersAsWordsNeed(LineRun& r) {
    ReadPoorLettersAsWordsNeed(r.context, r.line, r.h, r.italic, r.mask, r.mode);
    return true;
}

bool ReadAlikeGlyphsAsWordsNeed(LineRun& r) {
    ReadAlikeGlyphsAsWordsNeed(r.context, r.line, r.italic, r.mask, r.mode);
    return true;
}

bool ReadUndottedIAfterFAsL(LineRun& r) {
    ReadUndottedIAfterFAsL(r.context.instance, r.line, r.italic, r.mode);
    return true;
}

bool ReadWordsInTheirScript(LineRun& r) {
    ReadWordsInTheirScript(r.context.instance, r.line, r.italic, r.mode);
    return true;
}

bool SplitGlyphsForKnownWords(LineRun& r) {
    SplitGlyphsForKnownWords(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode);
    return true;
}

bool ReadCOrE(LineRun& r) {
    // The same letter-pair pass could serve other pairs; the two characters are its only fixed
    // input here.
    SwapLetterPairForKnownWord(r.context.instance, r.line, r.italic, r.mode, 'c', 'e');
    return true;
}

bool ReadCapitalIAsSmall(LineRun& r) {
    ReadCapitalIAsSmallLetter(r.context.instance, r.line, r.italic, r.mode);
    return true;
}

bool ReadLookalikesAsI(LineRun& r) {
    RestoreLookalikeI(r.context.instance, r.line, r.italic, r.mode);
    return true;
}

bool ReadLetterPieces(LineRun& r) {
    ReadLetterPiecesInKnownWords(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode);
    return true;
}

bool JoinWordPieces(LineRun& r) {
    JoinWordPiecesIntoKnownWords(r.context.instance, r.line, r.list, r.mode);
    return true;
}

bool ReadCloseAlternatives(LineRun& r) {
    PromoteCloseAlternativeForKnownWord(r.context.instance, r.line, r.mode, false);
    return true;
}

bool ReadCloseAlternativeCodes(LineRun& r) {
    // Differs from ReadCloseAlternatives in the last argument alone.
    PromoteCloseAlternativeForKnownWord(r.context.instance, r.line, r.mode, true);
    return true;
}

bool MergeBrokenLate(LineRun& r) {
    // The work of MergeBroken without a report, so a stage hook does not see this later run.
    MergeBrokenGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.image, r.mask, r.mode);
    return true;
}

bool CutLigaturesLate(LineRun& r) {
    // Shares ligatureTrials with the earlier CutLigatures stage. Its result is dropped, so a cut
    // made here does not ask for a new baseline.
    CutLigatureGlyphs(r.context, r.line, r.list, r.w, r.h, r.italic, r.mask, r.mode, &r.ligatureTrials);
    return true;
}

bool DropSeparators(LineRun& r) {
    DropSpuriousSeparators(r.context.instance, r.list, r.line, r.h);
    Report(PipelineStage::kDropSpuriousSeparators);
    return true;
}

bool InsertNewerWordSpaces(LineRun& r) {
    LoneGlyphJoins joins;
    Report(PipelineStage::kInsertWordSpaces,
           InsertWordSpacesNewer(r.context.instance, r.line, r.list, r.w, r.italic != 0, &joins));
    RestoreLoneGlyphSpaces(r.context.instance, r.line, r.list, r.mode, joins);
    return true;
}

bool SplitTouchingNarrow(LineRun& r) {
    // Goes straight to the shared split with `wide` fixed at false, past both the instance's own
    // pass and the flag stored by EstimateSizeAndWidth.
    SplitTouchingGlyphs(r.context, r.list, r.italic, r.mask, r.image, false, r.mode);
    Report(PipelineStage::kSplitTouchingGlyphs);
    return true;
}

bool TrimBlankRowsNewer(LineRun& r) {
    TrimGlyphAtBlankRowsNewer(r.context, r.line, r.w, r.h, r.mask);
    Report(PipelineStage::kTrimBlankRows);
    return true;
}

bool ResolveMixedScripts(LineRun& r) {
    // An instance without such a pass has nothing to do here, and that counts as success.
    // FixLookalikeLetterCase handles its own optional pass the same way.
    const LineStage pass = ProfileOf(r.context.instance).mixedScriptRuns;
    return pass == nullptr || pass(r);
}

bool FixLookalikeLetterCase(LineRun& r) {
    const LineStage pass = ProfileOf(r.context.instance).lookalikeCase;
    return pass == nullptr || pass(r);
}

bool EndFourteenClassLine(LineRun& r) {
    // Lines of the fourteen-class mode stop here with their classes turned into codes; all others
    // pass through untouched. An empty line still fails, because the stage's result is checked
    // before `done`.
    if ((r.mask.maskByte & kAlnumSecondSetMask) == 0) return true;
    r.done = true;
    return ConvertToCodes(r);
}

bool InsertWordSpacesUnkept(LineRun& r) {
    // The instance's word passes do not read a space width: none is kept.
    const bool ok = InsertWordSpaces(r.context.instance, r.line, r.list, r.w, r.italic != 0, false);
    Report(PipelineStage::kInsertWordSpaces, ok);
    return true;
}

// The shared stages are templates whose bodies stand in this source file, so other units can link
// to them only if they are instantiated here. A new shared template needs a line in this macro,
// with exactly the signature of its definition.
#define LEXISCOPE_INSTANTIATE_PIPELINE_STAGES(R)                                                               \
    template void SortLineGlyphsByLeft<R>(BasicGlyphList<R>&, R*);                                             \
    template void DropSpecks<R>(BasicGlyphList<R>&);                                                           \
    template void DropTinyComponents<R>(BasicGlyphList<R>&, R*, int32_t&);                                     \
    template bool RemoveNeighbourLineParts<R>(BasicGlyphList<R>&, R*, int32_t, int32_t, bool);                 \
    template bool IsLineSlanted<R>(BasicGlyphList<R>&, const LabelMap&, const base::BITMAPPTR&);                \
    template int32_t MeasureLeftInkGap<R>(const R&, const R&, const LabelMap&, int32_t);                       \
    template bool GroupComponentsIntoGlyphs<R>(R*, BasicGlyphList<R>&, bool, LabelMap&, int32_t, uint16_t,     \
                                               uint16_t, int32_t, int32_t, uint8_t);                           \
    template bool BuildGlyphBitmaps<R>(R*, const LabelMap&, const base::BITMAPPTR&);                            \
    template void FreeGlyphList<R>(BasicGlyphList<R>&);

LEXISCOPE_INSTANTIATE_PIPELINE_STAGES(GlyphRecord)
LEXISCOPE_INSTANTIATE_PIPELINE_STAGES(ArabicGlyphRecord)
#undef LEXISCOPE_INSTANTIATE_PIPELINE_STAGES

}  // namespace lexiscope::alphabetic
