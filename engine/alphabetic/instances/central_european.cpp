// Profile of the Central European instance: Polish, Hungarian, Slovenian,
// Romanian, Czech, Slovak and Croatian (Windows-1250).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/instances/central_european_words.h"

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_split_rules.h"
#include "engine/alphabetic/word_check.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// The Slovak l with caron (cp1250 0xBE): its mark, a small stroke beside
// the stem's top, is lost or read apart on small or blurred text. In a word
// the list does not know, the l and l with caron that make it a known word
// are taken (the other languages' lists hold no such word).
bool ReadLOrLWithCaron(LineRun& r) {
    SwapLetterPairForKnownWord(r.context.instance, r.line, r.italic, r.mode, 'l', 0xBE);
    return true;
}

// The reading stages of the newer generation; the split, merge and context
// passes run with the instance's traits (a pass without traits leaves the
// line as it is), the word passes with its word module. The ligature cut of
// the Latin readers follows the low-confidence split; loose marks join their
// letters after both. After the word passes, loose marks, broken letters and
// the ligature cut are tried once more, then glyphs' close other letters
// where they alone make an unknown word known.
constexpr LineStage kCentralEuropeanReadingStages[] = {
    EstimateSizeAndWidth,
    ClassifyLineGlyphs,
    DetectLineItalic,
    InsertNewerWordSpaces,
    AnalyzeFirstBaseline,
    RaiseWidthToTwoThirdsHeight,
    SplitTouchingNarrow,
    EstimateSizeForMerging,
    MergeBroken,
    AnalyzeBaselineAgain,
    ApplyFirstContextRules,
    MergeNarrowPairs,
    SplitLowConfidence,
    CutLigatures,
    JoinMarksToLetters,
    AnalyzeBaselineAfterSplits,
    TrimBlankRowsNewer,
    ApplyLateContextRules,
    ApplyLateContextRules,
    DropSeparators,
    CorrectSpelling,
    CorrectWordsAgainstDictionary,
    ReadLookalikesAsI,
    ReadLOrLWithCaron,
    ReadCOrE,
    ReadLetterPieces,
    JoinWordPieces,
    JoinMarksToLetters,
    MergeBrokenLate,
    CutLigaturesLate,
    JoinPairsForKnownWords,
    RecutPairsForKnownWords,
    SplitGlyphsForKnownWords,
    ReadPoorLettersAsWordsNeed,
    ReadAlikeGlyphsAsWordsNeed,
    ReadUndottedIAfterFAsL,
    ReadLetterVariants,
    ReadCloseAlternatives,
    UnifyCase,
    ReadCapitalIAsSmall,
    FixAddresses,
    ConvertToCodes,
    SplitAtCaseChange,
    SplitRunTogether,
};

// Blank-band trimming: narrow marks never cut when narrow, letters whose mark
// stands apart (cp1250 bytes).
constexpr char kCentralEuropeanNarrowUntrimmed[] = "ij:;?!";
constexpr char kCentralEuropeanDetachedMarkLetters[] = "\x8A\x8C\x8D\x8E\x8F\x9A\x9C\x9E\x9F\xAF\xBF\xC0\xC1\xC2\xC3\xC4\xC5\xC6\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD2\xD3\xD4\xD5\xD6\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xE0\xE1\xE2\xE3\xE4\xE5\xE6\xE8\xE9\xEB\xEC\xED\xEE\xF1\xF2\xF3\xF4\xF5\xF6\xF8\xF9\xFA\xFB\xFC\xFD\xFE";

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kEeuWordLists[] = {{2, "dict_po.dat"}, {3, "dict_hu.dat"}, {4, "dict_slvn.dat"}, {5, "dict_ro.dat"},
                                   {6, "dict_cz.dat"}, {7, "dict_sk.dat"},   {8, "dict_cr.dat"},   {-1, "dict_eeu.dat"}};

}  // namespace

constexpr InstanceProfile kCentralEuropeanProfile{
    .id = InstanceId::kEeu,
    .name = "AlphabeticEngineEeu",
    .traits = {.classCount = 176,
               .partnerClassCount = 176,
               .primary = {.classCount = 176, .projectionShift = 7, .trainedPrototypes = 809},
               .second = {},
               .codeForm = CodeForm::kWindows1250,
               .codeClassSize = 256},
    .engine = {.load = LoadStyle::kCountedListFirst,
               .fixedMode = kNoFixedMode,
               .lists = kEeuWordLists,
               .listCount = static_cast<int>(std::size(kEeuWordLists)),
               .storesSubLanguage = true,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kNone},
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = true,
        .centralEuropean = true,
        .greekIotaFactor = false,
        .lowRankPenalty = false,
        .capitalCForG = false,
        .latinCaseVeto = false,
        .letterCaseVeto = false,
        .italianRaisedMarks = false,
    },
    .lookalike = {
        .enabled = true,
        .strictFlag = false,
        .rowCountAtLeast = true,
        .aToH = false,
        .hToR = false,
        .looseGTest = false,
        .greek = false,
        .thai = false,
    },
    .words = {
        .maxLetters = 31,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kCentralEuropean,
        .caseLanguage = base::kLanguagePolish,
    },
    .cleanup = {
        .italicDistanceLimit = 1800,
        .italicSecondLimit = 50,
        .thai = false,
        .alnum = false,
        .apostropheRule = false,
        .resolveLookalikes = false,
        .trimDistanceLimit = 3300,
    },
    .url = {
        .at = AtTrigger::kWithPrevious,
        .spaces = SpaceRule::kNextToDotOrAt,
    },
    .cutOut = {
        .keepSpecks = true,
        .strictNoiseTest = false,
        .removeFlatStrokes = true,
        .pieceRatioTenths = 0,
        .subLanguageMask = true,
        .detachedMarkLetters = kCentralEuropeanDetachedMarkLetters,
        .noItalicDotStop = true,
        .lastMaskedSubLanguage = 0,
        .stackedAreaRule = false,
        .threeBarJoin = false,
        .dropLowSmallParts = false,
        .narrowUntrimmed = kCentralEuropeanNarrowUntrimmed,
        .alwaysUntrimmed = nullptr,
        .markInkRatio = 12,
        .iotaJoin = false,
    },
    .wordGaps = {
        .strokeCodes = nullptr,
        .roundCodes = nullptr,
        .tallLineGate = false,
        .keepsGate = true,
        .smallTextGapGroups = true,
        .italicInkGaps = true,
    },
    .context = &kCentralEuropeanContextTraits,
    .merge = &kCentralEuropeanMergeTraits,
    .split = &kCentralEuropeanSplitTraits,
    .wordCheck = &kCentralEuropeanWordCheckTables,
    .spelling = &kCentralEuropeanSpelling,
    .acceptsWord = eeu::AcceptsWord,
    .wordSplits = &kCentralEuropeanWordSplitRules,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kCentralEuropeanReadingStages,
};
static_assert(kCentralEuropeanProfile.id == InstanceId::kEeu);
static_assert(kCentralEuropeanProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
