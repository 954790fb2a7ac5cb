// KDLogController: the application's masked logger. Every message carries a
// category mask and is written only when it shares a bit with the logger's
// mask. A written message becomes the line "[yy/MM/dd HH:mm:ss:SSS] message\r\n"
// on the standard output and, when file output is on and a log name and
// folder are set, in a log file "<yyMMdd_HHmmss>-<name>.txt" that is continued
// in a new file once it passes 2 MiB. The logger also dumps data blobs to
// files and measures elapsed times under text keys (cost timers).
//
// Class forms: `KDLogController::shareLogController()` is the process's
// logger; the application sets its mask (919) and turns file output off.
//
// Notes:
//  1. Log files are never truncated or reopened: a file is created only when
//     no file of that name exists. When the name a new file would take is
//     already used (2 MiB written within one second, or two renewals in a
//     second), the new file takes "<time>_2-<name>.txt", "<time>_3-<name>.txt", ...
//  2. Every operation runs under the logger's recursive lock; the cost-timer
//     table is shared by the whole process and has a lock of its own as well.
#pragma once

#include <cstdarg>
#include <cstdint>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"

namespace lexiscope::foundation {

// A log file is continued in a new file once its size passes this.
inline constexpr int64_t kLogFileRolloverBytes = 0x200000;
// The mask the application configures at launch (bits 0, 1, 2, 4, 7, 8, 9).
inline constexpr uint32_t kApplicationLogMask = 919;

class KDLogController {
public:
    // A logger with the defaults: no name or folder, console and file output on, mask 1.
    KDLogController();
    // The same with a given clock and time zone for time stamps and file names (tests).
    KDLogController(const platform::Clock& clock, platform::TimeZone zone);
    // Closes the open log file first.
    ~KDLogController();
    KDLogController(const KDLogController&) = delete;
    KDLogController& operator=(const KDLogController&) = delete;

    // The process's logger, created on first use.
    static KDLogController& shareLogController();

    // Sets the log name and folder, only when neither is set yet and both are given.
    void setFileName(const std::optional<std::string>& fileName, const std::optional<std::string>& atPath);

    std::optional<std::string> atPath() const;
    std::optional<std::string> fileName() const;
    bool toConsole() const;
    void setToConsole(bool on);
    bool toFile() const;
    void setToFile(bool on);
    uint32_t mask() const;
    void setMask(uint32_t mask);
    // Descriptor of the current log file (-1 when none) and its path.
    int fileHandle() const;
    std::optional<std::string> filePath() const;

    // Writes one line built from `format` (printf conventions) when `mask`
    // shares a bit with the logger's mask. True when the line was built,
    // whether or not it reached an output.
    bool logWithMask(uint64_t mask, const char* format, ...) __attribute__((format(printf, 3, 4)));
    bool logWithMaskArguments(uint64_t mask, const char* format, va_list arguments)
        __attribute__((format(printf, 3, 0)));

    // Writes `data` atomically to "<atPath>/<HHmmss>-<dataName>". True when written.
    // A name holding "/" or equal to "." or ".." is refused.
    bool logWithMask(uint64_t mask, const std::string& dataName, const std::vector<uint8_t>& data);

    // Cost timers: start a key; log the seconds since the key's last start or
    // log (the format gets " - (cost: <seconds> s)" appended); stop the key.
    void startLogCostTime(const std::string& key);
    bool logWithKey(const std::string& key, uint64_t mask, const char* format, ...)
        __attribute__((format(printf, 4, 5)));
    void stopLogCostTime(const std::string& key);

    // Whether anything (a folder counts) exists at the current file path.
    bool isFileExist();
    // Creates and opens a new log file; true on success.
    bool createFile();
    // Flushes and closes the open log file.
    void closeFile();
    // closeFile, then createFile.
    void renewLogFile();

private:
    std::string TimeText(const char* pattern) const;

    const platform::Clock& clock_;
    platform::TimeZone zone_;
    mutable std::recursive_mutex mutex_;
    std::optional<std::string> atPath_;
    std::optional<std::string> fileName_;
    bool toConsole_ = true;
    bool toFile_ = true;
    uint32_t mask_ = 1;
    int fileHandle_ = -1;
    std::optional<std::string> filePath_;
};

}  // namespace lexiscope::foundation
