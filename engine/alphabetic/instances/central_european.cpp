// Profile of the Central European instance: Polish, Hungarian, Slovenian,
// Romanian, Czech, Slovak and Croatian (Windows-1250).
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/central_european_words.h"

#include "engine/alphabetic/context_pass.h"
#include "engine/alphabetic/glyph_merge.h"
#include "engine/alphabetic/glyph_split.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kCentralEuropeanProfile{
    .id = InstanceId::kEeu,
    .name = "AlphabeticEngineEeu",
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = true,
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
        .maxLetters = 31,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kCodePage,
        .caseLanguage = base::kLanguagePolish,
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
    .context = &kCentralEuropeanContextTraits,
    .merge = &kCentralEuropeanMergeTraits,
    .split = &kCentralEuropeanSplitTraits,
    .wordCheck = nullptr,
    .acceptsWord = eeu::AcceptsWord,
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
static_assert(kCentralEuropeanProfile.id == InstanceId::kEeu);
static_assert(kCentralEuropeanProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
