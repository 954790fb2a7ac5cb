// The application's settings over the shared settings store, and their
// defaults. Keys, registered defaults and what a missing value reads as:
//
//   key                                         kind      default
//   "PreferenceController_MainWindowOrigin"     point     screen centre + (-265, 250)
//   "PreferenceController_ProductVersion"       string    none
//   "AppOpenCount"                              integer   none (-99)
//   "PreferenceController_IsAreadyRun"          boolean   0
//   "PreferenceController_CalibratePoint"       point     none ((0, 0))
//   "PreferenceController_CalibrateErrorCount"  integer   0
//   kKDAutoUpdateOnOffKey                       boolean   1
//   "PreferenceController_WikiSource"           integer   none (-99)
//   "PreferenceController_DefaultPhotoLocation" string    <documents>/Kandrel/Snapwand/
//   "PreferenceController_HandType"             integer   1 (right hand)
//   "PreferenceController_TextDirection"        integer   0 (horizontal)
//   "PreferenceController_LangDictionary"       array     ten languages (defaultSelectedLanguages)
//   "PreferenceController_SetHK", "_SetJIS", "_FullWide"          integer  none (-99)
//   "PreferenceController_InsertSpace", "_TTSAfterRecog"          boolean  none (-99 reads true)
#include "app/ui/preference_controller.h"

#include <algorithm>
#include <mutex>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/foundation/kd_error.h"
#include "app/foundation/kd_path_controller.h"
#include "app/foundation/kd_support_controller.h"
#include "platform/bundle.h"

namespace lexiscope::ui {

namespace {

// Reads and writes the application's settings through one shared store, converting between stored
// values and the types callers use, and sets up the defaults at start-up. Points travel as
// property-list data and booleans as the integers 1 and 0. setDefaultPreference is the start-up
// path: it registers the store's defaults first, then prepares the shared dictionary controller,
// because the recognition languages given to that controller are read back from the store. The
// default target languages come from a table indexed by the system language.
constexpr const char* kPointKeyX = "x";
constexpr const char* kPointKeyY = "y";

// The recognition-language forms the dictionary controller is not offered.
constexpr const char* kOrientationLanguages[] = {
    "MLS_ChineseTraditional(Portrait)", "MLS_ChineseTraditional(Landscape)", "MLS_ChineseSimplified(Portrait)",
    "MLS_ChineseSimplified(Landscape)", "MLS_Japanese(Portrait)",           "MLS_Japanese(Landscape)",
};

// Default target language by system language index; any other index gives English.
constexpr const char* kTargetBySystemLanguage[] = {
    "MLS_ChineseTraditional",  // 0 English
    "MLS_ChineseTraditional",  // 1
    "MLS_Korean",              // 2
    "MLS_Japanese",            // 3
    "MLS_Spanish",             // 4
    "MLS_German",              // 5
    "MLS_Portuguese",          // 6
    "MLS_Italian",             // 7
    "MLS_ChineseSimplified",   // 8
    "MLS_Dutch",               // 9
    "MLS_French",              // 10
    "MLS_Danish",              // 11
    "MLS_Finnish",             // 12
    "MLS_Norwegian",           // 13
    "MLS_Swedish",             // 14
    "MLS_Russian",             // 15
    "MLS_Polish",              // 16
    "MLS_Turkish",             // 17
    "MLS_Ukrainian",           // 18
    "MLS_Arabic",              // 19
    "MLS_English",             // 20
    "MLS_Czech",               // 21
    "MLS_Greek",               // 22
    "MLS_Hebrew",              // 23
    "MLS_Romanian",            // 24
    "MLS_Slovak",              // 25
    "MLS_Thai",                // 26
    "MLS_Indonesian",          // 27
    "MLS_English",             // 28
    "MLS_Catalan",             // 29
    "MLS_Hungarian",           // 30
    "MLS_Vietnamese",          // 31
};
constexpr const char* kTargetOtherwise = "MLS_English";
// The default source language of every engine, and Baidu's dictionary target.
constexpr const char* kDefaultSourceLanguage = "MLS_English";
constexpr const char* kBaiduDictionaryTarget = "MLS_ChineseSimplified";

}  // namespace

// Writes the point as an XML property list with the two coordinates under the keys that
// UnarchivedPoint looks for; changing a key or the format makes points already stored read as (0,
// 0).
platform::PlistData ArchivedPoint(KDPoint point) {
    const std::string xml =
        platform::WritePropertyListXml(platform::PlistDict{{kPointKeyX, point.x}, {kPointKeyY, point.y}});
    return platform::PlistData(xml.begin(), xml.end());
}

// The inverse of ArchivedPoint. Absent, empty or unparsable data, a root that is not a dictionary
// and a missing or non-numeric coordinate all give (0, 0), so a caller cannot tell these from a
// stored (0, 0).
KDPoint UnarchivedPoint(const std::optional<platform::PlistData>& data) {
    if (!data || data->empty()) return KDPoint{};
    const std::string_view text(reinterpret_cast<const char*>(data->data()), data->size());
    const std::optional<platform::PlistValue> value = platform::ParsePropertyListXml(text, nullptr);
    const platform::PlistDict* dict = value ? value->As<platform::PlistDict>() : nullptr;
    if (dict == nullptr) return KDPoint{};
    // Reports whether the key held a number and writes to out only in that case.
    auto number = [&](const char* key, double* out) {
        const auto it = dict->find(key);
        if (it == dict->end()) return false;
        // A property list keeps reals and integers as different types, so both are tried: a
        // coordinate stored as the integer 250 is read as 250.0.
        if (const double* d = it->second.As<double>()) *out = *d;
        else if (const int64_t* i = it->second.As<int64_t>()) *out = double(*i);
        else return false;
        return true;
    };
    KDPoint point;
    // Returns a fresh point rather than the half-filled one: with x = 12 and no y the result is
    // (0, 0), not (12, 0).
    if (!number(kPointKeyX, &point.x) || !number(kPointKeyY, &point.y)) return KDPoint{};
    return point;
}

// The accessors below cache nothing; each call goes to this store, so a change made elsewhere
// through the same store is seen at the next read.
foundation::KDSettingsController& PreferenceController::store() { return KDSettingsController::sharedInstance(); }

// ---- accessors ----------------------------------------------------------------------

KDPoint PreferenceController::mainWindowOrigin() {
    return UnarchivedPoint(store().dataValueWithKey(kPreferenceKey_MainWindowOrigin));
}
void PreferenceController::setMainWindowOrigin(KDPoint origin) {
    store().setDataValue(ArchivedPoint(origin), kPreferenceKey_MainWindowOrigin);
}
std::optional<std::string> PreferenceController::productVersion() {
    return store().stringValueWithKey(kPreferenceKey_ProductVersion);
}
void PreferenceController::setProductVersion(const std::optional<std::string>& version) {
    store().setStringValue(version, kPreferenceKey_ProductVersion);
}
// With no registered default this reads -99 until a count is first set, so a caller that counts up
// must handle that case: adding one to it would give -98.
int64_t PreferenceController::appOpenCount() { return store().integerValueWithKey(kPreferenceKey_AppOpenCount); }
void PreferenceController::setAppOpenCount(int64_t count) { store().setIntegerValue(count, kPreferenceKey_AppOpenCount); }
// The registered default of 0 is what makes a first run read as false; an unregistered integer
// reads -99, which would count as true here.
bool PreferenceController::isAlreadyRun() { return store().integerValueWithKey(kPreferenceKey_IsAreadyRun) != 0; }
void PreferenceController::setIsAlreadyRun(bool alreadyRun) {
    store().setIntegerValue(alreadyRun ? 1 : 0, kPreferenceKey_IsAreadyRun);
}
KDPoint PreferenceController::calibratePoint() {
    // No default is registered for this point, so an uncalibrated state reads as (0, 0) through
    // the empty-data case of UnarchivedPoint.
    return UnarchivedPoint(store().dataValueWithKey(kPreferenceKey_CalibratePoint));
}
void PreferenceController::setCalibratePoint(KDPoint point) {
    store().setDataValue(ArchivedPoint(point), kPreferenceKey_CalibratePoint);
}
int64_t PreferenceController::calibrateErrorCount() {
    return store().integerValueWithKey(kPreferenceKey_CalibrateErrorCount);
}
void PreferenceController::setCalibrateErrorCount(int64_t count) {
    store().setIntegerValue(count, kPreferenceKey_CalibrateErrorCount);
}
// Any non-zero integer counts as on, and the registered default of 1 keeps updates on until the
// user turns them off.
bool PreferenceController::autoUpdate() { return store().integerValueWithKey(kKDAutoUpdateOnOffKey) != 0; }
void PreferenceController::setAutoUpdate(bool on) { store().setIntegerValue(on ? 1 : 0, kKDAutoUpdateOnOffKey); }
// The value is passed on as stored: -99 means that no source was ever chosen, which differs from 0
// and from kWikiSourceNE, which is 1.
int64_t PreferenceController::wikiSource() { return store().integerValueWithKey(kPreferenceKey_WikiSource); }
void PreferenceController::setWikiSource(int64_t source) { store().setIntegerValue(source, kPreferenceKey_WikiSource); }
std::optional<std::string> PreferenceController::defaultPhotoLocation() {
    return store().stringValueWithKey(kPreferenceKey_DefaultPhotoLocation);
}
void PreferenceController::setDefaultPhotoLocation(const std::optional<std::string>& folder) {
    store().setStringValue(folder, kPreferenceKey_DefaultPhotoLocation);
}
int64_t PreferenceController::handType() { return store().integerValueWithKey(kPreferenceKey_HandType); }
void PreferenceController::setHandType(int64_t handType) { store().setIntegerValue(handType, kPreferenceKey_HandType); }
int64_t PreferenceController::textDirection() { return store().integerValueWithKey(kPreferenceKey_TextDirection); }
void PreferenceController::setTextDirection(int64_t direction) {
    store().setIntegerValue(direction, kPreferenceKey_TextDirection);
}

// Gives no value when the setting is absent or not an array, but an empty list when the array is
// empty; callers that treat both alike must say so, as
// availableOCRLanguagesForDictionaryController does with value_or.
std::optional<std::vector<std::string>> PreferenceController::currentSelectedLanguages() {
    const std::optional<platform::PlistValue> value = store().arrayValueWithKey(kPreferenceKey_LangDictionary);
    const platform::PlistArray* array = value ? value->As<platform::PlistArray>() : nullptr;
    if (array == nullptr) return std::nullopt;
    std::vector<std::string> languages;
    for (const platform::PlistValue& item : *array)
        if (const std::string* s = item.As<std::string>()) languages.push_back(*s);
    return languages;
}

void PreferenceController::setCurrentSelectedLanguages(const std::vector<std::string>& languages) {
    store().setArrayValue(platform::PlistArray(languages.begin(), languages.end()), kPreferenceKey_LangDictionary);
    // The controller holds a list of its own, given to it at start-up; without this call it would
    // go on using the old selection until the next start.
    dictionary::KDDictionaryTranslationController::sharedInstance().setArrayOfAvailableOCRLanguages(languages);
}

// This option and the next two stay integers instead of becoming booleans, so a caller can still
// tell -99, never set, from a stored 0.
int64_t PreferenceController::useHongKongCharacter() { return store().integerValueWithKey(kPreferenceKey_SetHK); }
void PreferenceController::setUseHongKongCharacter(int64_t value) { store().setIntegerValue(value, kPreferenceKey_SetHK); }
int64_t PreferenceController::useJIS2Character() { return store().integerValueWithKey(kPreferenceKey_SetJIS); }
void PreferenceController::setUseJIS2Character(int64_t value) { store().setIntegerValue(value, kPreferenceKey_SetJIS); }
int64_t PreferenceController::fullWidthCharacterOutput() { return store().integerValueWithKey(kPreferenceKey_FullWide); }
void PreferenceController::setFullWidthCharacterOutput(int64_t value) {
    store().setIntegerValue(value, kPreferenceKey_FullWide);
}
bool PreferenceController::insertSpaceAfterRecognize() {
    // Nothing registers a default for this key, so it reads -99 at first and the test gives true:
    // spaces are inserted until the setting is stored as 0.
    return store().integerValueWithKey(kPreferenceKey_InsertSpace) != 0;
}
void PreferenceController::setInsertSpaceAfterRecognize(bool insert) {
    store().setIntegerValue(insert ? 1 : 0, kPreferenceKey_InsertSpace);
}
// On until stored as 0, for the same reason as insertSpaceAfterRecognize: an unset value reads
// -99, which is not 0.
bool PreferenceController::ttsAfterRecognize() { return store().integerValueWithKey(kPreferenceKey_TTSAfterRecog) != 0; }
void PreferenceController::setTTSAfterRecognize(bool speak) {
    store().setIntegerValue(speak ? 1 : 0, kPreferenceKey_TTSAfterRecog);
}

// ---- start-up --------------------------------------------------------------------------

const std::vector<std::string>& PreferenceController::defaultSelectedLanguages() {
    // Built once at the first call and shared afterwards, so the returned reference stays valid
    // for the life of the process.
    static const std::vector<std::string> languages = {
        "MLS_ChineseTraditional", "MLS_ChineseSimplified", "MLS_English", "MLS_Japanese", "MLS_Korean",
        "MLS_French",             "MLS_German",            "MLS_Italian", "MLS_Spanish",  "MLS_Dutch",
    };
    return languages;
}

// Registers defaults rather than setting values. The order counts: step 5 reads the language
// selection back through currentSelectedLanguages, which on a first start finds only what step 4
// registered.
void PreferenceController::setDefaultPreference(std::optional<KDSize> mainScreenVisibleSize) {
    foundation::KDSettingsController& s = store();
    // 1. The main window's top-left point (the visible frame's origin is not added).
    KDPoint origin{kMainWindowOffsetX, kMainWindowOffsetY};
    // For a visible size of 1440 by 900 the point is (720 - 265, 450 + 250), that is (455, 700).
    // Without a screen the bare offsets (-265, 250) are registered.
    if (mainScreenVisibleSize)
        origin = KDPoint{mainScreenVisibleSize->width * 0.5 + kMainWindowOffsetX,
                         mainScreenVisibleSize->height * 0.5 + kMainWindowOffsetY};
    s.setDefaultDataValue(ArchivedPoint(origin), kPreferenceKey_MainWindowOrigin);
    // 2. The integers.
    s.setDefaultIntegerValue(1, kKDAutoUpdateOnOffKey);
    s.setDefaultIntegerValue(0, kPreferenceKey_IsAreadyRun);
    s.setDefaultIntegerValue(0, kPreferenceKey_CalibrateErrorCount);
    s.setDefaultIntegerValue(kHandTypeRight, kPreferenceKey_HandType);
    s.setDefaultIntegerValue(kTextDirectionHorizontal, kPreferenceKey_TextDirection);
    // 3. The photo folder, created each time (a failure is ignored; the path is registered all the same).
    const std::string photoFolder = foundation::KDPathController::documentsDirectory().value_or("") + kPhotoFolderSuffix;
    foundation::KDFileManager::createDirectoryAtPath(photoFolder, nullptr);
    s.setDefaultStringValue(photoFolder, kPreferenceKey_DefaultPhotoLocation);
    // 4. The recognition languages.
    const std::vector<std::string>& languages = defaultSelectedLanguages();
    s.setDefaultArrayValue(platform::PlistArray(languages.begin(), languages.end()), kPreferenceKey_LangDictionary);
    // 5. The dictionary controller, its default language preferences, the version.
    initlaizeKDDictionaryTranslationController();
    // Must follow the controller's set-up in the line above, since it asks the same controller for
    // its engine names and current preferences.
    setDefaultLanguagePreference();
    setVersionUpgradePreference();
}

void PreferenceController::setVersionUpgradePreference() { setVersionUpgradePreference(platform::Bundle::Main()); }

// Taking the bundle as a parameter lets the version come from a bundle other than the main one;
// the overload without arguments passes the main bundle.
void PreferenceController::setVersionUpgradePreference(const platform::Bundle& bundle) {
    const platform::PlistDict info = bundle.InfoDictionary();
    std::optional<std::string> version;
    // A missing key and a value that is not a string both leave the version without a value.
    if (const auto it = info.find(kBundleShortVersionKey); it != info.end())
        if (const std::string* s = it->second.As<std::string>()) version = *s;
    // Writes only on a difference, so an ordinary start leaves the store untouched. The comparison
    // covers missing values too: two missing versions are equal, while a missing one differs from
    // any text.
    if (productVersion() != version) setProductVersion(version);
}

std::vector<std::string> PreferenceController::availableOCRLanguagesForDictionaryController() {
    std::vector<std::string> languages = currentSelectedLanguages().value_or(std::vector<std::string>{});
    // Matches whole identifiers only: from MLS_Japanese and MLS_Japanese(Portrait) the plain form
    // stays and the oriented one goes. This works on a copy, so the stored selection keeps its
    // oriented forms.
    std::erase_if(languages, [](const std::string& id) {
        return std::any_of(std::begin(kOrientationLanguages), std::end(kOrientationLanguages),
                           [&](const char* orientation) { return id == orientation; });
    });
    return languages;
}

void PreferenceController::initlaizeKDDictionaryTranslationController() {
    dictionary::KDDictionaryTranslationController& controller = dictionary::KDDictionaryTranslationController::sharedInstance();
    // Only the address of the shared repository is passed, so there is nothing for this class to
    // free.
    controller.setClassOfDataSourceRepository(&dictionary::LexiscopeRepository::sharedInstance());
    controller.setArrayOfAvailableOCRLanguages(availableOCRLanguagesForDictionaryController());
}

// Builds one preference for dictionaries and one for translation, each holding a language pair per
// engine and the engine in use, then makes both the controller's current preferences and its saved
// defaults. With system language index 3, for example, the target is MLS_Japanese for the online
// engines, except for Baidu's dictionary, which gets MLS_ChineseSimplified.
void PreferenceController::setDefaultLanguagePreference() {
    using dictionary::DictionaryEngineType;
    using dictionary::KDDictionaryTranslationController;
    using dictionary::KDLanguagePreference;
    KDDictionaryTranslationController& controller = KDDictionaryTranslationController::sharedInstance();
    const std::string target = stringOfDictionaryTranslationLanguageBySystemLanguage();
    // For the two imported kinds the loops below set a source language but leave the target as it
    // was in the copied preference.
    auto isUserDictionary = [](DictionaryEngineType type) {
        return type == dictionary::kEngineTypeStarDict || type == dictionary::kEngineTypeLingoes;
    };
    // Works on a copy, or on a new preference when the controller has none yet, so the object the
    // controller currently holds is not changed while the loops run.
    auto copyOf = [](const std::shared_ptr<KDLanguagePreference>& current) {
        return current ? std::make_shared<KDLanguagePreference>(*current) : std::make_shared<KDLanguagePreference>();
    };

    // Dictionaries: English to the system's target; Baidu to Simplified Chinese; user dictionaries no target.
    auto dictionaryPreference = copyOf(controller.dictionaryLanguagePreference());
    // If the controller offers no engine names the loop does nothing, and only the engine type
    // below is set.
    for (const std::string& name : controller.supportDictionaryEngineNames().value_or(std::vector<std::string>{})) {
        const DictionaryEngineType type = KDDictionaryTranslationController::engineTypeFromEngineName(name);
        // Languages are stored under the engine's type, so each engine keeps its own pair and
        // switching engines does not disturb another's choice.
        dictionaryPreference->setFromLanguage(std::string(kDefaultSourceLanguage), type);
        if (type == dictionary::kEngineTypeBaidu)
            dictionaryPreference->setToLanguage(std::string(kBaiduDictionaryTarget), type);
        else if (!isUserDictionary(type))
            dictionaryPreference->setToLanguage(target, type);
    }
    // The engine in use is set apart from the language pairs, after all of them are filled in.
    dictionaryPreference->engineType = dictionary::kEngineTypeDefaultOnline;

    // Translation: English to the system's target; Baidu in region CN, else Google.
    auto translationPreference = copyOf(controller.translationLanguagePreference());
    for (const std::string& name : controller.supportTranslationEngineNames()) {
        const DictionaryEngineType type = KDDictionaryTranslationController::engineTypeFromEngineName(name);
        translationPreference->setFromLanguage(std::string(kDefaultSourceLanguage), type);
        // Baidu is no exception here, unlike in the dictionary loop: for translation it takes the
        // system's target like the other online engines.
        if (!isUserDictionary(type)) translationPreference->setToLanguage(target, type);
    }
    // Depends on the region, not on the system language: an English system in region CN starts
    // with Baidu, and a Chinese one elsewhere starts with Google.
    translationPreference->engineType = foundation::KDSystemInfoController::locale() == foundation::KDSystemInfoController::kRegionCN
                                            ? dictionary::kEngineTypeBaidu
                                            : dictionary::kEngineTypeGoogle;

    controller.setDictionaryLanguagePreference(dictionaryPreference);
    controller.setTranslationLanguagePreference(translationPreference);
    // The save calls take no argument and work from what the controller holds, so both preferences
    // must have been handed over before this point.
    controller.saveDictionaryLanguagePreferenceAsDefault();
    controller.saveTranslationLanguagePreferenceAsDefault();
    // Comes last so that loading from the settings happens once the defaults have been saved.
    controller.loadAllSharedPreferenceFromSetting();
}

std::string PreferenceController::stringOfDictionaryTranslationLanguageBySystemLanguage() {
    return stringOfDictionaryTranslationLanguageBySystemLanguage(foundation::KDSystemInfoController::language());
}

std::string PreferenceController::stringOfDictionaryTranslationLanguageBySystemLanguage(int languageIndex) {
    // The table has 32 entries, so 0 to 31 are valid; -1 and 32 both give MLS_English. The upper
    // bound follows the table's size, but a new entry must go at the end, because the position of
    // each one is its language index.
    if (languageIndex < 0 || languageIndex >= int(std::size(kTargetBySystemLanguage))) return kTargetOtherwise;
    // Index 0, English, gives MLS_ChineseTraditional rather than English, since the source
    // language is already English and the pair would otherwise translate into itself.
    return kTargetBySystemLanguage[languageIndex];
}

}  // namespace lexiscope::ui
