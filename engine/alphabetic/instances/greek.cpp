// Profile of the Greek instance (Windows-1253).
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/script_runs.h"

#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kGreekProfile{
    .id = InstanceId::kGr,
    .name = "AlphabeticEngineGr",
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
        .fold = WordFold::kCodePage,
        .caseLanguage = base::kLanguageGreek,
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
    .context = &kGreekContextTraits,
    .merge = nullptr,
    .split = &kGreekSplitTraits,
    .wordCheck = nullptr,
    .acceptsWord = gr::AcceptsWord,
    .closePromotionBonus = true,
    .movePiSecond = true,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = false,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = false,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = {},
};
static_assert(kGreekProfile.id == InstanceId::kGr);
static_assert(kGreekProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
