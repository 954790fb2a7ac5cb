// Small additions the application's views, engines and packages share: dates
// as text in the en-US conventions, colours from "#RRGGBB" text, a font size
// in pixels, the index of a text in a list, cancellable threads and waiting on
// the main loop, block timers, the language-list fixes, and a Base64 codec
// with the standard and the URL- and file-safe alphabets.
//
//   KDDate         stringWithFormat, dateFromString
//   KDColor        colorWithHexString
//   KDFont         systemFontOfPixel
//   KDArray        indexOfString
//   KDThread       a thread with a cancel flag: checkCancel, terminate, waitWithTimeInterval
//   KDWait         waitBlock, waitBlockOnMainThread
//   KDTimer        scheduledTimerWithTimeInterval
//   KDPreferredLanguages  setAppLanguage, fixPrefferedLanguagesWithDefaultLanguage
//   KDBase64       encode and decode with a table
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include "platform/clock.h"
#include "platform/date.h"
#include "platform/main_loop.h"
#include "platform/user_defaults.h"

namespace lexiscope::foundation {

// The locale every date text uses.
inline constexpr const char* kKDDateLocale = "en-US";

struct KDDate {
    // `date` formatted with `pattern` in the local zone / a given zone; nullopt when the pattern is nullopt.
    static std::optional<std::string> stringWithFormat(platform::Date date, const std::optional<std::string>& pattern);
    static std::optional<std::string> stringWithFormat(platform::Date date, const std::optional<std::string>& pattern,
                                                       const platform::TimeZone& zone);
    // The locale is accepted for the callers' sake: every text uses the en-US conventions.
    static std::optional<std::string> stringWithFormat(platform::Date date, const std::optional<std::string>& pattern,
                                                       const platform::TimeZone& zone, const std::string& locale);
    // The date a text names; nullopt for a missing text or pattern or a text that does not parse.
    static std::optional<platform::Date> dateFromString(const std::optional<std::string>& text,
                                                        const std::optional<std::string>& pattern);
    static std::optional<platform::Date> dateFromString(const std::optional<std::string>& text,
                                                        const std::optional<std::string>& pattern,
                                                        const platform::TimeZone& zone);
};

// An opaque-or-not colour with components in 0..1.
struct KDColor {
    double red = 0, green = 0, blue = 0, alpha = 1;
    // nullopt unless the text begins with "#"; every "#" is removed and the
    // rest read as a hexadecimal number from its start (0 when none; the
    // largest 32-bit value when it overflows); red, green, blue are its three low bytes / 255.
    static std::optional<KDColor> colorWithHexString(const std::string& text);
};

struct KDFont {
    std::string family;
    double pointSize = 0;
    // The system font ("Sans") of point size pixels / 0.523.
    static KDFont systemFontOfPixel(double pixels);
};

struct KDArray {
    // The index of the first element equal to `text`; kNSNotFound for none or an empty list.
    static size_t indexOfString(const std::vector<std::string>& array, const std::string& text);
};

// A thread with a cancel flag another thread may set.
class KDThread {
public:
    KDThread() = default;
    ~KDThread();  // marks the thread cancelled and joins it
    KDThread(const KDThread&) = delete;
    KDThread& operator=(const KDThread&) = delete;

    // Starts `body` on a new thread (once); `body` receives the thread to poll.
    void start(std::function<void(KDThread&)> body);
    void cancel() { cancelled_ = true; }
    bool isCancelled() const { return cancelled_; }
    bool isFinished() const { return finished_; }

    // Sleeps the calling thread 0.01 s, then answers whether this thread is cancelled.
    bool checkCancel() const;
    // When this thread has not finished: marks it cancelled and sleeps the calling thread 0.01 s.
    void terminate();
    // On the main thread: runs the main loop for `seconds`; elsewhere sleeps.
    static void waitWithTimeInterval(double seconds);

private:
    std::thread thread_;
    std::atomic<bool> cancelled_{false};
    std::atomic<bool> finished_{false};
};

struct KDWait {
    // Calls `block` until it answers true, turning the main loop for 0.001 s
    // in between on the main thread (sleeping 0.001 s elsewhere).
    static void waitBlock(const std::function<bool()>& block);
    // waitBlock on the main thread; from another thread, queued on the main
    // queue and waited for. Without a main dispatcher it runs here.
    static void waitBlockOnMainThread(const std::function<bool()>& block);
};

struct KDTimer {
    // A timer on the main dispatcher calling `block` with its id every
    // `seconds` (once when !repeats); 0 when there is no main dispatcher.
    static platform::TimerId scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                            std::function<void(platform::TimerId)> block);
};

// The language-list setting "AppleLanguages" in a user-defaults store.
struct KDPreferredLanguages {
    static constexpr const char* kKey = "AppleLanguages";
    // The user's languages from the locale settings, most preferred first ("de-DE", "de").
    static std::vector<std::string> systemPreferredLanguages();
    // The stored list becomes `language` followed by its other entries when it
    // held `language`, else `language` alone; written at once.
    static void setAppLanguage(platform::UserDefaults& defaults, const std::string& language);
    // Removes the stored list; then, when `preferred` has at least three
    // entries, moves the first entry equal to `defaultLanguage` at index 2 or
    // later to index 1 (swapping) and stores the list. Shorter lists are not stored.
    static void fixPrefferedLanguagesWithDefaultLanguage(platform::UserDefaults& defaults,
                                                         const std::vector<std::string>& preferred,
                                                         const std::string& defaultLanguage);
    static void fixPrefferedLanguagesWithDefaultLanguage(platform::UserDefaults& defaults,
                                                         const std::string& defaultLanguage);
};

struct KDBase64 {
    static constexpr const char* kStandardAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789+/";
    static constexpr const char* kWebSafeAlphabet =
        "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789-_";

    // Encodes with a 64-character alphabet, padding with "="; nullopt for a null table.
    static std::optional<std::string> base64EncodedStringWithTable(const std::vector<uint8_t>& data,
                                                                   const char* table);
    static std::string base64EncodedStandardString(const std::vector<uint8_t>& data);
    static std::string base64EncodedWebSafeString(const std::vector<uint8_t>& data);

    // The reverse table of an alphabet: all 128 entries 0, then entry alphabet[i] = i.
    static void convertBase64EncodingTable(const char* alphabet, uint8_t decodingTable[128]);
    // Decodes with a reverse table: nullopt for a missing text, a text that is
    // not ASCII, whose length is not a multiple of 4, or that ends in more
    // than two "="; a character outside the alphabet counts as 0.
    static std::optional<std::vector<uint8_t>> dataWithBase64EncodedString(const std::optional<std::string>& text,
                                                                          const uint8_t decodingTable[128]);
    static std::optional<std::vector<uint8_t>> dataWithBase64EncodedStandardString(const std::optional<std::string>& text);
    static std::optional<std::vector<uint8_t>> dataWithBase64EncodedWebSafeString(const std::optional<std::string>& text);
};

}  // namespace lexiscope::foundation
