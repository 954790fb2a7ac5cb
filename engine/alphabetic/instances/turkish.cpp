// Profile of the Turkish instance (Windows-1254).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/instances/turkish_words.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_check.h"

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// The reading stages of the newer generation; the split, merge and context
// passes run with the instance's traits (a pass without traits leaves the
// line as it is), the word passes with its word module. The ligature cut of
// the Latin readers follows the low-confidence split; loose marks join their
// letters after both. After the word passes, loose marks, broken letters and
// the ligature cut are tried once more: Turkish has no spelling correction,
// and an m left in a word the list does not know is cut there into rn, ın or
// nı once the word passes have read its other letters. Last, glyphs' close
// other letters are taken where they alone make an unknown word known, and
// after the case pass (an i read as the capital İ, which the list folds to
// ı, keeps a word unknown until then) the ligature cut runs a third time.
// The context rules read a stem of x-height as i, dotted or not: in a word
// the list does not know, the i and dotless i (cp1254 0xFD) that make it a
// known word are taken.
bool ReadDottedOrDotlessI(LineRun& r) {
    SwapLetterPairForKnownWord(r.context.instance, r.line, r.italic, r.mode, 'i', 0xFD);
    return true;
}

constexpr LineStage kTurkishReadingStages[] = {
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
    CorrectWordsAgainstDictionary,
    ReadDottedOrDotlessI,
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
    CutLigaturesLate,
    FixAddresses,
    ConvertToCodes,
};

// Blank-band trimming: narrow marks never cut when narrow, letters whose mark
// stands apart (cp1254 bytes).
constexpr char kTurkishNarrowUntrimmed[] = "ij:;";
constexpr char kTurkishDetachedMarkLetters[] = "\xD0\xD6\xDC\xDD\xF0\xF6\xFC\xFD";

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kTrWordLists[] = {{-1, "dict_tky.dat"}};

}  // namespace

namespace {

// Windows-1254 case pairs besides a..z: Ç Ğ Ö Ü İ Ş with ç ğ ö ü ı ş (the
// code page's own positions, so the dotted capital pairs with the dotless small).
constexpr CasePairRange kTurkishCasePairs[] = {
    {0xC7, 0xE7, 1}, {0xD0, 0xF0, 1}, {0xD6, 0xF6, 1}, {0xDC, 0xFC, 1}, {0xDD, 0xFD, 1}, {0xDE, 0xFE, 1},
};

}  // namespace

// One-letter words: o.
constexpr OneLetterWords kTurkishOneLetterWords[] = {{-1, "o"}};

constexpr WordCheckTables kTurkishWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',." "\xC7\xD6\xDC\xDE\xE7\xF6\xFC\xFE",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ" "\xC7\xD6\xDE\xE7\xF6\xFE",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 20,
    .maxJoinedLength = 19,
    .caseAlikeBestLimit = 2100,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = kTurkishCasePairs,
    .casePairCount = static_cast<int>(std::size(kTurkishCasePairs)),
    .sizeCaseCapitals = nullptr,
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = true,
    // I with the dotless ı, İ with the dotted i
    .ownCasePairs = "I\xFD\xDDi",
    .entryLookup = tr::LookupWord8,
    // ı í ì î ï
    .barLetters = "ilIj\xFD\xED\xEC\xEE\xEF",
    // İ, whose small form is the dotted i
    .ownSmallCapital = 0xDD,
    .ownSmallForm = 'i',
    .oneLetterWords = kTurkishOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kTurkishOneLetterWords)),
    // A capital I inside a word of small letters stands for an l or a dotted i.
    .capitalISmalls = "li",
};

constexpr InstanceProfile kTurkishProfile{
    .id = InstanceId::kTr,
    .name = "AlphabeticEngineTr",
    .traits = {.classCount = 106,
               .partnerClassCount = 106,
               .primary = {.classCount = 106, .projectionShift = 7, .trainedPrototypes = 417},
               .second = {},
               .codeForm = CodeForm::kWindows1254,
               .codeClassSize = 256},
    .engine = {.load = LoadStyle::kCountedListFirst,
               .fixedMode = kNoFixedMode,
               .lists = kTrWordLists,
               .listCount = static_cast<int>(std::size(kTrWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kSingleGlyphPath},
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = false,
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
        .maxLetters = 21,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kTurkish,
        .caseLanguage = base::kLanguageNone,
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
        .detachedMarkLetters = kTurkishDetachedMarkLetters,
        .noItalicDotStop = true,
        .lastMaskedSubLanguage = 7,
        .stackedAreaRule = true,
        .threeBarJoin = false,
        .dropLowSmallParts = false,
        .narrowUntrimmed = kTurkishNarrowUntrimmed,
        .alwaysUntrimmed = nullptr,
        .markInkRatio = 12,
        .iotaJoin = false,
    },
    .wordGaps = {
        .strokeCodes = nullptr,
        .roundCodes = nullptr,
        .tallLineGate = false,
        .keepsGate = false,
        .smallTextGapGroups = true,
        .italicInkGaps = true,
    },
    .context = &kTurkishContextTraits,
    .merge = &kTurkishMergeTraits,
    .split = &kTurkishSplitTraits,
    .wordCheck = &kTurkishWordCheckTables,
    .spelling = nullptr,  // no spelling correction
    .acceptsWord = tr::AcceptsWord,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kTurkishReadingStages,
};
static_assert(kTurkishProfile.id == InstanceId::kTr);
static_assert(kTurkishProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
