// Small shared additions: dates, colours, fonts, lists, threads, waiting,
// timers, language lists and Base64.
#include "app/foundation/kd_small_additions.h"

#include <glib.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <future>

#include "app/foundation/kd_string.h"
#include "platform/date_format.h"

namespace lexiscope::foundation {

using platform::PlistArray;
using platform::PlistValue;

// ---- Dates ---------------------------------------------------------------------

std::optional<std::string> KDDate::stringWithFormat(platform::Date date, const std::optional<std::string>& pattern) {
    // The shorter overloads each fill in one argument, the local zone here and kKDDateLocale in
    // the next, so that formatting happens in the last one alone.
    return stringWithFormat(date, pattern, platform::TimeZone::Local());
}

std::optional<std::string> KDDate::stringWithFormat(platform::Date date, const std::optional<std::string>& pattern,
                                                    const platform::TimeZone& zone) {
    return stringWithFormat(date, pattern, zone, kKDDateLocale);
}

std::optional<std::string> KDDate::stringWithFormat(platform::Date date, const std::optional<std::string>& pattern,
                                                    const platform::TimeZone& zone, const std::string& locale) {
    (void)locale;
    if (!pattern) return std::nullopt;
    return platform::FormatDate(date, *pattern, zone);
}

std::optional<platform::Date> KDDate::dateFromString(const std::optional<std::string>& text,
                                                     const std::optional<std::string>& pattern) {
    return dateFromString(text, pattern, platform::TimeZone::Local());
}

std::optional<platform::Date> KDDate::dateFromString(const std::optional<std::string>& text,
                                                     const std::optional<std::string>& pattern,
                                                     const platform::TimeZone& zone) {
    // Without a text or a pattern there is nothing to parse, and the result is the same nullopt
    // for both.
    if (!text || !pattern) return std::nullopt;
    return platform::ParseDate(*text, *pattern, zone, platform::SystemClock().Now());
}

// ---- Colours, fonts, lists --------------------------------------------------------

std::optional<KDColor> KDColor::colorWithHexString(const std::string& text) {
    // The "#" is required as the very first character, so "FF8000" and " #FF8000" are refused. The
    // loop below then drops every "#", not just the first.
    if (text.empty() || text[0] != '#') return std::nullopt;
    std::string rest;
    for (char c : text)
        if (c != '#') rest += c;
    // A hexadecimal scan from the start: white space, an optional "0x", digits.
    size_t i = 0;
    while (i < rest.size() && g_ascii_isspace(rest[i])) ++i;
    // The prefix is skipped only when a hexadecimal digit follows it. Otherwise the scan reads the
    // "0" as a digit and stops at the "x".
    if (i + 1 < rest.size() && rest[i] == '0' && (rest[i + 1] == 'x' || rest[i + 1] == 'X') && i + 2 < rest.size() &&
        g_ascii_isxdigit(rest[i + 2]))
        i += 2;
    uint64_t v = 0;
    for (; i < rest.size() && g_ascii_isxdigit(rest[i]); ++i) {
        v = v * 16 + uint64_t(g_ascii_xdigit_value(rest[i]));
        if (v > 0xFFFFFFFFu) v = 0xFFFFFFFFu;  // an overflowing scan answers the largest value
    }
    KDColor color;
    // The low 24 bits are red, green and blue: "#FF8000" gives 1.0, 128/255 and 0. With eight
    // digits the first two fall outside the masks and do not affect alpha, which is fixed below.
    // With no digits at all v stays 0, which is black.
    color.red = double((v >> 16) & 0xFF) / 255.0;
    color.green = double((v >> 8) & 0xFF) / 255.0;
    color.blue = double(v & 0xFF) / 255.0;
    color.alpha = 1.0;
    return color;
}

KDFont KDFont::systemFontOfPixel(double pixels) { return KDFont{"Sans", pixels / 0.523}; }

// Gives the position of the first exact, case-sensitive match; later duplicates are not reported.
size_t KDArray::indexOfString(const std::vector<std::string>& array, const std::string& text) {
    auto it = std::find(array.begin(), array.end(), text);
    return it == array.end() ? kNSNotFound : size_t(it - array.begin());
}

// ---- Threads, waiting, timers -------------------------------------------------------

namespace {
constexpr auto kCancelPollPause = std::chrono::milliseconds(10);
constexpr int64_t kWaitStepMicroseconds = 1000;

// Without a main dispatcher this answers false on every thread, and the waits then sleep. A true
// result also means that MainDispatcher() was not null, which the callers count on when they use
// it directly.
bool OnMainThread() {
    platform::Dispatcher* d = platform::MainDispatcher();
    return d && d->IsMainThread();
}
}  // namespace

// Asks the body to stop and then blocks until it has returned. A body that ignores the cancel flag
// holds up the destruction for as long as it runs, and the object must not be destroyed from its
// own body, since a thread cannot join itself.
KDThread::~KDThread() {
    cancelled_ = true;
    if (thread_.joinable()) thread_.join();
}

void KDThread::start(std::function<void(KDThread&)> body) {
    // A std::thread stays joinable after its function has returned, until it is joined, so a
    // second start is ignored even when the first body is done.
    if (thread_.joinable()) return;
    // The new thread uses this object through its pointer, which is why the destructor has to join
    // before the members go away.
    thread_ = std::thread([this, body = std::move(body)] {
        body(*this);
        finished_ = true;
    });
}

// Sleeps 10 ms before answering, which paces a loop that polls it; 100 calls take at least a
// second.
bool KDThread::checkCancel() const {
    std::this_thread::sleep_for(kCancelPollPause);
    return cancelled_;
}

// A request only: it sets the flag, pauses once for 10 ms and returns, possibly with the body
// still running. Waiting for the end is left to the destructor.
void KDThread::terminate() {
    if (finished_) return;
    cancelled_ = true;
    std::this_thread::sleep_for(kCancelPollPause);
}

void KDThread::waitWithTimeInterval(double seconds) {
    // The interval becomes whole microseconds, 1.5 giving 1500000; zero, negative and NaN
    // intervals give 0.
    const int64_t micros = seconds > 0 ? int64_t(seconds * 1e6) : 0;
    if (OnMainThread()) {
        // Running the loop lets other main-thread work go on during the wait, so callers must
        // expect state to change before this returns.
        platform::MainDispatcher()->RunFor(micros);
    } else {
        std::this_thread::sleep_for(std::chrono::microseconds(micros));
    }
}

void KDWait::waitBlock(const std::function<bool()>& block) {
    // The condition is tested before the first pause, so one that already holds costs no wait, and
    // afterwards about every millisecond. There is no time limit: a condition that never turns
    // true keeps the caller here.
    while (!block()) {
        if (OnMainThread()) platform::MainDispatcher()->RunFor(kWaitStepMicroseconds);
        else std::this_thread::sleep_for(std::chrono::microseconds(kWaitStepMicroseconds));
    }
}

void KDWait::waitBlockOnMainThread(const std::function<bool()>& block) {
    platform::Dispatcher* d = platform::MainDispatcher();
    // On the main thread the condition has to be polled in place: queuing it there and then
    // blocking on the result would leave nobody to run it. Without a dispatcher the calling thread
    // does the polling.
    if (!d || d->IsMainThread()) {
        waitBlock(block);
        return;
    }
    // A promise cannot be copied, so it is shared to keep the lambda copyable. The lambda's own
    // reference also keeps the promise alive through set_value, even if the waiting thread has
    // already woken and returned.
    auto done = std::make_shared<std::promise<void>>();
    std::future<void> finished = done->get_future();
    d->RunOnMain([block, done] {
        waitBlock(block);
        done->set_value();
    });
    // The caller must not hold anything the main thread needs in order to reach or satisfy the
    // condition, or both would wait forever.
    finished.wait();
}

platform::TimerId KDTimer::scheduledTimerWithTimeInterval(double seconds, bool repeats,
                                                          std::function<void(platform::TimerId)> block) {
    platform::Dispatcher* d = platform::MainDispatcher();
    // An id of 0 tells the caller that no timer was made.
    if (!d || !block) return 0;
    // The id is known only once AddTimer returns; the callback reads it then.
    auto id = std::make_shared<std::atomic<platform::TimerId>>(0);
    const platform::TimerId made =
        d->AddTimer(seconds > 0 ? int64_t(seconds * 1e6) : 0, repeats, [id, block] { block(id->load()); });
    id->store(made);
    return made;
}

// ---- Language lists ----------------------------------------------------------------

std::vector<std::string> KDPreferredLanguages::systemPreferredLanguages() {
    std::vector<std::string> languages;
    // GLib's list ends with a null pointer and runs from most to least preferred, with spelling
    // variants mixed in. For de_DE.UTF-8 it holds "de_DE.UTF-8", "de_DE", "de.UTF-8", "de" and
    // "C", of which "de-DE" and "de" remain here.
    for (const char* const* name = g_get_language_names(); *name; ++name) {
        std::string s = *name;
        if (s == "C" || s == "POSIX" || s.find('.') != std::string::npos || s.find('@') != std::string::npos)
            continue;
        std::replace(s.begin(), s.end(), '_', '-');
        // The comparison comes after the underscore is replaced, and keeping the first occurrence
        // preserves the order of preference.
        if (std::find(languages.begin(), languages.end(), s) == languages.end()) languages.push_back(s);
    }
    return languages;
}

namespace {

std::vector<std::string> StoredList(const platform::UserDefaults& defaults) {
    std::vector<std::string> list;
    std::optional<PlistValue> value = defaults.ObjectForKey(KDPreferredLanguages::kKey);
    // A missing value and one that is not an array both count as an empty list; entries that are
    // not text are skipped below.
    if (!value || !value->Is<PlistArray>()) return list;
    for (const PlistValue& entry : *value->As<PlistArray>())
        if (const std::string* s = entry.As<std::string>()) list.push_back(*s);
    return list;
}

void StoreList(platform::UserDefaults& defaults, const std::vector<std::string>& list) {
    PlistArray array;
    for (const std::string& s : list) array.emplace_back(s);
    defaults.SetObject(KDPreferredLanguages::kKey, std::move(array));
    defaults.Synchronize();
}

}  // namespace

// Puts the language first in the stored list. With "en", "fr", "de" stored, choosing "de" gives
// "de", "en", "fr", while choosing "it", which is not in the list, discards the others and leaves
// "it" alone.
void KDPreferredLanguages::setAppLanguage(platform::UserDefaults& defaults, const std::string& language) {
    std::vector<std::string> list = StoredList(defaults);
    if (std::find(list.begin(), list.end(), language) != list.end()) {
        // All copies are removed before the one insertion below, so the language ends up in the
        // list exactly once.
        list.erase(std::remove(list.begin(), list.end(), language), list.end());
    } else {
        list.clear();
    }
    list.insert(list.begin(), language);
    StoreList(defaults, list);
}

void KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(platform::UserDefaults& defaults,
                                                                    const std::vector<std::string>& preferred,
                                                                    const std::string& defaultLanguage) {
    // The stored list goes first, so when the early return below is taken the key stays without a
    // stored value.
    defaults.RemoveObject(kKey);
    defaults.Synchronize();
    std::vector<std::string> list = preferred;
    if (list.size() < 3) return;
    auto it = std::find(list.begin(), list.end(), defaultLanguage);
    // Only a default language in third place or later moves, changing places with the second:
    // "en", "fr", "de" with default "de" becomes "en", "de", "fr". In first or second place, or
    // absent, it leaves the order as it was.
    if (it != list.end() && it - list.begin() >= 2) std::iter_swap(it, list.begin() + 1);
    StoreList(defaults, list);
}

void KDPreferredLanguages::fixPrefferedLanguagesWithDefaultLanguage(platform::UserDefaults& defaults,
                                                                    const std::string& defaultLanguage) {
    fixPrefferedLanguagesWithDefaultLanguage(defaults, systemPreferredLanguages(), defaultLanguage);
}

// ---- Base64 ------------------------------------------------------------------------

std::optional<std::string> KDBase64::base64EncodedStringWithTable(const std::vector<uint8_t>& data,
                                                                  const char* table) {
    // Only null is checked; a table must hold at least 64 characters, since the indices below run
    // from 0 to 63.
    if (!table) return std::nullopt;
    std::string out;
    // Rounds up to whole groups of three bytes, each giving four characters: 5 bytes need 8.
    out.reserve((data.size() + 2) / 3 * 4);
    size_t i = 0;
    for (; i + 3 <= data.size(); i += 3) {
        // Three bytes form one 24-bit number that is cut into four 6-bit indices: 77, 97, 110
        // gives 19, 22, 5, 46.
        const uint32_t v = uint32_t(data[i]) << 16 | uint32_t(data[i + 1]) << 8 | data[i + 2];
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += table[(v >> 6) & 63];
        out += table[v & 63];
    }
    const size_t left = data.size() - i;
    if (left > 0) {
        // Missing bytes count as zero bits, and "=" fills the group to four characters. A lone 77
        // gives indices 19 and 16 and then "=="; 77, 97 gives 19, 22, 4 and one "=".
        const uint32_t v = uint32_t(data[i]) << 16 | (left == 2 ? uint32_t(data[i + 1]) << 8 : 0);
        out += table[(v >> 18) & 63];
        out += table[(v >> 12) & 63];
        out += left == 2 ? table[(v >> 6) & 63] : '=';
        out += '=';
    }
    return out;
}

std::string KDBase64::base64EncodedStandardString(const std::vector<uint8_t>& data) {
    // Dereferencing is sound because the encoder gives nullopt only for a null table.
    return *base64EncodedStringWithTable(data, kStandardAlphabet);
}

std::string KDBase64::base64EncodedWebSafeString(const std::vector<uint8_t>& data) {
    return *base64EncodedStringWithTable(data, kWebSafeAlphabet);
}

// Builds the inverse of an alphabet, from character code to 6-bit value. Codes that are not in the
// alphabet, "=" among them, keep 0. A null alphabet leaves the whole table at 0, and one shorter
// than 64 characters ends the loop at its terminator.
void KDBase64::convertBase64EncodingTable(const char* alphabet, uint8_t decodingTable[128]) {
    std::fill(decodingTable, decodingTable + 128, uint8_t(0));
    for (int i = 0; i < 64 && alphabet && alphabet[i]; ++i) decodingTable[uint8_t(alphabet[i]) & 0x7F] = uint8_t(i);
}

std::optional<std::vector<uint8_t>> KDBase64::dataWithBase64EncodedString(const std::optional<std::string>& text,
                                                                         const uint8_t decodingTable[128]) {
    if (!text || !decodingTable) return std::nullopt;
    const std::string& s = *text;
    // Padding is mandatory: "TWE=" is accepted, but "TWE" is refused for its length.
    if (s.size() % 4 != 0) return std::nullopt;
    // The table has 128 entries, so larger byte values must be turned away before they are used as
    // an index.
    for (unsigned char c : s)
        if (c >= 0x80) return std::nullopt;
    // Empty text is valid and gives empty data, as distinct from the nullopt of a refused text.
    if (s.empty()) return std::vector<uint8_t>();
    size_t padding = 0;
    while (padding < s.size() && s[s.size() - 1 - padding] == '=') ++padding;
    if (padding > 2) return std::nullopt;  // not Base64; would also ask for a negative length
    std::vector<uint8_t> out;
    out.reserve(s.size() / 4 * 3);
    for (size_t i = 0; i < s.size(); i += 4) {
        uint32_t v = 0;
        // Each character shifts in 6 bits, and four of them make the three bytes stored below. A
        // "=" adds zero bits when the table comes from convertBase64EncodingTable.
        for (size_t k = 0; k < 4; ++k) v = v << 6 | (decodingTable[uint8_t(s[i + k])] & 63);
        out.push_back(uint8_t(v >> 16));
        out.push_back(uint8_t(v >> 8));
        out.push_back(uint8_t(v));
    }
    // Every group wrote three bytes, so the ones that stand for padding are cut off at the end:
    // "TWE=" writes 77, 97, 0 and keeps the first two.
    out.resize(out.size() - padding);
    return out;
}

std::optional<std::vector<uint8_t>> KDBase64::dataWithBase64EncodedStandardString(const std::optional<std::string>& text) {
    // Built by the first call and shared by later ones; the initialization of a local static is
    // thread-safe.
    static const auto table = [] {
        std::array<uint8_t, 128> t{};
        convertBase64EncodingTable(kStandardAlphabet, t.data());
        return t;
    }();
    return dataWithBase64EncodedString(text, table.data());
}

std::optional<std::vector<uint8_t>> KDBase64::dataWithBase64EncodedWebSafeString(const std::optional<std::string>& text) {
    // A table of its own, because the same character code may stand for different values in the
    // two alphabets.
    static const auto table = [] {
        std::array<uint8_t, 128> t{};
        convertBase64EncodingTable(kWebSafeAlphabet, t.data());
        return t;
    }();
    return dataWithBase64EncodedString(text, table.data());
}

}  // namespace lexiscope::foundation
