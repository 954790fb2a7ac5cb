// Profile of the Vietnamese instance (UTF-16).
#include "engine/alphabetic/instances/profiles.h"

#include <iterator>

#include "engine/alphabetic/word_check.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

namespace {

// Word lists by mode.
constexpr WordListName kViWordLists[] = {{13, "dict_vn.dat"}};

}  // namespace

// Mode 13 has to match the entry in kViWordLists, as with any fixed-mode profile here. Although
// acceptsWord is null, words are still tested: spelling16 points to tables whose accepts rule goes
// through vi::LookupWord16, which reads this instance's list. The limit of 20 letters equals
// vi::kMaxWordLength, the longest word that lookup and the spelling search take, so raising it
// here alone would admit words the list lookup refuses. Only the primary prototype set is filled;
// second stays empty. The readingStages list is empty, and the byte-wide spelling member is left
// at its default because the codes are UTF-16.
constexpr InstanceProfile kVietnameseProfile{
    .id = InstanceId::kVi,
    .name = "AlphabeticEngineVi",
    .traits = {.classCount = 230,
               .partnerClassCount = 230,
               .primary = {.classCount = 230, .projectionShift = 7, .trainedPrototypes = 1339},
               .second = {},
               .codeForm = CodeForm::kUtf16,
               .codeClassSize = 0},
    .engine = {.load = LoadStyle::kFixedMode,
               .fixedMode = 13,
               .lists = kViWordLists,
               .listCount = static_cast<int>(std::size(kViWordLists)),
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kWideCode,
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
        .letterCaseVeto = true,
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
        .thai = false,
    },
    .words = {
        .maxLetters = 20,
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
        .at = AtTrigger::kNarrowBetween,
        .spaces = SpaceRule::kNextToDotOrAt,
    },
    .cutOut = {},
    .context = nullptr,
    .merge = nullptr,
    .split = nullptr,
    .wordCheck = nullptr,
    .spelling16 = &kVietnameseSpelling,
    .acceptsWord = nullptr,
    .closePromotionBonus = false,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = {},
};
// Ties the block to its instance at compile time, since most fields would still compile with
// another instance's id.
static_assert(kVietnameseProfile.id == InstanceId::kVi);
// Raising maxLetters is bounded by the shared word buffer: 20 letters and a terminator take 21
// places, so a capacity of 20 would already fail.
static_assert(kVietnameseProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
