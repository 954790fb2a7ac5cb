// Names of the notifications the application posts on the default
// notification centre when it stops or starts being the active application
// (the user switched to another program and back).
#pragma once

namespace lexiscope::platform {

inline constexpr const char* kApplicationWillResignActiveNotification = "ApplicationWillResignActiveNotification";
inline constexpr const char* kApplicationDidBecomeActiveNotification = "ApplicationDidBecomeActiveNotification";

}  // namespace lexiscope::platform
