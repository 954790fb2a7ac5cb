// The ten instance profiles, one defined per file in this folder.
#pragma once

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/alphabetic/word_services.h"

namespace lexiscope::alphabetic {

// The last symbol class shared by every instance; the English instance adds
// four signs after it.
constexpr int kLastSharedSymbolClass = kSharedClassCount - 1;
constexpr int kLastEnglishSignClass = kLastSharedSymbolClass + 4;

extern const InstanceProfile kEnglishProfile;
extern const InstanceProfile kArabicProfile;
extern const InstanceProfile kCentralEuropeanProfile;
extern const InstanceProfile kGreekProfile;
extern const InstanceProfile kWesternEuropeanProfile;
extern const InstanceProfile kLettersDigitsProfile;
extern const InstanceProfile kRussianProfile;
extern const InstanceProfile kThaiProfile;
extern const InstanceProfile kTurkishProfile;
extern const InstanceProfile kVietnameseProfile;

}  // namespace lexiscope::alphabetic
