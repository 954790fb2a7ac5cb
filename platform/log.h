// Where the platform layer reports problems it handles itself (a settings
// file refused, a resource that does not parse): one replaceable sink, by
// default GLib's warning log under the domain "lexiscope".
#pragma once

#include <functional>
#include <string_view>

namespace lexiscope::platform {

using LogSink = std::function<void(std::string_view message)>;

// Sends `message` to the current sink. Safe from any thread.
void LogWarning(std::string_view message);

// Replaces the sink (an empty function restores the default) and returns the previous one.
LogSink SetLogSink(LogSink sink);

}  // namespace lexiscope::platform
