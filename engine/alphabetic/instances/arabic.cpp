// Profile of the Arabic instance.
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// Word lists by mode.
constexpr WordListName kArWordLists[] = {{1, "dict_eng.dat"}, {2, "dict_ar.dat"}};

}  // namespace

// Designated initialisers must keep the order of InstanceProfile's fields, so a new field goes in
// at its declared place. Those left out, such as spelling, wordSplits and wordGaps, take the
// defaults in the struct. Output is UTF-16: codeForm, the wide resultForm and codeClassSize 0
// (code-point maps in place of a 256-entry table) belong together and change together. The list
// pointer and its count also form a pair; std::size gives 2 here and follows the array when a row
// is added. An empty cutOut selects the reference cutting, where a pieceRatioTenths of 0 is read
// as 30.
constexpr InstanceProfile kArabicProfile{
    .id = InstanceId::kAr,
    .name = "AlphabeticEngineAr",
    .traits = {.classCount = 241,
               .partnerClassCount = 241,
               .primary = {.classCount = 241, .projectionShift = 7, .trainedPrototypes = 705},
               .second = {.classCount = 70, .projectionShift = 5, .trainedPrototypes = 92},
               .codeForm = CodeForm::kUtf16,
               .codeClassSize = 0},
    .engine = {.load = LoadStyle::kCountedTablesFirst,
               .fixedMode = kNoFixedMode,
               .lists = kArWordLists,
               .listCount = static_cast<int>(std::size(kArWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kWideCode,
               .maxEntries = kArabicLineResult,
               .writesOnlyPieces = true,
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
        .enabled = false,
        .strictFlag = false,
        .rowCountAtLeast = false,
        .aToH = false,
        .hToR = false,
        .looseGTest = false,
        .greek = false,
        .thai = false,
    },
    .words = {
        .maxLetters = 25,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kAscii,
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
        .at = AtTrigger::kAny,
        .spaces = SpaceRule::kNextToDotOrAt,
    },
    .cutOut = {},
    .context = nullptr,
    .merge = nullptr,
    .split = nullptr,
    .wordCheck = nullptr,
    .acceptsWord = nullptr,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = true,
    .plainEnglishSlot = true,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = true,
    .readingStages = {},
    .joiningRecords = true,
};
// Stops the build when a profile copied from another instance keeps the old id. It does not check
// which row of ProfileOf's table the profile stands in.
static_assert(kArabicProfile.id == InstanceId::kAr);
// The comparison is strict because the terminator takes one more place: 25 letters need a capacity
// of at least 26, and a capacity of 25 would fail here. Raising maxLetters may therefore mean
// raising kWordTextCapacity too.
static_assert(kArabicProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
