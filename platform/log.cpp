// The platform layer's warning sink.
#include "platform/log.h"

#include <glib.h>

#include <mutex>
#include <string>

namespace lexiscope::platform {
namespace {

// Never destroyed: stores written back at exit may still report through here.
std::mutex& SinkMutex() {
    static std::mutex* m = new std::mutex;
    return *m;
}

LogSink& CurrentSink() {
    static LogSink* sink = new LogSink;
    return *sink;
}

}  // namespace

void LogWarning(std::string_view message) {
    LogSink sink;
    {
        std::lock_guard<std::mutex> lock(SinkMutex());
        sink = CurrentSink();
    }
    if (sink) {
        sink(message);
        return;
    }
    const std::string text(message);
    g_log("lexiscope", G_LOG_LEVEL_WARNING, "%s", text.c_str());
}

LogSink SetLogSink(LogSink sink) {
    std::lock_guard<std::mutex> lock(SinkMutex());
    LogSink previous = std::move(CurrentSink());
    CurrentSink() = std::move(sink);
    return previous;
}

}  // namespace lexiscope::platform
