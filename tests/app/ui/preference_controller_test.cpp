// The application settings on an empty store: registered defaults, the photo
// folder, the open count, points as stored data, the dictionary controller's
// start-up steps and the default target language table.
#include "app/ui/preference_controller.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/lexiscope_repository.h"
#include "platform/bundle.h"
#include "platform/system_facts.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

using testing::EmptySettingsTest;
using foundation::KDSettingsController;

// An empty store on a system whose language is English in the given region.
class PreferenceControllerTest : public EmptySettingsTest {
protected:
    // The region is set after the base fixture is ready and before a test body runs, because
    // setDefaultPreference chooses some defaults by region. A test that wants another region must
    // call SetRegion before it calls setDefaultPreference.
    void SetUp() override {
        EmptySettingsTest::SetUp();
        SetRegion("US");
    }
    // The facts source is global to the process, so it is put back here; otherwise the fake region
    // would leak into the tests that run next.
    void TearDown() override {
        platform::SetSystemFactsSource(previousFacts_);
        EmptySettingsTest::TearDown();
    }
    // Can be called repeatedly in one test. Only the first call keeps the source it replaced: in
    // the CN test, SetUp installs US and saves the outer source, and the second call gets the US
    // fake back and drops it. Saving it each time would make TearDown restore a fake.
    void SetRegion(const std::string& country) {
        platform::SystemFacts facts;
        facts.languageCode = "en";
        facts.countryCode = country;
        auto previous = platform::SetSystemFactsSource(std::make_shared<platform::FakeSystemFacts>(facts));
        if (!previousSet_) previousFacts_ = previous, previousSet_ = true;
    }
    std::shared_ptr<const platform::SystemFactsSource> previousFacts_;
    // A flag of its own, since a null previousFacts_ could not tell "nothing saved yet" from a
    // saved source that was null.
    bool previousSet_ = false;
};

// Works through one launch in order: no folder before, the folder made by setDefaultPreference,
// then each getter on its default. The getters must not write to the store, because the last
// checks count what it holds.
TEST_F(PreferenceControllerTest, FirstLaunchOnAnEmptyStore) {
    // The / binds before the +, so "Documents" is joined to the temporary folder first and the
    // rest is appended as text. The closing slash is part of the value compared below.
    const std::string photoFolder = folder_ / "Documents" + "/Kandrel/Snapwand/";
    EXPECT_FALSE(std::filesystem::exists(photoFolder));
    PreferenceController::setDefaultPreference(KDSize{1440, 900});
    EXPECT_TRUE(std::filesystem::is_directory(photoFolder));
    EXPECT_EQ(PreferenceController::defaultPhotoLocation(), photoFolder);
    // The main window stores the count read plus one: -99 + 1 on the first launch.
    EXPECT_EQ(PreferenceController::appOpenCount(), -99);
    PreferenceController::setAppOpenCount(PreferenceController::appOpenCount() + 1);
    EXPECT_EQ(PreferenceController::appOpenCount(), -98);
    PreferenceController::setAppOpenCount(PreferenceController::appOpenCount() + 1);
    EXPECT_EQ(PreferenceController::appOpenCount(), -97);
    EXPECT_FALSE(PreferenceController::isAlreadyRun());
    EXPECT_EQ(PreferenceController::handType(), 1);
    EXPECT_EQ(PreferenceController::textDirection(), 0);
    EXPECT_EQ(PreferenceController::calibrateErrorCount(), 0);
    EXPECT_TRUE(PreferenceController::autoUpdate());
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{0, 0}));
    // The origin is derived from the screen size passed in: 1440 * 0.5 - 265 = 455 and 900 * 0.5 +
    // 250 = 700.
    EXPECT_EQ(PreferenceController::mainWindowOrigin(), (KDPoint{1440 * 0.5 - 265, 900 * 0.5 + 250}));
    // No selection has been stored, so the current list falls back to the default one; the next
    // three checks pin its length and both ends.
    EXPECT_EQ(PreferenceController::currentSelectedLanguages(), PreferenceController::defaultSelectedLanguages());
    EXPECT_EQ(PreferenceController::defaultSelectedLanguages().size(), 10u);
    EXPECT_EQ(PreferenceController::defaultSelectedLanguages().front(), "MLS_ChineseTraditional");
    EXPECT_EQ(PreferenceController::defaultSelectedLanguages().back(), "MLS_Dutch");
    // Integers never stored read -99 and what their readers make of it.
    EXPECT_EQ(PreferenceController::useHongKongCharacter(), -99);
    EXPECT_EQ(PreferenceController::wikiSource(), -99);
    // A missing value of -99 is not zero, so these two switches read as on until someone stores a
    // 0.
    EXPECT_TRUE(PreferenceController::insertSpaceAfterRecognize());
    EXPECT_TRUE(PreferenceController::ttsAfterRecognize());
    // Defaults are registered only: nothing was stored but the open count.
    const auto stored = KDSettingsController::sharedInstance().allSettingsDict();
    // Fatal on purpose: the dictionary is optional and is dereferenced on the next line.
    ASSERT_TRUE(stored.has_value());
    EXPECT_EQ(stored->size(), 1u);
    EXPECT_EQ(stored->count("AppOpenCount"), 1u);
}

// Shows that registering defaults again never overrides a stored value. Each value set here
// differs from its registered default (hand 1, direction 0, not yet run), so a read that fell back
// to the default would be noticed.
TEST_F(PreferenceControllerTest, NoScreenOriginAndStoredValuesWin) {
    PreferenceController::setDefaultPreference();
    // Without a size the screen counts as 0 by 0, which leaves only the offsets: 0 - 265 and 0 +
    // 250.
    EXPECT_EQ(PreferenceController::mainWindowOrigin(), (KDPoint{-265, 250}));
    PreferenceController::setHandType(0);
    PreferenceController::setTextDirection(1);
    PreferenceController::setIsAlreadyRun(true);
    PreferenceController::setDefaultPreference();  // the next launch registers again
    EXPECT_EQ(PreferenceController::handType(), 0);
    EXPECT_EQ(PreferenceController::textDirection(), 1);
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
    // Reads the flag through its raw key, which must match letter for letter. This pins the key's
    // spelling as well as the stored form, where true reads back as the integer 1.
    EXPECT_EQ(KDSettingsController::sharedInstance().integerValueWithKey("PreferenceController_IsAreadyRun"), 1);
}

TEST_F(PreferenceControllerTest, FailedPhotoFolderIsRegisteredAllTheSame) {
    // A file where the documents folder should be: the folder cannot be made.
    testing::TempFolder::Write(folder_ / "Documents", "not a folder");
    // The call has to return normally even though the directory cannot be created; the path is
    // registered without regard to whether it exists.
    PreferenceController::setDefaultPreference();
    EXPECT_EQ(PreferenceController::defaultPhotoLocation(), folder_ / "Documents" + "/Kandrel/Snapwand/");
}

TEST_F(PreferenceControllerTest, PointsAsStoredData) {
    // The half in 612.5 shows that coordinates are kept as fractions and not rounded to whole
    // pixels.
    PreferenceController::setCalibratePoint(KDPoint{612.5, 590});
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{612.5, 590}));
    EXPECT_TRUE(KDSettingsController::sharedInstance().dataValueWithKey(kPreferenceKey_CalibratePoint).has_value());
    // Damaged or foreign data reads as (0, 0).
    const platform::PlistData whole = ArchivedPoint(KDPoint{1, 2});
    // Three kinds of damage: no bytes at all, a few bytes that are no property list, and a valid
    // archive that lost its last 10 bytes.
    const std::vector<platform::PlistData> bad = {
        {},
        {'<', 'p', 'l'},
        platform::PlistData(whole.begin(), whole.end() - 10),  // cut short
    };
    // The bytes go straight into the settings store, past setCalibratePoint, so that the getter
    // itself meets the damaged data. It must answer (0, 0) without failing, the same value as when
    // no point was stored.
    for (const auto& data : bad) {
        KDSettingsController::sharedInstance().setDataValue(data, kPreferenceKey_CalibratePoint);
        EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{0, 0}));
    }
    // A well-formed list that lacks "y" gives (0, 0) and not (3, 0): a point is read whole or not
    // at all.
    const std::string other = platform::WritePropertyListXml(platform::PlistDict{{"x", 3.0}, {"z", 4.0}});
    EXPECT_EQ(UnarchivedPoint(platform::PlistData(other.begin(), other.end())), (KDPoint{0, 0}));
    // Whole numbers are accepted as coordinates too, so an archive does not have to hold reals.
    const std::string ints = platform::WritePropertyListXml(platform::PlistDict{{"x", int64_t(3)}, {"y", int64_t(4)}});
    EXPECT_EQ(UnarchivedPoint(platform::PlistData(ints.begin(), ints.end())), (KDPoint{3, 4}));
}

TEST_F(PreferenceControllerTest, DictionaryControllerConfiguration) {
    using dictionary::KDDictionaryTranslationController;
    KDDictionaryTranslationController& controller = KDDictionaryTranslationController::sharedInstance();
    // The list mixes plain names with a portrait and a landscape form. Simplified Chinese appears
    // only in its landscape form, so the filter can be seen to drop an entry rather than shorten
    // its name.
    const std::vector<std::string> languages = {"MLS_English", "MLS_Japanese(Portrait)", "MLS_Japanese",
                                                "MLS_ChineseSimplified(Landscape)", "MLS_Korean"};
    PreferenceController::setCurrentSelectedLanguages(languages);
    // The setter hands the new list on at once, as stored.
    EXPECT_EQ(controller.arrayOfAvailableOCRLanguages(), languages);
    // Must come after the list is stored, since start-up reads the stored list; of the five
    // entries, the two with an orientation are left out and the order of the others is kept.
    PreferenceController::setDefaultPreference();
    // Start-up offers the stored list without the orientation forms.
    EXPECT_EQ(controller.arrayOfAvailableOCRLanguages(),
              (std::vector<std::string>{"MLS_English", "MLS_Japanese", "MLS_Korean"}));
    // Compares addresses: start-up must connect the one shared repository, not an equal second
    // one.
    EXPECT_EQ(controller.classOfDataSourceRepository(), &dictionary::LexiscopeRepository::sharedInstance());
}

TEST_F(PreferenceControllerTest, DefaultLanguagePreferencesOfAnEnglishSystem) {
    using dictionary::KDDictionaryTranslationController;
    KDDictionaryTranslationController& controller = KDDictionaryTranslationController::sharedInstance();
    PreferenceController::setDefaultPreference();
    const auto dictionaryPreference = controller.dictionaryLanguagePreference();
    ASSERT_NE(dictionaryPreference, nullptr);
    EXPECT_EQ(dictionaryPreference->engineType, dictionary::kEngineTypeDefaultOnline);
    // A missing list of names becomes an empty one, which would let the loop below pass without
    // checking anything. The search for "MLS_StarDict" at the end of the test rules that out.
    const auto names = controller.supportDictionaryEngineNames().value_or(std::vector<std::string>{});
    for (const std::string& name : names) {
        const auto type = KDDictionaryTranslationController::engineTypeFromEngineName(name);
        EXPECT_EQ(dictionaryPreference->fromLanguageOfEngineType(type), "MLS_English") << name;
        // Three outcomes by engine: Baidu gets simplified Chinese, the two user-dictionary engines
        // get no target, and the others get traditional Chinese. The source is English for all of
        // them.
        const std::optional<std::string> target =
            type == dictionary::kEngineTypeBaidu ? std::optional<std::string>("MLS_ChineseSimplified")
            : type == dictionary::kEngineTypeStarDict || type == dictionary::kEngineTypeLingoes
                ? std::nullopt
                : std::optional<std::string>("MLS_ChineseTraditional");
        EXPECT_EQ(dictionaryPreference->toLanguageOfEngineType(type), target) << name;
    }
    const auto translationPreference = controller.translationLanguagePreference();
    ASSERT_NE(translationPreference, nullptr);
    EXPECT_EQ(translationPreference->engineType, dictionary::kEngineTypeGoogle);
    for (const std::string& name : controller.supportTranslationEngineNames()) {
        const auto type = KDDictionaryTranslationController::engineTypeFromEngineName(name);
        EXPECT_EQ(translationPreference->fromLanguageOfEngineType(type), "MLS_English") << name;
        EXPECT_EQ(translationPreference->toLanguageOfEngineType(type), "MLS_ChineseTraditional") << name;
    }
    // The preferences are registered as defaults only: nothing is stored.
    EXPECT_FALSE(KDSettingsController::sharedInstance().allSettingsDict().has_value());
    // The user-dictionary engines are offered here whatever online engines are built.
    EXPECT_NE(std::find(names.begin(), names.end(), "MLS_StarDict"), names.end());
}

TEST_F(PreferenceControllerTest, RegionCNTranslatesWithBaidu) {
    // Replaces the US region of SetUp before the defaults are chosen. With US the same call picks
    // Google as the translation engine.
    SetRegion("CN");
    PreferenceController::setDefaultPreference();
    const auto translationPreference =
        dictionary::KDDictionaryTranslationController::sharedInstance().translationLanguagePreference();
    ASSERT_NE(translationPreference, nullptr);
    EXPECT_EQ(translationPreference->engineType, dictionary::kEngineTypeBaidu);
}

TEST(PreferenceControllerTable, TargetLanguageBySystemLanguage) {
    // The rows with 32, -1 and 99 show that an index without a language of its own falls back to
    // English instead of failing.
    const std::pair<int, const char*> cases[] = {
        {0, "MLS_ChineseTraditional"}, {1, "MLS_ChineseTraditional"}, {2, "MLS_Korean"},   {3, "MLS_Japanese"},
        {8, "MLS_ChineseSimplified"},  {13, "MLS_Norwegian"},         {18, "MLS_Ukrainian"}, {19, "MLS_Arabic"},
        {20, "MLS_English"},           {21, "MLS_Czech"},             {28, "MLS_English"},   {29, "MLS_Catalan"},
        {31, "MLS_Vietnamese"},        {32, "MLS_English"},           {-1, "MLS_English"},   {99, "MLS_English"},
    };
    for (const auto& [index, target] : cases)
        EXPECT_EQ(PreferenceController::stringOfDictionaryTranslationLanguageBySystemLanguage(index), target) << index;
}

TEST_F(PreferenceControllerTest, VersionUpgradeStoresTheBundleVersion) {
    testing::TempFolder bundleFolder;
    // The property list is written before the Bundle is made from the folder, so its version is
    // there whenever the bundle reads it.
    testing::TempFolder::Write(bundleFolder / "Info.plist",
                               platform::WritePropertyListXml(platform::PlistDict{{"CFBundleShortVersionString", "2.1"}}));
    const platform::Bundle bundle(bundleFolder.path(), {});
    // An older value is stored first, so that the final 2.1 proves a replacement and not just a
    // first write.
    PreferenceController::setProductVersion(std::string("1.0"));
    PreferenceController::setVersionUpgradePreference(bundle);
    EXPECT_EQ(PreferenceController::productVersion(), "2.1");
}

}  // namespace
}  // namespace lexiscope::ui
