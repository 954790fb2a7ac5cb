// Profile of the Russian instance (Windows-1251).
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/script_runs.h"

#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kRussianProfile{
    .id = InstanceId::kRu,
    .name = "AlphabeticEngineRu",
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
        .spaces = SpaceRule::kAnyNarrow,
    },
    .cutOut = {},
    .context = &kCyrillicContextTraits,
    .merge = nullptr,
    .split = &kCyrillicSplitTraits,
    .wordCheck = nullptr,
    .acceptsWord = ru::AcceptsWord,
    .closePromotionBonus = true,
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
static_assert(kRussianProfile.id == InstanceId::kRu);
static_assert(kRussianProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
