// The system log over syslog(3), with a replaceable sink.
#include "platform/system_log.h"

#include <syslog.h>

#include <mutex>
#include <string>

namespace lexiscope::platform {
namespace {
// Sends each line to the replaceable sink, or to syslog when the sink is empty; gMutex guards
// gSink for both functions.
std::mutex gMutex;
SystemLogSink gSink;
}  // namespace

void SystemLog(std::string_view line) {
    SystemLogSink sink;
    {
        // Only the copy is made under the lock, so a sink may itself log or replace the sink
        // without deadlock.
        std::lock_guard<std::mutex> lock(gMutex);
        sink = gSink;
    }
    if (sink) {
        sink(line);
        return;
    }
    syslog(LOG_USER | LOG_INFO, "%s", std::string(line).c_str());
}

SystemLogSink SetSystemLogSink(SystemLogSink sink) {
    std::lock_guard<std::mutex> lock(gMutex);
    SystemLogSink previous = std::move(gSink);
    gSink = std::move(sink);
    return previous;
}

}  // namespace lexiscope::platform
