// The system log: device events are written there as plain lines (syslog,
// which journald collects). A replaceable sink lets tests read the lines.
#pragma once

#include <functional>
#include <string_view>

namespace lexiscope::platform {

using SystemLogSink = std::function<void(std::string_view line)>;

// Writes `line` to the current sink. Safe from any thread.
void SystemLog(std::string_view line);

// Replaces the sink (an empty function restores syslog) and returns the previous one.
SystemLogSink SetSystemLogSink(SystemLogSink sink);

}  // namespace lexiscope::platform
