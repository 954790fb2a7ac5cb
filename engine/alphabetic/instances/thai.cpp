// Profile of the Thai instance (stacked clusters, UTF-16).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// Word lists by mode.
constexpr WordListName kThWordLists[] = {{14, "dict_th.dat"}};

}  // namespace

// Mode 14 stands twice, as fixedMode and as the mode of the one entry in kThWordLists, so a change
// to one needs the same change to the other. Both prototype sets have 1109 classes and a shift of
// 6 but differ in size, 4507 against 4599, and the partner class count is a separate 169. The pass
// pointers are null and readingStages is empty, so this profile brings no stage list or word test
// of its own. Members left out, such as spelling and wordGaps, take their defaults, and the
// designators must keep the order in which InstanceProfile declares them.
constexpr InstanceProfile kThaiProfile{
    .id = InstanceId::kTh,
    .name = "AlphabeticEngineTh",
    .traits = {.classCount = 1109,
               .partnerClassCount = 169,
               .primary = {.classCount = 1109, .projectionShift = 6, .trainedPrototypes = 4507},
               .second = {.classCount = 1109, .projectionShift = 6, .trainedPrototypes = 4599},
               .codeForm = CodeForm::kUtf16,
               .codeClassSize = 0},
    .engine = {.load = LoadStyle::kFixedMode,
               .fixedMode = 14,
               .lists = kThWordLists,
               .listCount = static_cast<int>(std::size(kThWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kThaiPoints,
               .maxEntries = kFullLineResult,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kThaiCodePoints},
    .position = {
        .tallerSmallMarks = true,
        .raisedNonMarks = true,
        .centralEuropean = false,
        .greekIotaFactor = false,
        .lowRankPenalty = true,
        .capitalCForG = true,
        .latinCaseVeto = true,
        .letterCaseVeto = false,
        .italianRaisedMarks = false,
    },
    .lookalike = {
        .enabled = true,
        .strictFlag = false,
        .rowCountAtLeast = false,
        .aToH = false,
        .hToR = true,
        .looseGTest = true,
        .greek = false,
        .thai = true,
    },
    .words = {
        .maxLetters = 20,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kAscii,
        .caseLanguage = base::kLanguageNone,
    },
    .cleanup = {
        .italicDistanceLimit = 1800,
        .italicSecondLimit = 20,
        .thai = true,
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
    .closePromotionBonus = false,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = true,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = {},
};
// Checked while compiling: a profile block copied from another instance with its id left unchanged
// stops the build here.
static_assert(kThaiProfile.id == InstanceId::kTh);
// The comparison is strict because the terminator needs a place too: with maxLetters at 20, a
// capacity of 20 fails and 21 is the smallest that passes.
static_assert(kThaiProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
