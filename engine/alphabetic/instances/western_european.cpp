// Profile of the Western European instance: French to Finnish (Windows-1252).
// One recogniser for ten languages: the sub-language picks which accented
// letters the classifier may answer and which word list the passes read.
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/instances/western_european_word_rules.h"
#include "engine/alphabetic/instances/western_european_words.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/line_stages.h"
#include "engine/alphabetic/word_check.h"
#include "engine/alphabetic/word_split_rules.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// Italian writes a mark on a word's last vowel only (and on a capital E
// alone): a marked vowel inside a word is a speck or a dot read as an
// accent. Windows-1252 bytes.
constexpr MarkedLetter kItalianMarkedVowels[] = {
    {'a', 0xE0}, {'a', 0xE1}, {'e', 0xE8}, {'e', 0xE9}, {'i', 0xEC}, {'i', 0xED}, {'i', 0xEE}, {'o', 0xF2},
    {'o', 0xF3}, {'u', 0xF9}, {'u', 0xFA}, {'A', 0xC0}, {'A', 0xC1}, {'E', 0xC8}, {'E', 0xC9}, {'I', 0xCC},
    {'I', 0xCD}, {'I', 0xCE}, {'O', 0xD2}, {'O', 0xD3}, {'U', 0xD9}, {'U', 0xDA},
};
bool ReadItalianInnerVowelsPlain(LineRun& r) {
    if (r.mode == weu::kItalian)
        ReadInnerMarkedLettersPlain(r.context.instance, r.line, r.italic, r.mode, kItalianMarkedVowels,
                                    static_cast<int>(std::size(kItalianMarkedVowels)));
    return true;
}

// The reading stages. The touching-glyph split runs three times (only the
// first run shears italic glyphs upright); the merge and context passes run
// with the instance's own forms and traits; the ligature cut follows the
// low-confidence split, and loose marks join their letters after both; the
// word passes read the sub-language's list through IsWordAcceptedWeu. After
// them, loose marks, broken letters and the ligature cut are tried once more;
// after the spelling pass, glyphs' close other letters where they alone
// make an unknown word known.
constexpr LineStage kWesternEuropeanReadingStages[] = {
    EstimateSizeAndWidth,
    ClassifyLineGlyphs,
    DetectLineItalic,
    InsertLineWordSpaces,
    AnalyzeFirstBaseline,
    RaiseWidthToTwoThirdsHeight,
    SplitTouching,
    SplitTouchingAgain,
    SplitTouchingAgain,
    EstimateSizeForMerging,
    MergeBroken,
    MergeBroken,
    AnalyzeBaselineAgain,
    ApplyFirstContextRules,
    MergeNarrowPairs,
    SplitLowConfidence,
    CutLigatures,
    JoinMarksToLetters,
    AnalyzeBaselineAfterSplits,
    TrimBlankRows,
    ApplyLateContextRules,
    ApplyLateContextRules,
    DropSeparators,
    CorrectWordsAgainstDictionary,
    ReadLookalikesAsI,
    ReadCOrE,
    ReadItalianInnerVowelsPlain,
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
    UnifyCase,
    ReadCapitalIAsSmall,
    FixAddresses,
    PromoteAccentedVowels,
    ConvertToCodes,
    CorrectSpelling,
    ReadCloseAlternativeCodes,
    SplitAtCaseChange,
    SplitRunTogether,
    SplitRunTogether,
    CorrectSpelling,
    FixBrackets,
    SplitRunTogether,
};

// Accented letters whose marks stand apart from the letter: blank-row
// trimming never cuts them (Windows-1252 bytes; not Æ Ç Ð Ø Þ ß æ ç ø þ).
constexpr char kDetachedMarkLetters[] =
    "\xC0\xC1\xC2\xC3\xC4\xC5\xC8\xC9\xCA\xCB\xCC\xCD\xCE\xCF\xD1\xD2\xD3\xD4\xD5\xD6\xD9\xDA\xDB\xDC\xDD"
    "\xE0\xE1\xE2\xE3\xE4\xE5\xE8\xE9\xEA\xEB\xEC\xED\xEE\xEF\xF0\xF1\xF2\xF3\xF4\xF5\xF6\xF9\xFA\xFB\xFC\xFD\xFF";

int WesternEuropeanAcceptsWord(int16_t mode, const char* word) { return weu::IsWordAcceptedWeu(mode, word); }

}  // namespace

namespace {

// Word lists by mode.
constexpr WordListName kWeuWordLists[] = {{2, "dict_fr.dat"}, {3, "dict_ger.dat"}, {4, "dict_dut.dat"}, {5, "dict_it.dat"},
                                   {6, "dict_sp.dat"}, {7, "dict_swe.dat"}, {8, "dict_pt.dat"},  {9, "dict_no.dat"},
                                   {10, "dict_dk.dat"}, {11, "dict_fi.dat"}};
// Root-word lists by mode.
constexpr WordListName kWeuRootWordLists[] = {{3, "rootword_ger.dat"}, {7, "rootword_swe.dat"}, {11, "rootword_fi.dat"}};

}  // namespace

constexpr InstanceProfile kWesternEuropeanProfile{
    .id = InstanceId::kWeu,
    .name = "AlphabeticEngineWeu",
    .traits = {.classCount = 156,
               .partnerClassCount = 156,
               .primary = {.classCount = 156, .projectionShift = 7, .trainedPrototypes = 795},
               .second = {},
               .codeForm = CodeForm::kWindows1252,
               .codeClassSize = 256},
    .engine = {.load = LoadStyle::kEveryCall,
               .fixedMode = kNoFixedMode,
               .lists = kWeuWordLists,
               .listCount = static_cast<int>(std::size(kWeuWordLists)),
               .storesSubLanguage = true,
               .rootLists = kWeuRootWordLists,
               .rootListCount = static_cast<int>(std::size(kWeuRootWordLists)),
               .hasSecondList = false,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kMaskAndLanguage},
    .position = {
        .tallerSmallMarks = true,
        .raisedNonMarks = true,
        .centralEuropean = false,
        .greekIotaFactor = false,
        .lowRankPenalty = true,
        .capitalCForG = true,
        .latinCaseVeto = false,
        .letterCaseVeto = false,
        .italianRaisedMarks = true,
    },
    .lookalike = {
        .enabled = true,
        .strictFlag = false,
        .rowCountAtLeast = false,
        .aToH = false,
        .hToR = true,
        .looseGTest = true,
        .greek = false,
        .thai = false,
    },
    .words = {
        .maxLetters = 31,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kCodePage,
        .caseLanguage = base::kLanguageFrench,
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
        .at = AtTrigger::kAny,
        .spaces = SpaceRule::kNextToDotOrAt,
    },
    .cutOut = {
        .keepSpecks = true,
        .strictNoiseTest = true,
        .removeFlatStrokes = true,
        .pieceRatioTenths = 28,
        .subLanguageMask = true,
        .detachedMarkLetters = kDetachedMarkLetters,
        .noItalicDotStop = true,
    },
    .wordGaps = {.westernEuropeanForm = true, .smallTextGapGroups = true, .italicInkGaps = true},
    .context = &kWesternEuropeanContextTraits,
    .merge = &kWesternEuropeanMergeTraits,
    .split = &kWesternEuropeanSplitTraits,
    .wordCheck = &kWesternEuropeanWordCheckTables,
    .spelling = &kWesternEuropeanSpelling,
    .acceptsWord = WesternEuropeanAcceptsWord,
    .fixBracketsAndDigits = weu::FixBracketsAndDigits,
    .wordSplits = &kWesternEuropeanWordSplitRules,
    .closePromotionBonus = false,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = true,
    .arabicShapes = false,
    .readingStages = kWesternEuropeanReadingStages,
};
static_assert(kWesternEuropeanProfile.id == InstanceId::kWeu);
static_assert(kWesternEuropeanProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
