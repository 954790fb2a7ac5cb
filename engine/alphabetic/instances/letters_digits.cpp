// Profile of the letters-and-digits instance.
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/instances/letters_digits_words.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/base/languages.h"

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {

namespace {

// The reading stages: the reference order with a shorter tail. In the
// fourteen-class mode (digits and A-D) the line ends after classification.
constexpr LineStage kLettersDigitsReadingStages[] = {
    EstimateSizeAndWidth,
    ClassifyLineGlyphs,
    EndFourteenClassLine,
    DetectLineItalic,
    InsertWordSpacesUnkept,
    AnalyzeFirstBaseline,
    RaiseWidthToTwoThirdsHeight,
    SplitTouching,
    EstimateSizeForMerging,
    MergeBroken,
    AnalyzeBaselineAgain,
    ApplyFirstContextRules,
    MergeNarrowPairs,
    SplitLowConfidence,
    AnalyzeBaselineAfterSplits,
    TrimBlankRows,
    ApplyLateContextRules,
    ApplyLateContextRules,
    TrimNoise,
    CorrectWordsAgainstDictionary,
    UnifyCase,
    FixAddresses,
    ConvertToCodes,
    CorrectSpelling,
};

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kAlnumWordLists[] = {{-1, "dict_eng.dat"}};

// The correction's entry test asks the plain list (list 0): a word it cannot
// hold (-2: no list, a length outside 2..25, an empty bucket) is left alone.
int LookupPlainList(const char* word) { return alnum::LookupWord8(word, 0); }

}  // namespace

// Word-pass tables: the letters and digits whose shape varies between fonts,
// the letters whose two cases differ only in size, no symbol that may stand
// for a letter (the instance has no symbol classes); the case partners are
// a..z with A..Z only, and there is no second case pass.
constexpr WordCheckTables kLettersDigitsWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ",
    .joiners = "",
    .maxCorrectedLength = 14,
    .maxJoinedLength = 13,
    .caseAlikeBestLimit = 2700,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = nullptr,
    .casePairCount = 0,
    .sizeCaseCapitals = nullptr,
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = false,
    .entryLookup = LookupPlainList,
};

constexpr InstanceProfile kLettersDigitsProfile{
    .id = InstanceId::kAlnum,
    .name = "AlphabeticEngineAlnum",
    .traits = {.classCount = 62,
               .partnerClassCount = 62,
               .primary = {.classCount = 62, .projectionShift = 6, .trainedPrototypes = 62},
               .second = {.classCount = 14, .projectionShift = 7, .trainedPrototypes = 14},
               .codeForm = CodeForm::kAscii,
               .codeClassSize = 128},
    .engine = {.load = LoadStyle::kCountedListFirst,
               .fixedMode = kNoFixedMode,
               .lists = kAlnumWordLists,
               .listCount = static_cast<int>(std::size(kAlnumWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = true,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kShapeAndMask},
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = false,
        .centralEuropean = false,
        .greekIotaFactor = false,
        .lowRankPenalty = false,
        .capitalCForG = false,
        .latinCaseVeto = false,
        .letterCaseVeto = false,
        .italianRaisedMarks = false,
    },
    .lookalike = {
        .enabled = true,
        .strictFlag = true,
        .rowCountAtLeast = false,
        .aToH = true,
        .hToR = false,
        .looseGTest = false,
        .greek = false,
        .thai = false,
    },
    .words = {
        .maxLetters = 15,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kAscii,
        .caseLanguage = base::kLanguageNone,
    },
    .cleanup = {
        .italicDistanceLimit = 1700,
        .italicSecondLimit = 50,
        .thai = false,
        .alnum = true,
        .apostropheRule = false,
        .resolveLookalikes = false,
        .trimDistanceLimit = 2700,
    },
    .url = {
        .at = AtTrigger::kNone,
        .spaces = SpaceRule::kAnyNarrow,
    },
    .cutOut = {
        .keepSpecks = false,
        .strictNoiseTest = false,
        .removeFlatStrokes = false,
        .pieceRatioTenths = 0,
        .subLanguageMask = false,
        .detachedMarkLetters = nullptr,
        .noItalicDotStop = false,
        .lastMaskedSubLanguage = 0,
        .stackedAreaRule = true,
        .threeBarJoin = false,
        .dropLowSmallParts = true,
    },
    .context = &kAlnumContextTraits,
    .merge = &kLettersDigitsMergeTraits,
    .split = &kLettersDigitsSplitTraits,
    .wordCheck = &kLettersDigitsWordCheckTables,
    .spelling = &kLettersDigitsSpelling,
    .acceptsWord = alnum::AcceptsWord,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = true,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = true,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kLettersDigitsReadingStages,
    .linesIgnoreMode = true,
};
static_assert(kLettersDigitsProfile.id == InstanceId::kAlnum);
static_assert(kLettersDigitsProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");
static_assert(kLettersDigitsWordCheckTables.maxCorrectedLength < kLettersDigitsProfile.words.maxLetters,
              "a word cut at the extraction limit is never corrected");

}  // namespace lexiscope::alphabetic
