// Profile of the Western European instance: French to Finnish (Windows-1252).
#include "engine/alphabetic/instances/profiles.h"

#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kWesternEuropeanProfile{
    .id = InstanceId::kWeu,
    .name = "AlphabeticEngineWeu",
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
    .context = nullptr,
    .merge = nullptr,
    .split = nullptr,
    .wordCheck = nullptr,
    .closePromotionBonus = false,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = true,
    .arabicShapes = false,
    .readingStages = {},
};
static_assert(kWesternEuropeanProfile.id == InstanceId::kWeu);
static_assert(kWesternEuropeanProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
