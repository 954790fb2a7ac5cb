// The typed settings store over the user defaults.
#include "app/foundation/kd_settings_controller.h"

#include <glib.h>

#include <cmath>
#include <limits>

namespace lexiscope::foundation {

using platform::PlistArray;
using platform::PlistData;
using platform::PlistDict;
using platform::PlistValue;

namespace {

// The decimal integer at the start of a text: leading white space, an
// optional sign, then digits; 0 when there are none; saturated at the int64 limits.
int64_t LeadingInteger(const std::string& s) {
    size_t i = 0;
    while (i < s.size() && g_ascii_isspace(s[i])) ++i;
    // The sign is consumed whether it is plus or minus, but only one is: "+-5" then meets no digit
    // and reads 0.
    bool negative = false;
    if (i < s.size() && (s[i] == '+' || s[i] == '-')) negative = s[i++] == '-';
    uint64_t v = 0;
    // The negative side reaches one further, to 2^63, because int64 has one more negative value
    // than positive ones.
    const uint64_t limit = negative ? uint64_t(std::numeric_limits<int64_t>::max()) + 1
                                    : uint64_t(std::numeric_limits<int64_t>::max());
    for (; i < s.size() && s[i] >= '0' && s[i] <= '9'; ++i) {
        const unsigned digit = unsigned(s[i] - '0');
        // Tested before the multiplication, so v * 10 + digit can neither pass limit nor wrap.
        // With v at 922337203685477580 and a next digit of 8, a positive number saturates to the
        // maximum, while a negative one still fits exactly as the minimum.
        if (v > (limit - digit) / 10) {
            v = limit;
            break;
        }
        v = v * 10 + digit;
    }
    // Subtracting in unsigned arithmetic avoids negating a signed value, which would overflow for
    // 2^63.
    return negative ? int64_t(0 - v) : int64_t(v);
}

// Turns a value of whatever kind into an integer by trying the kinds one after another. Text goes
// through LeadingInteger, so "12 px" gives 12 and "3.9" gives 3; the real number -2.7 gives -2.
int64_t IntegerOf(const PlistValue& value) {
    if (const bool* b = value.As<bool>()) return *b ? 1 : 0;
    if (const int64_t* i = value.As<int64_t>()) return *i;
    if (const double* d = value.As<double>()) {
        // Truncated toward zero, held inside the int64 range (NaN reads 0).
        if (std::isnan(*d)) return 0;
        // As a double this literal rounds up to 2^63, the first value too large for int64, so >=
        // catches every case in which the cast below would be undefined.
        if (*d >= 9223372036854775807.0) return std::numeric_limits<int64_t>::max();
        if (*d <= -9223372036854775808.0) return std::numeric_limits<int64_t>::min();
        return int64_t(*d);
    }
    if (const std::string* s = value.As<std::string>()) return LeadingInteger(*s);
    return 0;  // arrays, dictionaries, data, dates: the application stores none
}

}  // namespace

KDSettingsController::KDSettingsController() : settings_(platform::StandardUserDefaults()) {}

// A null store is accepted: the methods check the pointer before using it, so writes then do
// nothing and reads find no value.
KDSettingsController::KDSettingsController(std::shared_ptr<platform::UserDefaults> settings)
    : settings_(std::move(settings)) {}

KDSettingsController& KDSettingsController::sharedInstance() {
    // Destroyed at exit, which drops the last reference to the standard user
    // defaults and so writes any change still pending.
    static KDSettingsController shared;
    // The language builds a local static once, even when several threads make the first call
    // together.
    return shared;
}

// Hands out a copy of the pointer, so callers work on the store with mutex_ released, and the
// store stays alive for them if setSettings replaces it meanwhile. A call already under way
// finishes on the old store. mutex_ covers the pointer alone, not operations on the store.
std::shared_ptr<platform::UserDefaults> KDSettingsController::settings() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return settings_;
}

void KDSettingsController::setSettings(std::shared_ptr<platform::UserDefaults> settings) {
    std::lock_guard<std::mutex> lock(mutex_);
    settings_ = std::move(settings);
}

// Registers a dictionary holding just this key. Nothing is synchronized, since a default is not a
// stored value.
void KDSettingsController::RegisterDefault(const std::string& key, PlistValue value) {
    if (key.empty()) return;
    if (auto s = settings()) s->RegisterDefaults(PlistDict{{key, std::move(value)}});
}

// The common path of the typed setters. Synchronize runs only when SetObject returns true, and an
// empty key or a null store ends the call before anything is written.
void KDSettingsController::Store(const std::string& key, PlistValue value) {
    if (key.empty()) return;
    auto s = settings();
    if (!s) return;
    if (s->SetObject(key, std::move(value))) s->Synchronize();
}

// The common lookup of the typed readers. It does not check the kind, so a caller that needs a
// particular one must test the result, as dataValueWithKey does.
std::optional<PlistValue> KDSettingsController::Find(const std::string& key) const {
    if (key.empty()) return std::nullopt;
    auto s = settings();
    if (!s) return std::nullopt;
    return s->ObjectForKey(key);
}

// Array.
void KDSettingsController::setDefaultArrayValue(const std::optional<PlistArray>& value, const std::string& key) {
    if (value) RegisterDefault(key, *value);
}
void KDSettingsController::setArrayValue(const std::optional<PlistArray>& value, const std::string& key) {
    if (value) Store(key, *value);
}
std::optional<PlistValue> KDSettingsController::arrayValueWithKey(const std::string& key) const { return Find(key); }

// Dictionary.
void KDSettingsController::setDefaultDictionaryValue(const std::optional<PlistDict>& value, const std::string& key) {
    if (value) RegisterDefault(key, *value);
}
void KDSettingsController::setDictionaryValue(const std::optional<PlistDict>& value, const std::string& key) {
    if (value) Store(key, *value);
}
std::optional<PlistValue> KDSettingsController::dictionaryValueWithKey(const std::string& key) const {
    return Find(key);
}

// Data.
void KDSettingsController::setDefaultDataValue(const std::optional<PlistData>& value, const std::string& key) {
    if (value) RegisterDefault(key, *value);
}
void KDSettingsController::setDataValue(const std::optional<PlistData>& value, const std::string& key) {
    if (value) Store(key, *value);
}
std::optional<PlistData> KDSettingsController::dataValueWithKey(const std::string& key) const {
    std::optional<PlistValue> v = Find(key);
    // A value of another kind reads as missing here, where integerValueWithKey would convert it.
    if (v && v->Is<PlistData>()) return *v->As<PlistData>();
    return std::nullopt;
}

// Integer.
void KDSettingsController::setDefaultIntegerValue(int64_t value, const std::string& key) {
    RegisterDefault(key, value);
}
void KDSettingsController::setIntegerValue(int64_t value, const std::string& key) {
    // Returns before Store, so an earlier stored value stays in place rather than being cleared. A
    // stored -99 could not be told from a missing value by integerValueWithKey.
    if (value == kSettingsNoInteger) return;
    Store(key, value);
}
int64_t KDSettingsController::integerValueWithKey(const std::string& key) const {
    std::optional<PlistValue> v = Find(key);
    // Only a missing value gives -99 at this point. A value that is present but has no integer
    // reading, such as an array or the text "abc", gives 0 through IntegerOf.
    if (!v) return kSettingsNoInteger;
    return IntegerOf(*v);
}

// String.
void KDSettingsController::setDefaultStringValue(const std::optional<std::string>& value, const std::string& key) {
    if (value) RegisterDefault(key, *value);
}
void KDSettingsController::setStringValue(const std::optional<std::string>& value, const std::string& key) {
    if (value) Store(key, *value);
}
// Text is returned as stored, and numbers are converted: true becomes "1" and the integer 42
// becomes "42". Arrays, dictionaries, data and dates give nullopt, just like a missing key.
std::optional<std::string> KDSettingsController::stringValueWithKey(const std::string& key) const {
    std::optional<PlistValue> v = Find(key);
    if (!v) return std::nullopt;
    if (const std::string* s = v->As<std::string>()) return *s;
    if (const int64_t* i = v->As<int64_t>()) return std::to_string(*i);
    if (const bool* b = v->As<bool>()) return std::string(*b ? "1" : "0");
    if (const double* d = v->As<double>()) {
        char buf[G_ASCII_DTOSTR_BUF_SIZE];
        // g_ascii_dtostr writes a point as the decimal separator in every locale, with enough
        // digits to read the same double back, so 0.1 comes out as "0.10000000000000001".
        return std::string(g_ascii_dtostr(buf, sizeof buf, *d));
    }
    return std::nullopt;
}

// Date.
void KDSettingsController::setDefaultDateValue(const std::optional<platform::Date>& value, const std::string& key) {
    if (value) RegisterDefault(key, *value);
}
void KDSettingsController::setDateValue(const std::optional<platform::Date>& value, const std::string& key) {
    if (value) Store(key, *value);
}
std::optional<PlistValue> KDSettingsController::dateValueWithKey(const std::string& key) const { return Find(key); }

// Number.
void KDSettingsController::setDefaultNumberValue(const std::optional<PlistValue>& value, const std::string& key) {
    if (value && value->IsNumber()) RegisterDefault(key, *value);
}
void KDSettingsController::setNumberValue(const std::optional<PlistValue>& value, const std::string& key) {
    // The parameter type admits any kind of value, so this test is what keeps text, arrays and the
    // like out of the number setter.
    if (value && value->IsNumber()) Store(key, *value);
}
std::optional<PlistValue> KDSettingsController::numberValueWithKey(const std::string& key) const {
    return Find(key);
}

void KDSettingsController::removeValueWithKey(const std::string& key) {
    if (key.empty()) return;
    auto s = settings();
    if (!s) return;
    // The removal is synchronized in every case, where Store does so only after SetObject returns
    // true.
    s->RemoveObject(key);
    s->Synchronize();
}

std::optional<PlistDict> KDSettingsController::allSettingsDict() const {
    auto s = settings();
    return s ? s->PersistentDomain() : std::nullopt;
}

void KDSettingsController::setAllSettingsWithDict(const std::optional<PlistDict>& dict) {
    auto s = settings();
    if (!s) return;
    // An empty dictionary is still passed to SetPersistentDomain; only nullopt takes the removal
    // path, which is also the one removeAllSettings uses.
    if (dict) s->SetPersistentDomain(*dict);
    else s->RemovePersistentDomain();
}

void KDSettingsController::removeAllSettings() {
    if (auto s = settings()) s->RemovePersistentDomain();
}

}  // namespace lexiscope::foundation
