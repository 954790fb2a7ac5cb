// Profile of the Russian instance (Windows-1251).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/instances/script_runs.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/letter_case.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_split_rules.h"
#include "engine/alphabetic/word_check.h"

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// Letters read с where е makes an unknown word known, or е where с does (the
// bar of a small е lost: "нс", "псрсмснной"); cp1251 bytes.
bool ReadEsOrIe(LineRun& r) {
    SwapLetterPairForKnownWord(r.context.instance, r.line, r.italic, r.mode, 0xF1, 0xE5);
    return true;
}

// The reading stages of the newer generation; the split, merge and context
// passes run with the instance's traits (a pass without traits leaves the
// line as it is), the word passes with its word module. The cut of touching
// small letters follows the low-confidence split, and loose marks join their
// letters after both. After the word passes, loose marks, broken letters and
// the cut are tried once more, then glyphs' close other letters where
// they alone make an unknown word known, and the Latin look-alikes of a
// word known in Cyrillic take the Cyrillic letters.
constexpr LineStage kRussianReadingStages[] = {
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
    ResolveMixedScripts,
    CorrectWordsAgainstDictionary,
    ReadEsOrIe,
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
    ReadCloseAlternatives,
    ReadWordsInTheirScript,
    FixLookalikeLetterCase,
    FixAddresses,
    ConvertToCodes,
    SplitRunTogether,
};

// Blank-band trimming: narrow marks never cut when narrow, letters whose mark
// stands apart (cp1251 bytes).
constexpr char kRussianNarrowUntrimmed[] = "ij:;?!";
constexpr char kRussianDetachedMarkLetters[] = "\xA8\xB8\xC9\xE9";

// The mixed-script pass and the look-alike case pass as reading stages.
bool MixedScriptRuns(LineRun& r) {
    ru::ResolveMixedScriptRuns(r.image, r.line, r.list, r.italic);
    return true;
}
bool LookalikeCase(LineRun& r) {
    FixLookalikeCase(kCyrillicLetterCase, r.context, r.line, r.list, r.italic);
    return true;
}

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kRuWordLists[] = {{-1, "dict_ru.dat"}};

}  // namespace

// One-letter words: а в и к о с у я.
constexpr OneLetterWords kRussianOneLetterWords[] = {{-1, "\xE0\xE2\xE8\xEA\xEE\xF1\xF3\xFF"}};

// Word-pass tables (Windows-1251): loose readings, letters whose two cases
// differ only in size, the symbols that may stand for a letter; no case
// passes here (the look-alike case pass decides case).
constexpr WordCheckTables kRussianWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',." "\xC7\xD6\xDA\xDE\xE7\xF6\xFA\xFE",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ"
                  "\xC2\xC3\xC4\xC6\xC7\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD0\xD1\xD2\xD3\xD4\xD5\xD6\xD7"
                  "\xD8\xD9\xDA\xDB\xDC\xDD\xDE\xDF\xE2\xE3\xE4\xE6\xE7\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF"
                  "\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF7\xF8\xF9\xFA\xFB\xFC\xFD\xFE\xFF",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 21,
    .maxJoinedLength = 20,
    .caseAlikeBestLimit = 2100,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = nullptr,
    .casePairCount = 0,
    .sizeCaseCapitals = nullptr,
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = false,
    .entryLookup = ru::LookupWord8,
    .barLetters = "ilIj",
    // ь ъ
    .barLeaders = "\xFC\xFA",
    .oneLetterWords = kRussianOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kRussianOneLetterWords)),
};

constexpr InstanceProfile kRussianProfile{
    .id = InstanceId::kRu,
    .name = "AlphabeticEngineRu",
    .traits = {.classCount = 163,
               .partnerClassCount = 163,
               .primary = {.classCount = 163, .projectionShift = 7, .trainedPrototypes = 990},
               .second = {},
               .codeForm = CodeForm::kWindows1251,
               .codeClassSize = 256},
    .engine = {.load = LoadStyle::kCountedListFirst,
               .fixedMode = kNoFixedMode,
               .lists = kRuWordLists,
               .listCount = static_cast<int>(std::size(kRuWordLists)),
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
        .maxLetters = 22,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kCodePage,
        .caseLanguage = base::kLanguageRussian,
        .endingCodes = "\xAB\xBB\xB9",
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
        .detachedMarkLetters = kRussianDetachedMarkLetters,
        .noItalicDotStop = true,
        .lastMaskedSubLanguage = 7,
        .stackedAreaRule = true,
        .threeBarJoin = false,
        .dropLowSmallParts = false,
        .narrowUntrimmed = kRussianNarrowUntrimmed,
        .alwaysUntrimmed = nullptr,
        .markInkRatio = 12,
        .iotaJoin = false,
    },
    .wordGaps = {
        .strokeCodes = nullptr,
        .roundCodes = nullptr,
        .tallLineGate = true,
        .keepsGate = false,
        .smallTextGapGroups = true,
        .italicInkGaps = true,
    },
    .context = &kCyrillicContextTraits,
    .merge = &kCyrillicMergeTraits,
    .split = &kCyrillicSplitTraits,
    .wordCheck = &kRussianWordCheckTables,
    .spelling = &kRussianSpelling,
    .acceptsWord = ru::AcceptsWord,
    .wordSplits = &kRussianWordSplitRules,
    .mixedScriptRuns = MixedScriptRuns,
    .lookalikeCase = LookalikeCase,
    .scriptLetterOf = ru::MapLatinToCyrillicCode,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kRussianReadingStages,
};
static_assert(kRussianProfile.id == InstanceId::kRu);
static_assert(kRussianProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
