// Profile of the English instance: English, Indonesian and Malay, and the Latin
// words of CJK and Arabic text.
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/base/languages.h"

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/english_words.h"
#include "engine/alphabetic/word_check.h"

namespace lexiscope::alphabetic {

namespace {

// The reference reading: every stage of the shared passes, the context rules
// twice more at the end. After the word passes come the letter-piece and
// word-piece passes, then the merge of broken letters and the ligature cut
// once more; after the spelling pass, glyphs' close other letters where they
// alone make an unknown word known (stages the test hooks do not see).
constexpr LineStage kEnglishReadingStages[] = {
    EstimateSizeAndWidth,
    ClassifyLineGlyphs,
    DetectLineItalic,
    InsertLineWordSpaces,
    AnalyzeFirstBaseline,
    SplitTouching,
    EstimateSizeForMerging,
    MergeBroken,
    AnalyzeBaselineAgain,
    ApplyFirstContextRules,
    JoinMarksToLetters,
    MergeNarrowPairs,
    SplitLowConfidence,
    MergeOverlapping,
    CutLigatures,
    AnalyzeBaselineAfterSplits,
    ReclassifyAmbiguous,
    AnalyzeFinalBaseline,
    TrimBlankRows,
    ApplyLateContextRules,
    ApplyLateContextRules,
    TrimNoise,
    CorrectWordsAgainstDictionary,
    ReadLetterPieces,
    JoinWordPieces,
    MergeBrokenLate,
    CutLigaturesLate,
    RecutPairsForKnownWords,
    SplitGlyphsForKnownWords,
    ReadPoorLettersAsWordsNeed,
    ReadAlikeGlyphsAsWordsNeed,
    ReadUndottedIAfterFAsL,
    ReadLetterVariants,
    UnifyCase,
    FixAddresses,
    ConvertToCodes,
    CorrectSpelling,
    ReadCloseAlternativeCodes,
    SplitAtCaseChange,
    SplitRunTogether,
    SplitAtInkGaps,
    FixBrackets,
};

// The English word test: listed, or a listed stem under the suffix rules.
int EnglishAcceptsWord(int16_t mode, const char* word) { return IsKnownWord(mode, word) == 1 ? 1 : 0; }

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kEngWordLists[] = {{1, "dict_eng.dat"}, {2, "dict_id.dat"}, {3, "dict_my.dat"}};

}  // namespace

constexpr InstanceProfile kEnglishProfile{
    .id = InstanceId::kEng,
    .name = "AlphabeticEngineEng",
    .traits = {.classCount = 98,
               .partnerClassCount = 98,
               .primary = {.classCount = 98, .projectionShift = 7, .trainedPrototypes = 334},
               .second = {.classCount = 98, .projectionShift = 7, .trainedPrototypes = 341},
               .codeForm = CodeForm::kWindows1252,
               .codeClassSize = 176},
    .engine = {.load = LoadStyle::kCountedTablesFirst,
               .fixedMode = kNoFixedMode,
               .lists = kEngWordLists,
               .listCount = static_cast<int>(std::size(kEngWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kShapeAndMask},
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = true,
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
        .maxLetters = 25,
        .lastNonWordClass = kLastEnglishSignClass,
        .fold = WordFold::kAscii,
        .caseLanguage = base::kLanguageNone,
    },
    .cleanup = {
        .italicDistanceLimit = 1700,
        .italicSecondLimit = 50,
        .thai = false,
        .alnum = false,
        .apostropheRule = true,
        .resolveLookalikes = true,
        .trimDistanceLimit = 3300,
    },
    .url = {
        .at = AtTrigger::kAny,
        .spaces = SpaceRule::kNextToDotOrAt,
    },
    .cutOut = {
        .keepSpecks = false,
        .strictNoiseTest = false,
        .removeFlatStrokes = false,
        .pieceRatioTenths = 0,
        .subLanguageMask = false,
        .detachedMarkLetters = nullptr,
        .noItalicDotStop = false,
        // An italic i or j keeps its dot in the blank-row trimming.
        .italicDottedUntrimmed = true,
    },
    .wordGaps = {.smallTextGapGroups = true, .italicInkGaps = true},
    .context = &kEnglishContextTraits,
    .merge = &kEnglishMergeTraits,
    .split = &kEnglishSplitTraits,
    .wordCheck = &kEnglishWordCheckTables,
    .spelling = &kEnglishSpelling,
    .acceptsWord = EnglishAcceptsWord,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = true,
    .reportsWideFlag = true,
    .plainEnglishSlot = true,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kEnglishReadingStages,
};
static_assert(kEnglishProfile.id == InstanceId::kEng);
static_assert(kEnglishProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
