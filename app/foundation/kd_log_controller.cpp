// The masked logger: time-stamped lines to the console and to rolling log files.
#include "app/foundation/kd_log_controller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <map>

#include "platform/date_format.h"
#include "platform/files.h"

namespace lexiscope::foundation {
namespace {

// Formats printf-style messages into stamped lines for the console and a rolling file, dumps blobs
// into the log folder, and times work under text keys. The variadic forms end in
// logWithMaskArguments, which filters by mask, builds the line, and calls createFile when the
// current file is missing or has grown past the limit. File output needs setFileName first, and
// logWithKey needs an earlier startLogCostTime for its key. The lock is recursive because public
// methods call one another while holding it. The timer table is shared by all loggers, and its
// lock is taken after the logger's own.
constexpr const char* kLineTimePattern = "yy/MM/dd HH:mm:ss:SSS";
constexpr const char* kFileTimePattern = "yyMMdd_HHmmss";
constexpr const char* kDumpTimePattern = "HHmmss";
// Distinct names tried for a new log file within one second.
constexpr int kMaxNameAttempts = 10000;

// The process-wide cost-timer table: key -> start time in seconds.
std::mutex gCostMutex;
// Null while no timer exists: the first start allocates it and stopping the last key deletes it,
// so each user checks for null under gCostMutex.
std::map<std::string, double>* gCostTable = nullptr;

// Formats twice, first to measure and then to write. The measuring pass uses a copy because
// vsnprintf consumes its argument list. For "%d" with 42 it measures 2, fills 3 bytes including
// the terminator, then trims to 2.
bool Format(const char* format, va_list args, std::string* out) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) return false;
    out->assign(size_t(n) + 1, '\0');
    std::vsnprintf(out->data(), out->size(), format, args);
    out->resize(size_t(n));
    return true;
}

// Follows symbolic links, and any stat failure, not just a missing file, counts as absent.
bool Exists(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0;
}

bool IsSafeFileName(const std::string& name) {
    return !name.empty() && name != "." && name != ".." && name.find('/') == std::string::npos;
}

}  // namespace

KDLogController::KDLogController() : KDLogController(platform::SystemClock(), platform::TimeZone::Local()) {}

// The clock is kept by reference and must outlive the logger; the zone is owned.
KDLogController::KDLogController(const platform::Clock& clock, platform::TimeZone zone)
    : clock_(clock), zone_(std::move(zone)) {}

KDLogController::~KDLogController() { closeFile(); }

// A function-local static is initialised once even with concurrent first calls; its destructor
// closes the file at normal exit.
KDLogController& KDLogController::shareLogController() {
    static KDLogController shared;
    return shared;
}

std::string KDLogController::TimeText(const char* pattern) const {
    return platform::FormatDate(clock_.Now(), pattern, zone_);
}

// Works once: later calls are ignored, so the log cannot be moved while in use. Empty strings
// count as set here, though createFile refuses them.
void KDLogController::setFileName(const std::optional<std::string>& fileName, const std::optional<std::string>& atPath) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (fileName_ || atPath_ || !fileName || !atPath) return;
    fileName_ = fileName;
    atPath_ = atPath;
}

std::optional<std::string> KDLogController::atPath() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return atPath_;
}
std::optional<std::string> KDLogController::fileName() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return fileName_;
}
bool KDLogController::toConsole() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return toConsole_;
}
void KDLogController::setToConsole(bool on) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    toConsole_ = on;
}
bool KDLogController::toFile() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return toFile_;
}
void KDLogController::setToFile(bool on) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    toFile_ = on;
}
uint32_t KDLogController::mask() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return mask_;
}
// A mask of 0 blocks all messages and dumps, since no category can share a bit with it.
void KDLogController::setMask(uint32_t mask) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    mask_ = mask;
}
int KDLogController::fileHandle() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return fileHandle_;
}
std::optional<std::string> KDLogController::filePath() const {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    return filePath_;
}

bool KDLogController::logWithMask(uint64_t mask, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const bool written = logWithMaskArguments(mask, format, args);
    va_end(args);
    return written;
}

bool KDLogController::logWithMaskArguments(uint64_t mask, const char* format, va_list arguments) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // With the logger's mask at 919, category 16 passes and category 8 does not. The logger's mask
    // is 32 bits wide, so category bits above 31 never match.
    if (!format || (mask & uint64_t(mask_)) == 0) return false;
    std::string message;
    if (!Format(format, arguments, &message)) return false;
    const std::string line = "[" + TimeText(kLineTimePattern) + "] " + message + "\r\n";
    if (toConsole_) {
        std::fwrite(line.data(), 1, line.size(), stdout);
        std::fflush(stdout);
    }
    if (toFile_) {
        if (!isFileExist()) {
            // Never created, or removed from outside: start a new file.
            if (fileHandle_ >= 0) ::close(fileHandle_);
            fileHandle_ = -1;
            createFile();
        }
        // The handle is still -1 if createFile failed, or if closeFile was called and the old file
        // remains at filePath_; the line then skips the file.
        if (fileHandle_ >= 0) {
            ::lseek(fileHandle_, 0, SEEK_END);
            platform::WriteAll(fileHandle_, line);
            // After the write the offset equals the file size. A file at 2097150 bytes that takes
            // a 60-byte line reaches 2097210, over the 2097152 limit, and triggers the next file.
            const off_t position = ::lseek(fileHandle_, 0, SEEK_CUR);
            // The line that crossed the limit stays; the next line goes to a new file.
            if (position > kLogFileRolloverBytes) createFile();
        }
    }
    return true;
}

// Depends on the mask and the folder but not on the console or file switches. The stamp holds only
// the time of day, so equal names within one second share a path.
bool KDLogController::logWithMask(uint64_t mask, const std::string& dataName, const std::vector<uint8_t>& data) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (dataName.empty() || (mask & uint64_t(mask_)) == 0) return false;
    if (!atPath_ || !IsSafeFileName(dataName)) return false;
    const std::string path = *atPath_ + "/" + TimeText(kDumpTimePattern) + "-" + dataName;
    return platform::AtomicWriteFile(path, std::string_view(reinterpret_cast<const char*>(data.data()), data.size()));
}

void KDLogController::startLogCostTime(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (key.empty()) return;
    // The logger's mutex is per object and cannot protect a table that several loggers use.
    // Starting a running key again overwrites its start time.
    std::lock_guard<std::mutex> table(gCostMutex);
    if (!gCostTable) gCostTable = new std::map<std::string, double>();
    (*gCostTable)[key] = clock_.Now().SecondsSince1970();
}

bool KDLogController::logWithKey(const std::string& key, uint64_t mask, const char* format, ...) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (key.empty() || !format) return false;
    double elapsed;
    {
        // This lock ends with the block, so other loggers' timers do not wait while the line is
        // written.
        std::lock_guard<std::mutex> table(gCostMutex);
        if (!gCostTable) return false;
        auto it = gCostTable->find(key);
        if (it == gCostTable->end()) return false;
        const double now = clock_.Now().SecondsSince1970();
        elapsed = now - it->second;
        // The restart happens before the mask is tested, so a filtered message still resets the
        // timer. Started at 100.0, logs at 102.5 and 103.0 report 2.5 and 0.5 seconds.
        it->second = now;  // the next measurement starts now
    }
    char cost[64];
    std::snprintf(cost, sizeof cost, " - (cost: %f s)", elapsed);
    // Appending keeps the caller's conversions in step with the arguments, and the cost text has
    // no percent sign, so it passes through formatting unchanged.
    const std::string extended = std::string(format) + cost;
    va_list args;
    va_start(args, format);
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wformat-nonliteral"
    const bool written = logWithMaskArguments(mask, extended.c_str(), args);
#pragma GCC diagnostic pop
    va_end(args);
    return written;
}

// Stopping an unknown key does nothing. After a stop, logWithKey answers false for that key until
// it is started again.
void KDLogController::stopLogCostTime(const std::string& key) {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (key.empty()) return;
    std::lock_guard<std::mutex> table(gCostMutex);
    if (!gCostTable) return;
    gCostTable->erase(key);
    if (gCostTable->empty()) {
        delete gCostTable;
        gCostTable = nullptr;
    }
}

bool KDLogController::isFileExist() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Tests the path and not the descriptor, because an open descriptor still accepts writes after
    // its file has been deleted.
    return filePath_ && Exists(*filePath_);
}

bool KDLogController::createFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    if (!atPath_ || !fileName_ || atPath_->empty() || fileName_->empty()) return false;
    if (!Exists(*atPath_) && !platform::MakeDirectories(*atPath_)) return false;
    // Read once, so every numbered attempt below carries the same second.
    const std::string time = TimeText(kFileTimePattern);
    int fd = -1;
    // Only a name that is already taken leads to another attempt; any other error, such as denied
    // permission, ends the loop at once.
    for (int n = 1; n <= kMaxNameAttempts; ++n) {
        const std::string stamp = n == 1 ? time : time + "_" + std::to_string(n);
        filePath_ = *atPath_ + "/" + stamp + "-" + *fileName_ + ".txt";
        // O_EXCL: an existing file, ours or another's, is never truncated.
        fd = ::open(filePath_->c_str(), O_WRONLY | O_CREAT | O_EXCL | O_APPEND | O_CLOEXEC, 0644);
        if (fd >= 0 || errno != EEXIST) break;
    }
    if (fd < 0) return false;  // the previous file, if any, stays open
    // The old file is closed only after the new one is open, so a failed rollover can go on
    // writing to the old one.
    closeFile();
    fileHandle_ = fd;
    return true;
}

void KDLogController::closeFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Makes repeated calls harmless, including the one from the destructor. filePath_ keeps its
    // value after closing.
    if (fileHandle_ < 0) return;
    ::fsync(fileHandle_);
    ::close(fileHandle_);
    fileHandle_ = -1;
}

void KDLogController::renewLogFile() {
    std::lock_guard<std::recursive_mutex> lock(mutex_);
    // Closes first, unlike a rollover, so if createFile then fails no file is open.
    closeFile();
    createFile();
}

}  // namespace lexiscope::foundation
