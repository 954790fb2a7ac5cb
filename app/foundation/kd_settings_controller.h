// KDSettingsController: the typed key-value settings store of the
// application. Seven kinds of value (array, dictionary, data, integer,
// string, date, number), each with register-a-default, store and read. A
// stored value wins over a registered default; defaults live for the process
// only and are registered at every launch. A missing integer reads as -99
// (kSettingsNoInteger), and -99 is never stored.
//
// Class forms: the application reaches the one shared store through
// `KDSettingsController::sharedInstance()`, which is the same instance for
// every caller (subclasses such as the preference facade included).
//
// Keys: an empty key makes every operation do nothing (reads answer nullopt,
// or -99 for integers). "nil" values are nullopt and are ignored by the
// register and store operations.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/property_list.h"
#include "platform/user_defaults.h"

namespace lexiscope::foundation {

inline constexpr int64_t kSettingsNoInteger = -99;

class KDSettingsController {
public:
    // A store over the process's user defaults (platform::StandardUserDefaults).
    KDSettingsController();
    explicit KDSettingsController(std::shared_ptr<platform::UserDefaults> settings);
    virtual ~KDSettingsController() = default;

    // The shared store, created on first use, living until the process ends.
    static KDSettingsController& sharedInstance();

    // The user-defaults store underneath (an atomic reference).
    std::shared_ptr<platform::UserDefaults> settings() const;
    void setSettings(std::shared_ptr<platform::UserDefaults> settings);

    // Array.
    void setDefaultArrayValue(const std::optional<platform::PlistArray>& value, const std::string& key);
    void setArrayValue(const std::optional<platform::PlistArray>& value, const std::string& key);
    std::optional<platform::PlistValue> arrayValueWithKey(const std::string& key) const;  // whatever kind is found

    // Dictionary.
    void setDefaultDictionaryValue(const std::optional<platform::PlistDict>& value, const std::string& key);
    void setDictionaryValue(const std::optional<platform::PlistDict>& value, const std::string& key);
    std::optional<platform::PlistValue> dictionaryValueWithKey(const std::string& key) const;

    // Data.
    void setDefaultDataValue(const std::optional<platform::PlistData>& value, const std::string& key);
    void setDataValue(const std::optional<platform::PlistData>& value, const std::string& key);
    std::optional<platform::PlistData> dataValueWithKey(const std::string& key) const;  // data only

    // Integer (signed 64-bit).
    void setDefaultIntegerValue(int64_t value, const std::string& key);  // -99 included
    void setIntegerValue(int64_t value, const std::string& key);         // -99 ignored
    int64_t integerValueWithKey(const std::string& key) const;          // -99 when there is no value

    // String.
    void setDefaultStringValue(const std::optional<std::string>& value, const std::string& key);
    void setStringValue(const std::optional<std::string>& value, const std::string& key);
    std::optional<std::string> stringValueWithKey(const std::string& key) const;  // text, or a number as text

    // Date.
    void setDefaultDateValue(const std::optional<platform::Date>& value, const std::string& key);
    void setDateValue(const std::optional<platform::Date>& value, const std::string& key);
    std::optional<platform::PlistValue> dateValueWithKey(const std::string& key) const;

    // Number (boolean, integer or real; a value of another kind counts as nil).
    void setDefaultNumberValue(const std::optional<platform::PlistValue>& value, const std::string& key);
    void setNumberValue(const std::optional<platform::PlistValue>& value, const std::string& key);
    std::optional<platform::PlistValue> numberValueWithKey(const std::string& key) const;

    // Removes the stored value; a registered default shows again.
    void removeValueWithKey(const std::string& key);

    // Every stored value (no registered defaults), or nullopt when nothing is stored.
    std::optional<platform::PlistDict> allSettingsDict() const;
    // Replaces every stored value; nullopt leaves the store empty.
    void setAllSettingsWithDict(const std::optional<platform::PlistDict>& dict);
    void removeAllSettings();

private:
    void RegisterDefault(const std::string& key, platform::PlistValue value);
    void Store(const std::string& key, platform::PlistValue value);
    std::optional<platform::PlistValue> Find(const std::string& key) const;

    mutable std::mutex mutex_;  // guards settings_ (the reference only)
    std::shared_ptr<platform::UserDefaults> settings_;
};

}  // namespace lexiscope::foundation
