// PreferenceController: every application setting of its own (the keys
// beginning "PreferenceController_", "AppOpenCount" and the update
// framework's on/off key), read and written through the typed operations of
// the shared settings store, and the registration of their defaults at
// start-up. Other code reads these settings only through these accessors.
//
//   accessors                     one getter and setter per key (table in the source)
//   setDefaultPreference          registers the defaults, creates the photo folder,
//                                 configures the dictionary controller, records the version
//   setVersionUpgradePreference   stores the bundle's version when the stored one differs
//   availableOCRLanguagesForDictionaryController
//                                 the recognition languages without the orientation variants
//   stringOfDictionaryTranslationLanguageBySystemLanguage
//                                 the default target language of a system language
//   ArchivedPoint, UnarchivedPoint  the stored form of a point
//
// Notes:
//  1. Nothing is held in memory: every read goes to the store, which answers
//     a stored value, else a registered default, else nothing (-99 for an
//     integer). Each reader states what it makes of -99.
//  2. Points are stored as data: the XML property list of a dictionary
//     {"x": real, "y": real}. Missing, damaged or non-numeric data reads as (0, 0).
//  3. The dictionary controller is the shared KDDictionaryTranslationController;
//     its default language preferences are built on a copy of its current
//     preferences and set whole, so no reader sees one half-changed.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_image.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/property_list.h"

namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::ui {

using foundation::KDPoint;
using foundation::KDSize;

// Setting keys.
inline constexpr const char* kPreferenceKey_MainWindowOrigin = "PreferenceController_MainWindowOrigin";
inline constexpr const char* kPreferenceKey_ProductVersion = "PreferenceController_ProductVersion";
inline constexpr const char* kPreferenceKey_AppOpenCount = "AppOpenCount";
inline constexpr const char* kPreferenceKey_IsAreadyRun = "PreferenceController_IsAreadyRun";
inline constexpr const char* kPreferenceKey_CalibratePoint = "PreferenceController_CalibratePoint";
inline constexpr const char* kPreferenceKey_CalibrateErrorCount = "PreferenceController_CalibrateErrorCount";
// The update framework's on/off key (its value is the framework's; this is ours).
inline constexpr const char* kKDAutoUpdateOnOffKey = "KDUpdate_AutoUpdateOnOff";
inline constexpr const char* kPreferenceKey_WikiSource = "PreferenceController_WikiSource";
inline constexpr const char* kPreferenceKey_DefaultPhotoLocation = "PreferenceController_DefaultPhotoLocation";
inline constexpr const char* kPreferenceKey_HandType = "PreferenceController_HandType";
inline constexpr const char* kPreferenceKey_TextDirection = "PreferenceController_TextDirection";
inline constexpr const char* kPreferenceKey_LangDictionary = "PreferenceController_LangDictionary";
inline constexpr const char* kPreferenceKey_SetHK = "PreferenceController_SetHK";
inline constexpr const char* kPreferenceKey_SetJIS = "PreferenceController_SetJIS";
inline constexpr const char* kPreferenceKey_FullWide = "PreferenceController_FullWide";
inline constexpr const char* kPreferenceKey_InsertSpace = "PreferenceController_InsertSpace";
inline constexpr const char* kPreferenceKey_TTSAfterRecog = "PreferenceController_TTSAfterRecog";
// Key names that exist and that no accessor uses.
inline constexpr const char* kPreferenceKey_AutoUpdate = "PreferenceController_AutoUpdate";
inline constexpr const char* kPreferenceKey_ShowBluetoohConnectGuide = "PreferenceController_ShowBluetoohConnectGuide";
inline constexpr const char* kPreferenceKey_HideScanGuide = "PreferenceController_HideScanGuide";
inline constexpr const char* kPreferenceKey_HideDictionaryGuide = "PreferenceController_HideDictionaryGuide";

// The photo folder below the documents folder.
inline constexpr const char* kPhotoFolderSuffix = "/Kandrel/Snapwand/";
// The main window's top-left point relative to the screen's centre, and without a screen.
inline constexpr double kMainWindowOffsetX = -265;
inline constexpr double kMainWindowOffsetY = 250;
// Hand types and text directions as stored.
inline constexpr int64_t kHandTypeLeft = 0;
inline constexpr int64_t kHandTypeRight = 1;
inline constexpr int64_t kTextDirectionHorizontal = 0;
inline constexpr int64_t kTextDirectionVertical = 1;
// The bundle key of the running version.
inline constexpr const char* kBundleShortVersionKey = "CFBundleShortVersionString";

class PreferenceController : public foundation::KDSettingsController {
public:
    PreferenceController() = delete;

    // ---- accessors (each one typed read or write of the shared store) ----
    static KDPoint mainWindowOrigin();
    static void setMainWindowOrigin(KDPoint origin);
    static std::optional<std::string> productVersion();
    static void setProductVersion(const std::optional<std::string>& version);
    static int64_t appOpenCount();
    static void setAppOpenCount(int64_t count);
    static bool isAlreadyRun();
    static void setIsAlreadyRun(bool alreadyRun);
    // (0, 0) when nothing (or nothing readable) is stored.
    static KDPoint calibratePoint();
    static void setCalibratePoint(KDPoint point);
    static int64_t calibrateErrorCount();
    static void setCalibrateErrorCount(int64_t count);
    static bool autoUpdate();
    static void setAutoUpdate(bool on);
    static int64_t wikiSource();
    static void setWikiSource(int64_t source);
    static std::optional<std::string> defaultPhotoLocation();
    static void setDefaultPhotoLocation(const std::optional<std::string>& folder);
    static int64_t handType();
    static void setHandType(int64_t handType);
    static int64_t textDirection();
    static void setTextDirection(int64_t direction);
    // The recognition languages (strings of the stored array; none when nothing is there).
    static std::optional<std::vector<std::string>> currentSelectedLanguages();
    // Stores the list and hands it to the dictionary controller at once.
    static void setCurrentSelectedLanguages(const std::vector<std::string>& languages);
    static int64_t useHongKongCharacter();
    static void setUseHongKongCharacter(int64_t value);
    static int64_t useJIS2Character();
    static void setUseJIS2Character(int64_t value);
    static int64_t fullWidthCharacterOutput();
    static void setFullWidthCharacterOutput(int64_t value);
    static bool insertSpaceAfterRecognize();
    static void setInsertSpaceAfterRecognize(bool insert);
    static bool ttsAfterRecognize();
    static void setTTSAfterRecognize(bool speak);

    // ---- start-up ----

    // Registers the defaults in order (main window origin for a main screen
    // whose visible frame has `mainScreenVisibleSize`, none: no screen; the
    // integers; the photo folder, created; the recognition languages), then
    // initlaizeKDDictionaryTranslationController, setDefaultLanguagePreference
    // and setVersionUpgradePreference.
    static void setDefaultPreference(std::optional<KDSize> mainScreenVisibleSize = std::nullopt);
    // Stores the bundle's short version when the stored one differs.
    static void setVersionUpgradePreference();
    static void setVersionUpgradePreference(const platform::Bundle& bundle);
    // Hands the dictionary controller the application's repository
    // (LexiscopeRepository) and availableOCRLanguagesForDictionaryController.
    static void initlaizeKDDictionaryTranslationController();
    // Registers default dictionary and translation language preferences
    // (source English; target the system language's default, Simplified
    // Chinese for Baidu's dictionary, none for the user dictionaries; the
    // default online engine for dictionaries, Baidu in region CN else Google
    // for translation), then loads the stored preferences over them.
    static void setDefaultLanguagePreference();

    // currentSelectedLanguages without the Landscape and Portrait forms of
    // Traditional and Simplified Chinese and Japanese.
    static std::vector<std::string> availableOCRLanguagesForDictionaryController();
    // The default target language of the system language index (table in the source).
    static std::string stringOfDictionaryTranslationLanguageBySystemLanguage();
    static std::string stringOfDictionaryTranslationLanguageBySystemLanguage(int languageIndex);
    // The registered recognition languages, in order.
    static const std::vector<std::string>& defaultSelectedLanguages();

private:
    static foundation::KDSettingsController& store();
};

// A point as stored data, and back ((0, 0) for data that is not a stored point).
platform::PlistData ArchivedPoint(KDPoint point);
KDPoint UnarchivedPoint(const std::optional<platform::PlistData>& data);

}  // namespace lexiscope::ui
