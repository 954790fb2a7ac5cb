// The table of instance profiles (see instance_profile.h).
#include "engine/alphabetic/instance_profile.h"

#include "engine/alphabetic/instances/profiles.h"

namespace lexiscope::alphabetic {
namespace {

// In InstanceId order.
constexpr const InstanceProfile* kProfiles[kInstanceCount] = {
    &kEnglishProfile, &kArabicProfile,  &kCentralEuropeanProfile, &kGreekProfile,   &kWesternEuropeanProfile,
    &kLettersDigitsProfile, &kRussianProfile, &kThaiProfile, &kTurkishProfile, &kVietnameseProfile,
};

// What an id outside the ten reads: no instance, every pass off.
constexpr InstanceProfile kNoInstance{
    .id = kNoInstanceId,
    .name = "none",
    .traits = {.classCount = 0,
               .partnerClassCount = 0,
               .primary = {},
               .second = {},
               .codeForm = CodeForm::kAscii,
               .codeClassSize = 0},
    .engine = {.load = LoadStyle::kEveryCall,
               .fixedMode = kNoFixedMode,
               .lists = nullptr,
               .listCount = 0,
               .storesSubLanguage = false,
               .rootLists = nullptr,
               .rootListCount = 0,
               .hasSecondList = false,
               .resultForm = ResultForm::kByteCode,
               .maxEntries = 0,
               .writesOnlyPieces = false,
               .glyphEntry = GlyphEntryForm::kNone},
    .position = {},
    .lookalike = {},
    .words = {},
    .cleanup = {},
    .url = {.at = AtTrigger::kNone, .spaces = SpaceRule::kNextToDotOrAt},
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

}  // namespace

// The reference points at a constant with static storage, so callers may keep it for the life of
// the process. Rows are picked purely by position: kProfiles must follow the enumerator order,
// because the id stored inside a profile is not compared here.
const InstanceProfile& ProfileOf(InstanceId id) {
    // The cast is to an unsigned type, so one upper bound covers every bad value. kAr is 1 and
    // reads the second row, &kArabicProfile; kNoInstanceId is 10, fails 10 < 10 and reads
    // kNoInstance.
    const auto i = static_cast<uint8_t>(id);
    // Raising kInstanceCount without adding a row still compiles, but leaves a null pointer in the
    // table that this line would dereference.
    return i < kInstanceCount ? *kProfiles[i] : kNoInstance;
}

// Defined here because instance_profile.h includes instances.h, which therefore cannot see the
// full profile type. For a bad id classCount is 0, so a loop bounded by it runs no times.
const InstanceTraits& TraitsOf(InstanceId id) { return ProfileOf(id).traits; }

}  // namespace lexiscope::alphabetic
