// Profile of the Greek instance (Windows-1253).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/instances/script_runs.h"

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/letter_case.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_check.h"

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

bool RestoreTonos(LineRun& r);
bool CapitaliseTonosVowels(LineRun& r);

// The reading stages of the newer generation; the split, merge and context
// passes run with the instance's traits (a pass without traits leaves the
// line as it is), the word passes with its word module. The cut of touching
// small letters follows the low-confidence split, and loose marks join their
// letters after both. After the word passes, loose marks, broken letters and
// the cut are tried once more, then glyphs' close other letters where
// they alone make an unknown word known, and the Latin look-alikes of a
// word known in Greek take the Greek letters. After the case pass, a word of
// capitals writes its small tonos vowels as capitals.
constexpr LineStage kGreekReadingStages[] = {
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
    RestoreTonos,
    ReadCloseAlternatives,
    ReadWordsInTheirScript,
    FixLookalikeLetterCase,
    CapitaliseTonosVowels,
    FixAddresses,
    ConvertToCodes,
};

// Blank-band trimming: narrow marks never cut when narrow, letters whose mark
// stands apart (cp1253 bytes).
constexpr char kGreekNarrowUntrimmed[] = "ij:;";
constexpr char kGreekDetachedMarkLetters[] = "\xA2\xB8\xB9\xBA\xBC\xBE\xBF\xC0\xDA\xDB\xDC\xDD\xDE\xDF\xE0\xFA\xFB\xFC\xFD\xFE";
// Letters never cut at any width.
constexpr char kGreekAlwaysUntrimmed[] = "\xC0\xDA\xDB\xDC\xDD\xDE\xDF\xE0\xFA\xFB\xFC\xFD\xFE";
// Word gaps: capital and small iota stand as strokes, omicron as round letters.
constexpr char kGreekStrokeCodes[] = "\xC9\xE9";
constexpr char kGreekRoundCodes[] = "\xCF\xEF";

// The mixed-script pass and the look-alike case pass as reading stages.
bool MixedScriptRuns(LineRun& r) {
    gr::ResolveMixedScriptRuns(r.context, r.line, r.list, r.h, r.w, r.italic, nullptr);
    return true;
}
bool LookalikeCase(LineRun& r) {
    FixLookalikeCase(kGreekLetterCase, r.context, r.line, r.list, r.italic);
    return true;
}

// Small vowels and their tonos forms: a word of two syllables or more
// carries one, which small or blurred text loses. (The capitals with tonos
// keep their case in a word's text, so the list cannot be asked for them.)
constexpr MarkedLetter kGreekTonos[] = {
    {0xE1, 0xDC}, {0xE5, 0xDD}, {0xE7, 0xDE}, {0xE9, 0xDF}, {0xEF, 0xFC}, {0xF5, 0xFD}, {0xF9, 0xFE},
};
bool RestoreTonos(LineRun& r) {
    RestoreDroppedMarks(r.context.instance, r.line, r.italic, r.mode, kGreekTonos,
                        static_cast<int>(std::size(kGreekTonos)));
    return true;
}

bool CapitaliseTonosVowels(LineRun& r) {
    CapitaliseMarkedVowels(kGreekLetterCase, r.line, r.italic, kGreekTonosCapitals, kGreekTonosCapitalCount);
    return true;
}

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kGrWordLists[] = {{-1, "dict_gr.dat"}};

}  // namespace

// One-letter words: ο η ή.
constexpr OneLetterWords kGreekOneLetterWords[] = {{-1, "\xEF\xE7\xDE"}};

// Word-pass tables (Windows-1253): loose readings, letters whose two cases
// differ only in size, the symbols that may stand for a letter; no case
// passes here (the look-alike case pass decides case).
constexpr WordCheckTables kGreekWordCheckTables = {
    .looseShapes = "cgoprsuvwxzCGOPSUVWXZ09-_',." "ikIKY^"
                   "\xC3\xC6\xC9\xCA\xCB\xCF\xD0\xD1\xD4\xD5\xD6\xD7\xD8"
                   "\xE3\xE9\xEA\xEC\xED\xEF\xF0\xF1\xF4\xF5\xF6\xF7\xF8",
    .caseAlikes = "ckopsvwxzCKOPSVWXZ"
                  "\xC8\xC9\xCA\xCF\xD0\xD1\xD4\xD6\xD7\xD8\xDA"
                  "\xE8\xE9\xEA\xEF\xF0\xF1\xF4\xF6\xF7\xF8\xFA",
    .joiners = "`~!$%^*=[{]};'\",?/\\|",
    .maxCorrectedLength = 20,
    .maxJoinedLength = 19,
    .caseAlikeBestLimit = 2100,
    .symbolBestPasses = true,
    .caseSkipWord = nullptr,
    .casePairs = nullptr,
    .casePairCount = 0,
    .sizeCaseCapitals = nullptr,
    .sizeCaseAtWordStart = false,
    .turkishSizeCase = false,
    .entryLookup = gr::LookupWord8,
    .barLetters = "ilIj",
    .oneLetterWords = kGreekOneLetterWords,
    .oneLetterWordCount = static_cast<int>(std::size(kGreekOneLetterWords)),
};

constexpr InstanceProfile kGreekProfile{
    .id = InstanceId::kGr,
    .name = "AlphabeticEngineGr",
    .traits = {.classCount = 165,
               .partnerClassCount = 165,
               .primary = {.classCount = 165, .projectionShift = 7, .trainedPrototypes = 1087},
               .second = {},
               .codeForm = CodeForm::kWindows1253,
               .codeClassSize = 256},
    .engine = {.load = LoadStyle::kCountedListFirst,
               .fixedMode = kNoFixedMode,
               .lists = kGrWordLists,
               .listCount = static_cast<int>(std::size(kGrWordLists)),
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
        .greekIotaFactor = true,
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
        .greek = true,
        .thai = false,
    },
    .words = {
        .maxLetters = 21,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kGreek,
        .caseLanguage = base::kLanguageGreek,
        .endingCodes = "\xAB\xBB",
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
        .detachedMarkLetters = kGreekDetachedMarkLetters,
        .noItalicDotStop = true,
        .lastMaskedSubLanguage = 7,
        .stackedAreaRule = true,
        .threeBarJoin = true,
        .dropLowSmallParts = false,
        .narrowUntrimmed = kGreekNarrowUntrimmed,
        .alwaysUntrimmed = kGreekAlwaysUntrimmed,
        .markInkRatio = 0,
        .iotaJoin = true,
    },
    .wordGaps = {
        .strokeCodes = kGreekStrokeCodes,
        .roundCodes = kGreekRoundCodes,
        .tallLineGate = true,
        .keepsGate = false,
        .smallTextGapGroups = true,
        .italicInkGaps = true,
    },
    .context = &kGreekContextTraits,
    .merge = &kGreekMergeTraits,
    .split = &kGreekSplitTraits,
    .wordCheck = &kGreekWordCheckTables,
    .spelling = &kGreekSpelling,
    .acceptsWord = gr::AcceptsWord,
    .mixedScriptRuns = MixedScriptRuns,
    .lookalikeCase = LookalikeCase,
    .scriptLetterOf = gr::MapLatinToGreekCode,
    .closePromotionBonus = true,
    .movePiSecond = true,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = kGreekReadingStages,
};
static_assert(kGreekProfile.id == InstanceId::kGr);
static_assert(kGreekProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
