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
constexpr InstanceProfile kNoInstance{.name = "none"};

}  // namespace

const InstanceProfile& ProfileOf(InstanceId id) {
    const auto i = static_cast<uint8_t>(id);
    return i < kInstanceCount ? *kProfiles[i] : kNoInstance;
}

}  // namespace lexiscope::alphabetic
