// Profile of the Vietnamese instance (UTF-16).
#include "engine/alphabetic/instances/profiles.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kVietnameseProfile{
    .id = InstanceId::kVi,
    .name = "AlphabeticEngineVi",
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
static_assert(kVietnameseProfile.id == InstanceId::kVi);
static_assert(kVietnameseProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
