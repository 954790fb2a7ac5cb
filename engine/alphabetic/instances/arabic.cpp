// Profile of the Arabic instance.
#include "engine/alphabetic/instances/profiles.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kArabicProfile{
    .id = InstanceId::kAr,
    .name = "AlphabeticEngineAr",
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
static_assert(kArabicProfile.id == InstanceId::kAr);
static_assert(kArabicProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
