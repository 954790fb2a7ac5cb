// Profile of the letters-and-digits instance.
#include "engine/alphabetic/instances/profiles.h"
#include "engine/alphabetic/instances/letters_digits_words.h"

#include "engine/alphabetic/glyph_split.h"
#include "engine/base/languages.h"

#include "engine/alphabetic/context_pass.h"

namespace lexiscope::alphabetic {

constexpr InstanceProfile kLettersDigitsProfile{
    .id = InstanceId::kAlnum,
    .name = "AlphabeticEngineAlnum",
    .position = {
        .tallerSmallMarks = false,
        .raisedNonMarks = false,
        .centralEuropean = false,
        .greekIotaFactor = false,
        .lowRankPenalty = false,
        .capitalCForG = false,
        .latinCaseVeto = false,
        .letterCaseVeto = false,
        .italianRaisedMarks = false,
    },
    .lookalike = {
        .enabled = true,
        .strictFlag = true,
        .rowCountAtLeast = false,
        .aToH = true,
        .hToR = false,
        .looseGTest = false,
        .greek = false,
        .thai = false,
    },
    .words = {
        .maxLetters = 15,
        .lastNonWordClass = kLastSharedSymbolClass,
        .fold = WordFold::kAscii,
        .caseLanguage = base::kLanguageNone,
    },
    .cleanup = {
        .italicDistanceLimit = 1700,
        .italicSecondLimit = 50,
        .thai = false,
        .alnum = true,
        .apostropheRule = false,
        .resolveLookalikes = false,
        .trimDistanceLimit = 2700,
    },
    .url = {
        .at = AtTrigger::kNone,
        .spaces = SpaceRule::kAnyNarrow,
    },
    .cutOut = {},
    .context = &kAlnumContextTraits,
    .merge = nullptr,
    .split = &kLettersDigitsSplitTraits,
    .wordCheck = nullptr,
    .acceptsWord = alnum::AcceptsWord,
    .closePromotionBonus = true,
    .movePiSecond = false,
    .rebuildsStrokeGlyphs = false,
    .reportsWideFlag = true,
    .plainEnglishSlot = false,
    .stackedClusters = false,
    .lettersDigitsMasks = true,
    .italianMask = false,
    .arabicShapes = false,
    .readingStages = {},
};
static_assert(kLettersDigitsProfile.id == InstanceId::kAlnum);
static_assert(kLettersDigitsProfile.words.maxLetters < kWordTextCapacity, "room for the longest word and its terminator");

}  // namespace lexiscope::alphabetic
