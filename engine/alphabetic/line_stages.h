// The reading stages of the line pipeline: once the glyphs of a line are cut
// out (labels -> components -> glyph bitmaps), an instance reads them with the
// stages its profile lists, in order (glyphs -> classes -> words).
//
//   LineRun                        what the stages share for one line
//   EstimateSizeAndWidth .. DropSeparators   the stages of the shared passes
//
// Notes
//  1. A stage returns false to give the line up (a failed baseline analysis,
//     no glyph left); the pipeline then returns false.
//  2. Each stage reports itself to the pipeline's test hooks (PipelineStage).
#pragma once

#include <cstdint>

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/glyph_pool.h"
#include "engine/alphabetic/ligature_cut.h"
#include "engine/alphabetic/line_context.h"
#include "engine/base/bitmap.h"

namespace lexiscope::alphabetic {

// One line as the reading stages see it.
struct LineRun {
    AlphabeticLineContext& context;
    GlyphList& list;
    GlyphRecord* line;
    const base::BITMAPPTR& image;
    const ClassMask& mask;
    int16_t mode;                       // sub-language
    uint16_t w;                         // typical glyph width, as last estimated
    uint16_t h;                         // typical glyph height
    bool wide = false;                  // the line's glyphs are wide (first estimate)
    uint8_t italic = 0;                 // 1 on an italic line
    const uint8_t* charTypes = nullptr; // the instance's character types (null when none)
    bool splitLowConfidence = false;    // the low-confidence split changed the line
    bool done = false;                  // a stage ended the line early with success
    LigatureTrials ligatureTrials{};    // suspects the ligature cut left whole
};

bool EstimateSizeAndWidth(LineRun& r);
bool ClassifyLineGlyphs(LineRun& r);
bool DetectLineItalic(LineRun& r);
bool InsertLineWordSpaces(LineRun& r);
bool AnalyzeFirstBaseline(LineRun& r);
bool SplitTouching(LineRun& r);
// A further run of the touching-glyph split that shears no glyph upright.
bool SplitTouchingAgain(LineRun& r);
bool EstimateSizeForMerging(LineRun& r);
bool MergeBroken(LineRun& r);
bool AnalyzeBaselineAgain(LineRun& r);
bool ApplyFirstContextRules(LineRun& r);
bool MergeNarrowPairs(LineRun& r);
bool SplitLowConfidence(LineRun& r);
bool MergeOverlapping(LineRun& r);
// English: a glyph drawn for two or three letters (fi, ffi, ft, ...) cut into them.
bool CutLigatures(LineRun& r);
// A small mark apart from the letter below it (an i's dot, an f's hook, an
// accent) joined to that letter when the word list then knows the word. The
// newer-generation and Western European readers run it again after their
// word passes: a word whose other letters were still misread the first time
// may be known then.
bool JoinMarksToLetters(LineRun& r);
bool AnalyzeBaselineAfterSplits(LineRun& r);
bool ReclassifyAmbiguous(LineRun& r);
bool AnalyzeFinalBaseline(LineRun& r);
bool TrimBlankRows(LineRun& r);
bool ApplyLateContextRules(LineRun& r);
bool TrimNoise(LineRun& r);
bool CorrectWordsAgainstDictionary(LineRun& r);
// Latin readers: letters some faces draw unlike most (an l with a tail at its
// foot read t, a single-storey a read o) read as those letters when the word
// list then knows the word.
bool ReadLetterVariants(LineRun& r);
bool UnifyCase(LineRun& r);
bool FixAddresses(LineRun& r);
bool ConvertToCodes(LineRun& r);
bool CorrectSpelling(LineRun& r);
bool SplitAtCaseChange(LineRun& r);
bool SplitRunTogether(LineRun& r);
// Unknown words split into two listed words at a gap measured between ink.
bool SplitAtInkGaps(LineRun& r);
bool FixBrackets(LineRun& r);
// Raises the typical width to two thirds of the height when it is smaller.
bool RaiseWidthToTwoThirdsHeight(LineRun& r);
// The word-space rules of the line clean-up alone (DropSpuriousSeparators).
bool DropSeparators(LineRun& r);
// A small i read as t or l, where the one change makes an unknown word known.
bool ReadLookalikesAsI(LineRun& r);
// A capital I of a word of small letters read as the small letter that makes
// the word known (ReadCapitalIAsSmallLetter).
bool ReadCapitalIAsSmall(LineRun& r);
// Letters read c where e makes an unknown word known, or e where c does (an
// e whose bar small or blurred text loses): the one set of them that makes
// the word known is read so.
bool ReadCOrE(LineRun& r);
// Two touching pieces of an unknown word joined into one glyph where the
// union reads a letter that makes the word known (an h whose arch small or
// blurred text breaks, read as l and l).
bool JoinPairsForKnownWords(LineRun& r);
// Two touching pieces of an unknown word cut apart at the wrong column cut
// again where the new pieces make the word known ("вьщелить" for "выделить").
bool RecutPairsForKnownWords(LineRun& r);
// A glyph of an unknown word that holds two or three letters cut in two or
// three where the pieces make the word known ("carácto" for "carácter").
bool SplitGlyphsForKnownWords(LineRun& r);
bool ReadPoorLettersAsWordsNeed(LineRun& r);
// Alike glyphs of the line read as one letter take the letter its unknown
// words need ("foiled ... loter" for "failed ... later").
bool ReadAlikeGlyphsAsWordsNeed(LineRun& r);
// An undotted i after an f, as tall as the f, read as the l a known word
// needs ("fiat" for "flat").
bool ReadUndottedIAfterFAsL(LineRun& r);
// Latin look-alikes of a word known in the instance's second script read as
// that script's letters.
bool ReadWordsInTheirScript(LineRun& r);
// A letter read in pieces: a symbol inside a word read as the letter,
// dropped as a stray mark or joined with the piece beside it, and two bars
// joined, where the word list then knows the word.
bool ReadLetterPieces(LineRun& r);
// The ligature cut once more, once the word passes have read the other
// letters of a word (not reported: the stage hooks see the first cut only).
bool CutLigaturesLate(LineRun& r);
// Glyphs' close other letters taken where they alone make an unknown word known.
bool ReadCloseAlternatives(LineRun& r);
// The same once the classes are output codes (after the spelling pass).
bool ReadCloseAlternativeCodes(LineRun& r);
// The merge of broken glyphs once more, after the word passes.
bool MergeBrokenLate(LineRun& r);
// Two words joined where the list knows their union but not one of them, and
// the space between them is among the line's narrow ones.
bool JoinWordPieces(LineRun& r);
// Italian raised a and o marks to their accented letters (PromoteAccentedVowelClasses).
bool PromoteAccentedVowels(LineRun& r);

// Stages of the newer generation (Central European, Greek, Cyrillic,
// Turkish) and of the letters-and-digits instance.
// Word spaces from the gap statistics of the newer generation.
bool InsertNewerWordSpaces(LineRun& r);
// The touching-glyph split without the wide-line hint.
bool SplitTouchingNarrow(LineRun& r);
// Blank-band trimming of the newer generation.
bool TrimBlankRowsNewer(LineRun& r);
// The instance's mixed-script pass and look-alike case pass, through its
// profile (nothing when the profile has none).
bool ResolveMixedScripts(LineRun& r);
bool FixLookalikeLetterCase(LineRun& r);
// Letters-and-digits: in the fourteen-class mode the line ends here, its
// classes turned into codes (false when no record is left).
bool EndFourteenClassLine(LineRun& r);
// Letters-and-digits word spaces: the reference form, the space width not kept.
bool InsertWordSpacesUnkept(LineRun& r);

}  // namespace lexiscope::alphabetic
