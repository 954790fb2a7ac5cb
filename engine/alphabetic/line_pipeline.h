// Line pipeline of the alphabetic recogniser: the 1-bit image of one text line
// becomes the classified, segmented and corrected glyph records that
// EngineRecognize writes into the line result (line -> glyphs -> classes ->
// words). The first half works on components and the label map (label,
// filter, group, cut each glyph's bitmap); the second hands the glyphs to the
// classifier and to the split, merge, context and word passes in a fixed
// order, measuring the line again where the glyph set has changed.
//
//   RecognizeLineGlyphs          the reference (English) instance's pipeline
//   SortLineGlyphsByLeft, DropSpecks, DropTinyComponents,
//   RemoveNeighbourLineParts, IsLineSlanted, MeasureSlant,
//   GroupComponentsIntoGlyphs, MeasureLeftInkGap,
//   BuildGlyphBitmaps, TrimGlyphAtBlankRows, FreeGlyphList,
//   ClassifyGlyphImage            stages shared by every instance's pipeline
//   PipelineStage, LineTestHooks, SetLineTestHooks   test seam: record the stages,
//                                                    script the classifier
//
// Notes:
//  1. Rows are counted upwards (row 0 is the bottom row of the line image),
//     so every box has top >= bottom.
//  2. The pipeline keeps nothing between calls; the label map and byte maps
//     live within the call and the glyph list belongs to the caller, who frees
//     it with FreeGlyphList whether the pipeline succeeded or not.
//  3. Each instance has its own pipeline under the name RecognizeLineGlyphs,
//     chosen by the instance's tag type as first argument.
#pragma once

#include <cstdint>
#include <functional>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/instances.h"
#include "engine/alphabetic/labelling.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// The stages of a line pipeline, as the test seam reports them.
enum class PipelineStage : uint8_t {
    kInitGlyphList,
    kLabel,
    kDropSpecks,
    kSort,
    kNoiseTest,
    kGapFill,
    kDropTinyComponents,
    kEstimateGlyphSize,
    kRemoveNeighbourLineParts,
    kSlantTest,
    kGroupComponents,
    kBuildGlyphBitmaps,
    kClassifyLineGlyphs,
    kDetectItalic,
    kInsertWordSpaces,
    kAnalyzeBaseline,
    kSplitTouchingGlyphs,
    kMergeBrokenGlyphs,
    kContextRules,
    kMergeNarrowPairs,
    kSplitLowConfidence,
    kMergeOverlapping,
    kReclassifyAmbiguous,
    kTrimBlankRows,
    kTrimLineNoise,
    kCorrectWordsByDictionary,
    kUnifyWordCase,
    kFixUrlAndEmail,
    kConvertClassesToCodes,
    kCorrectWordSpelling,
    kSplitWordAtCaseChange,
    kSplitRunTogetherWords,
    kFixBracketsAndDigits,
    kDropSpuriousSeparators,
    kCutLigatures,
    kJoinLooseMarks,
    kSplitAtInkGaps,
};

// Short name of a stage ("AnalyzeBaseline", ...).
const char* PipelineStageName(PipelineStage stage);

// Test seam. `classify` stands in for the classifier: it receives a glyph's
// box and byte bitmap and fills the candidate list (classes, distances, count,
// marker); false means the glyph cannot be classified. `onStage` sees every
// stage as it runs with its result (1 or 0 for stages that succeed or fail or
// answer yes or no, the noise verdict for the noise test, 1 for the others)
// and returns the result the pipeline acts on.
struct LineTestHooks {
    std::function<bool(const base::Rect16& box, const uint8_t* bitmap, CandidateList& out)> classify;
    std::function<int(PipelineStage stage, int result)> onStage;
};

// Installs the hooks (null removes them). Tests only; the hooks are not owned.
void SetLineTestHooks(const LineTestHooks* hooks);

// The line pipeline of every instance: labels the line image, groups its
// components into glyphs and cuts their bitmaps, then runs the reading stages
// of context.instance's profile. `context` holds the parameter blocks;
// `image` is the 1-bit line image, whose pixels the gap filling may rewrite;
// `list` has a null pool; flags is the request's class mask byte and mode the
// sub-language (1 to 3). True on success: the list holds one root and one
// line whose glyph records are in reading order, classified, converted to
// output codes and divided into words by separator records. False when the
// line cannot be read or the instance has no reading stages.
bool RecognizeLineGlyphs(AlphabeticLineContext& context, const base::BITMAPPTR& image, GlyphList& list,
                         uint8_t flags, int16_t mode);

// The class mask of a line: the flags byte, or for an instance whose profile
// masks by sub-language, the sub-language's mask table with the flags word
// extended by the sub-language's letter bit (2 << mode, when bit 0 is set).
ClassMask LineClassMask(InstanceId id, uint8_t flags, int16_t mode);

// Orders the line's glyphs by ascending left edge (equal lefts keep their
// order); the line's box grows to cover them.
template <class Record>
void SortLineGlyphsByLeft(BasicGlyphList<Record>& list, Record* line);

// Removes every glyph of the first line at most 2 x 2 pixels.
template <class Record>
void DropSpecks(BasicGlyphList<Record>& list);

// count receives the number of glyphs of the line; above 200 every glyph at
// most 4 x 4 pixels is removed.
template <class Record>
void DropTinyComponents(BasicGlyphList<Record>& list, Record* line, int32_t& count);

// Removes the parts of the lines above and below that reach into the line
// image, strip by strip; gapThreshold sets how wide the blank band must be.
// False when the line has no glyph or the profile cannot be allocated.
// removeFlatStrokes: a flat stroke between two neighbours goes too.
template <class Record>
bool RemoveNeighbourLineParts(BasicGlyphList<Record>& list, Record* line, int32_t gapThreshold,
                              int32_t typicalHeight, bool removeFlatStrokes = false);

// Slant of the labelled pixels in a box, per mille: (up-right neighbours -
// down-right neighbours) x 1000 / labelled pixels. `pixels` receives the count
// of labelled pixels. Rows bottom + 1 .. top - 1, columns left .. right - 1.
int32_t MeasureSlant(const LabelMap& map, int32_t imageWidth, int32_t left, int32_t top, int32_t right,
                     int32_t bottom, int64_t& pixels);

// Whether the line's components lean (slant above 31 per mille).
template <class Record>
bool IsLineSlanted(BasicGlyphList<Record>& list, const LabelMap& map, const base::BITMAPPTR& image);

// Columns between P's left edge and the nearest ink of S to its left, at P's
// bottom and top rows.
template <class Record>
int32_t MeasureLeftInkGap(const Record& s, const Record& p, const LabelMap& map, int32_t imageWidth);

// pieceRatioTenths: the left ink gap of a later piece P is measured when
// ratio x P's width < 10 x the glyph's width (30 in the reference).
// Joins the components that make one glyph (dots, accents, broken strokes)
// and drops the pieces left over. False when a slant measure needed for a
// decision has nothing to measure (the grouping then stops at once).
// variants: kGroupStackedAreaRule joins two stacked pieces only when the
// upper box is under six times the lower one's area or their bottoms lie
// within a third of the typical height; kGroupThreeBarJoin also joins three
// stacked flat bars into one glyph.
constexpr uint8_t kGroupStackedAreaRule = 1;
constexpr uint8_t kGroupThreeBarJoin = 2;
template <class Record>
bool GroupComponentsIntoGlyphs(Record* line, BasicGlyphList<Record>& list, bool slanted, LabelMap& map,
                               int32_t imageWidth, uint16_t typicalWidth, uint16_t typicalHeight, int32_t count,
                               int32_t pieceRatioTenths = 30, uint8_t variants = 0);

// Letters-and-digits: measures the line and removes every piece lower than a
// third of the typical height whose bottom row is 5 or lower.
void DropLowSmallParts(InstanceId id, GlyphList& list, GlyphRecord* line);
// Letters-and-digits, fourteen-class mode: removes specks (both sides under a
// fifth of the typical size) and narrow pieces (under a third of the width)
// farther than a typical width from what follows; then joins into each glyph
// at most two following thin pieces whose union stays narrower than the
// typical height (labels rewritten in `map`). Always true.
bool FilterAndJoinSmallComponents(GlyphRecord* line, GlyphList& list, LabelMap& map, int32_t imageWidth,
                                  uint16_t typicalWidth, uint16_t typicalHeight);
// Gives every glyph its byte bitmap (0 ink where the label map holds its
// label, 0xFF elsewhere). False when the line has no glyph or an allocation
// fails (bitmaps made so far stay with their glyphs).
template <class Record>
bool BuildGlyphBitmaps(Record* line, const LabelMap& map, const base::BITMAPPTR& image);

// Cuts grouped glyphs the classifier could not read at a band of blank rows
// when the larger part alone reads better.
void TrimGlyphAtBlankRows(AlphabeticLineContext& context, GlyphRecord* line, uint16_t typicalWidth,
                          uint16_t typicalHeight, const ClassMask& mask, uint8_t italic);

// Blank-band trimming of the newer generation: a grouped, doubtful glyph
// with a band of blank rows is cut to its larger part when that part reads
// better; narrow marks, and letters whose mark stands apart (unless the body
// far outweighs the mark), are left whole. Greek also hands a cut-off mark
// to a following iota when the two read as iota with dialytika. The pass
// ends at a failed allocation or classification, or when the kept part
// holds under four fifths of a glyph's ink.
void TrimGlyphAtBlankRowsNewer(AlphabeticLineContext& context, GlyphRecord* line, uint16_t typicalWidth,
                               uint16_t typicalHeight, const ClassMask& mask);
// Cuts a byte bitmap (rowLength x rows) to the columns holding ink and moves
// the box's left and right edges to match; unchanged when the ink spans one
// column or every column, or when the work buffer cannot be had.
void CropBitmapToInkColumns(uint8_t* bitmap, base::Rect16& box);
// Frees the glyph bitmaps and the pool; the list's pool is null afterwards.
template <class Record>
void FreeGlyphList(BasicGlyphList<Record>& list);

// Classifies one glyph record on its own, leaving class numbers (a glyph that
// cannot be classified becomes the separator placeholder). Returns 1.
int ClassifyGlyphClasses(AlphabeticLineContext& context, GlyphRecord& glyph, int shapeType, const ClassMask& mask);

// Classifies one glyph record on its own and turns its candidates into output
// codes. Returns 1.
int ClassifyGlyphImage(AlphabeticLineContext& context, GlyphRecord& glyph, int shapeType, const ClassMask& mask);

}  // namespace lexiscope::alphabetic
