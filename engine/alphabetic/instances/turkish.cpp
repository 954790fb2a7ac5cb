// Profile of the Turkish instance (Windows-1254).
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/turkish_words.h"

#include "engine/alphabetic/glyph_split.h"
#include "engine/alphabetic/context_pass.h"
#include "engine/base/languages.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kTurkishProfile{
    .id = InstanceId::kTr,
    .name = "AlphabeticEngineTr",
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
        .maxLetters = 21,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kTurkish,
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
        .at = AtTrigger::kWithPrevious,
        .spaces = SpaceRule::kAnyNarrow,
    },
    .cutOut = {},
    .context = &kTurkishContextTraits,
    .merge = nullptr,
    .split = &kTurkishSplitTraits,
    .wordCheck = nullptr,
    .acceptsWord = tr::AcceptsWord,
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
static_assert(kTurkishProfile.id == InstanceId::kTr);
static_assert(kTurkishProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
