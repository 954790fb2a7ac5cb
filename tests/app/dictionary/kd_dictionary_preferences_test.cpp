// The lookup controller's preferences in the settings and its language
// queries: round trips of the four archives, registered defaults against
// stored values, damaged data, the source and target lists bounded by the
// repository and the OCR languages, pair and swap tests, engine names.
#include <gtest/gtest.h>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/property_list.h"
#include "tests/app/dictionary/dictionary_fake_engines.h"

using namespace lexiscope::dictionary;
using lexiscope::foundation::KDSettingsController;
using lexiscope::platform::PlistArray;
using lexiscope::platform::PlistDict;
using lexiscope::platform::PlistValue;
using lexiscope::testing::FakeEngine;
using lexiscope::testing::FragmentBundle;
using lexiscope::testing::MemorySettings;
using lexiscope::testing::ScopedEngineClass;
using lexiscope::testing::TempFolder;

namespace {

using Controller = KDDictionaryTranslationController;
using Strings = std::vector<std::string>;

// Exercises what the lookup controller remembers and what it offers. In the preference tests one
// controller saves and a newly built one reads back, so that values can only travel through the
// settings. The language tests register fake engine classes, feed them a property list written to
// a temporary bundle, and query the controller through the application's repository; the OCR
// languages set on the controller then narrow the sources. The engine-name tests build their own
// fakes and check names, order and the mapping between types and names.
constexpr const char* kDictionaryKey = "KDDictionaryTranslationController_DictionaryLanguagePreference";

// The test framework builds a new fixture for each test, so each has its own MemorySettings, and
// the tests count on finding nothing stored at the start. The settings are reached through the
// shared controller, never through this member.
class PreferencesTest : public ::testing::Test {
protected:
    MemorySettings settings_;
};

// The four preferences carry different engine types, languages and names, so archives stored under
// each other's keys would show up as wrong values.
TEST_F(PreferencesTest, AllFourRoundTripThroughTheSettings) {
    Controller first;
    auto dictionary = std::make_shared<KDLanguagePreference>();
    dictionary->engineType = 10;
    dictionary->setFromLanguage("MLS_English", 10);
    // Languages are kept per engine type. The current type is 10 but this target belongs to type
    // 4, so after loading toLanguage() is empty while toLanguageOfEngineType(4) still gives
    // German.
    dictionary->setToLanguage("MLS_German", 4);
    first.setDictionaryLanguagePreference(dictionary);
    auto translation = std::make_shared<KDLanguagePreference>();
    translation->engineType = 2;
    translation->setFromLanguage("MLS_Japanese(Portrait)", 2);
    first.setTranslationLanguagePreference(translation);
    auto stardict = std::make_shared<KDSpecialDictionaryPreference>();
    stardict->dictionaryModelArray.push_back(StarDictDictionaryModel::modelWithDisplayName(
        "GCIDE", "0f8fad5b-d9cb-469f-a165-70867728950e", std::string("gcide")));
    stardict->dictionaryModelArray.push_back(
        StarDictDictionaryModel::modelWithDisplayName("Freedict", "7c9e6679-7425-40de-944b-e07fc1f90ae7"));
    // Picks the second model on purpose of the check below: the current name must be found by ID,
    // and taking the first element would give GCIDE.
    stardict->currentDictionaryID = "7c9e6679-7425-40de-944b-e07fc1f90ae7";
    first.setStarDictPreference(stardict);
    auto lingoes = std::make_shared<KDSpecialDictionaryPreference>();
    lingoes->dictionaryModelArray.push_back(
        BaseSpecialDictionaryModel::modelWithDisplayName("Vicon", "e02fd0e4-00fd-090a-ca30-0d00a0038ba0"));
    first.setLingoesPreference(lingoes);
    // Has to come before the second controller is made, because that one reads the settings in its
    // constructor.
    first.saveAllSharedPreferenceToSetting();

    // Checking the raw data first separates a failure to save from a failure to load.
    for (const char* key :
         {kDictionaryKey, "KDDictionaryTranslationController_TranslationLanguagePreference",
          "KDDictionaryTranslationController_StarDictPreference", "KDDictionaryTranslationController_LingoesPreference"})
        EXPECT_TRUE(KDSettingsController::sharedInstance().dataValueWithKey(key)) << key;

    Controller second;  // loads them when it is made
    EXPECT_EQ(second.dictionaryLanguagePreference()->engineType, 10);
    EXPECT_EQ(second.dictionaryLanguagePreference()->fromLanguage(), "MLS_English");
    EXPECT_EQ(second.dictionaryLanguagePreference()->toLanguageOfEngineType(4), "MLS_German");
    EXPECT_EQ(second.dictionaryLanguagePreference()->toLanguage(), std::nullopt);
    EXPECT_EQ(second.translationLanguagePreference()->engineType, 2);
    EXPECT_EQ(second.translationLanguagePreference()->fromLanguage(), "MLS_Japanese(Portrait)");
    const auto loaded = second.starDictPreference();
    ASSERT_EQ(loaded->dictionaryModelArray.size(), 2u);
    EXPECT_EQ(loaded->currentDictionaryName(), "Freedict");
    // The array holds base-class pointers, so the cast shows that the archive preserved the
    // derived type. Loading a plain base model would lose dictFileName.
    auto gcide = std::dynamic_pointer_cast<StarDictDictionaryModel>(loaded->dictionaryModelArray[0]);
    ASSERT_TRUE(gcide);
    EXPECT_EQ(gcide->dictFileName, "gcide");
    ASSERT_EQ(second.lingoesPreference()->dictionaryModelArray.size(), 1u);
    EXPECT_EQ(second.lingoesPreference()->dictionaryModelArray[0]->displayName, "Vicon");
    // No current dictionary was chosen for Lingoes, and that absence survives the round trip
    // instead of turning into an empty string.
    EXPECT_EQ(second.lingoesPreference()->currentDictionaryID, std::nullopt);
}

// The getters return an object even when nothing was stored, so callers find engine type 0 and an
// empty dictionary list instead of a null pointer.
TEST_F(PreferencesTest, NothingStoredGivesFreshPreferences) {
    Controller controller;
    ASSERT_TRUE(controller.dictionaryLanguagePreference());
    EXPECT_EQ(controller.dictionaryLanguagePreference()->engineType, 0);
    ASSERT_TRUE(controller.starDictPreference());
    EXPECT_TRUE(controller.starDictPreference()->dictionaryModelArray.empty());
    ASSERT_TRUE(controller.translationLanguagePreference());
    ASSERT_TRUE(controller.lingoesPreference());
}

TEST_F(PreferencesTest, RegisteredDefaultYieldsToAStoredValue) {
    Controller controller;
    auto preference = std::make_shared<KDLanguagePreference>();
    preference->engineType = 9;
    controller.setDictionaryLanguagePreference(preference);
    // Registers the preference as a default, which is used only while no value is stored under the
    // same key.
    controller.saveDictionaryLanguagePreferenceAsDefault();
    // A temporary controller is used because the first one still holds the preference in memory
    // and would answer 9 without consulting the settings.
    EXPECT_EQ(Controller().dictionaryLanguagePreference()->engineType, 9);

    auto chosen = std::make_shared<KDLanguagePreference>();
    chosen->engineType = 4;
    controller.setDictionaryLanguagePreference(chosen);
    controller.saveDictionaryLanguagePreference();
    // Registering the default again does not hide the stored value.
    controller.setDictionaryLanguagePreference(preference);
    controller.saveDictionaryLanguagePreferenceAsDefault();
    // The default says 9 and the stored value says 4; the stored one wins although the default was
    // registered last.
    EXPECT_EQ(Controller().dictionaryLanguagePreference()->engineType, 4);
}

TEST_F(PreferencesTest, DataThatDoesNotDecodeKeepsTheCurrentPreference) {
    // Six bytes of plain text stand under the key where an archive is expected. They have to be in
    // place before the controller is built, so that its constructor meets them too.
    KDSettingsController::sharedInstance().setDataValue(std::vector<uint8_t>{'n', 'o', 't', ' ', 'a', 'n'},
                                                        kDictionaryKey);
    Controller controller;
    EXPECT_EQ(controller.dictionaryLanguagePreference()->engineType, 0);
    auto preference = std::make_shared<KDLanguagePreference>();
    preference->engineType = 11;
    controller.setDictionaryLanguagePreference(preference);
    // A failed decode changes nothing. The comparison below is between shared pointers, so it
    // demands the very same object and not merely an equal one.
    controller.loadDictionaryLanguagePreference();
    EXPECT_EQ(controller.dictionaryLanguagePreference(), preference);
    // A missing preference is not saved.
    controller.setStarDictPreference(nullptr);
    controller.saveStarDictPreference();
    // The key being absent also shows that building a controller does not write its fresh
    // preferences back to the settings.
    EXPECT_FALSE(KDSettingsController::sharedInstance().dataValueWithKey(
        "KDDictionaryTranslationController_StarDictPreference"));
}

// Engines with language lists: type 4 from a property list, type 10 a user
// dictionary, type 12 a speech engine; the application's repository.
class LanguageListTest : public ::testing::Test {
protected:
    LanguageListTest()
        : bundle_({}),
          lists_("Lists"),
          user_("User"),
          speech_("Speech"),
          repository_("", "lexiscope"),
          listsClass_(lists_.Class("BaiduDictionaryTranslationEngine")),
          userClass_(user_.Class("StarDictDictionaryTranslationEngine")),
          speechClass_(speech_.Class("AppleTextToSpeechEngine", false, false, true)) {
        // Wraps a target list in the dictionary that the property list expects below each source
        // language, under the key for dictionary or translation targets.
        auto to = [](Strings targets, const char* key) {
            PlistArray array(targets.begin(), targets.end());
            return PlistValue(PlistDict{{key, PlistValue(array)}});
        };
        // Each source language maps to its own targets. Japanese is listed as a source only in its
        // landscape form but as a target without a suffix, which the pair and swap tests build on.
        // The targets stand unsorted here, while the queries return them sorted.
        PlistDict plist{
            {"DictionaryFromLanguages",
             PlistDict{{"MLS_English", to({"MLS_Japanese", "MLS_German"}, "DictionaryToLanguages")},
                       {"MLS_Japanese(Landscape)", to({"MLS_English"}, "DictionaryToLanguages")},
                       {"MLS_Thai", to({"MLS_English"}, "DictionaryToLanguages")}}},
            {"TranslationFromLanguages",
             PlistDict{{"MLS_French", to({"MLS_Dutch", "MLS_Czech"}, "TranslationToLanguages")}}},
            {"TextToSpeechLanguages", PlistArray{"MLS_English", "MLS_Japanese"}},
        };
        // The file name without its extension is what the engines receive as plist below. The
        // dictionary and speech engines share this one file and read different keys from it.
        TempFolder::Write(bundle_.folder() / "Lists.plist", lexiscope::platform::WritePropertyListXml(plist));
        for (FakeEngine* e : {&lists_, &user_, &speech_}) e->setBundle(&bundle_.bundle());
        lists_.plist = "Lists";
        speech_.plist = "Lists";
        user_.special = true;
        controller_.setClassOfDataSourceRepository(&repository_);
    }

    MemorySettings settings_;
    FragmentBundle bundle_;
    FakeEngine lists_, user_, speech_;
    LexiscopeRepository repository_;
    // Declaration order matters here: members are built from top to bottom and destroyed in
    // reverse. The registrations need the fakes above to exist, and controller_ comes last so that
    // it goes before the repository it was given.
    ScopedEngineClass listsClass_, userClass_, speechClass_;
    Controller controller_;
};

// All four source queries come back empty. Type 4 does list sources in its file, but with no OCR
// languages set none passes the bound, and type 0 has no engine at all.
TEST_F(LanguageListTest, WithoutOCRLanguagesOnlyUserDictionariesOfferNone) {
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(4), Strings{});
    EXPECT_EQ(controller_.supportTranslationFromLanguagesWithEngineType(4), Strings{});
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(10), Strings{});
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(0), Strings{});
    // Target lists are not bounded by the OCR languages.
    EXPECT_EQ(controller_.supportDictionaryToLanguagesWithEngineType(4, "MLS_English"),
              (Strings{"MLS_German", "MLS_Japanese"}));
}

// The dictionary sources in the file are English, landscape Japanese and Thai, and all three are
// among the OCR languages. French and Korean drop out because the file has no dictionary entry for
// them. The answer is sorted although the OCR list starts with Thai.
TEST_F(LanguageListTest, SourcesAreBoundedByTheOCRLanguagesAndSorted) {
    const Strings ocr{"MLS_Thai", "MLS_French", "MLS_English", "MLS_Japanese(Landscape)", "MLS_Korean"};
    controller_.setArrayOfAvailableOCRLanguages(ocr);
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(4),
              (Strings{"MLS_English", "MLS_Japanese(Landscape)", "MLS_Thai"}));
    EXPECT_EQ(controller_.supportTranslationFromLanguagesWithEngineType(4), (Strings{"MLS_French"}));
    EXPECT_EQ(controller_.supportTranslationToLanguagesWithEngineType(4, "MLS_French"),
              (Strings{"MLS_Czech", "MLS_Dutch"}));
    // A language that is not a source has an empty target list, not an error.
    EXPECT_EQ(controller_.supportDictionaryToLanguagesWithEngineType(4, "MLS_Korean"), Strings{});
    // A user dictionary offers the OCR languages as they were set, and no targets.
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(10), ocr);
    EXPECT_EQ(controller_.supportDictionaryToLanguagesWithEngineType(10, "MLS_English"), Strings{});
    // A type without a class offers nothing.
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithEngineType(5), Strings{});
    // The current preference's lists.
    auto preference = std::make_shared<KDLanguagePreference>();
    preference->engineType = 4;
    preference->setFromLanguage("MLS_English");
    controller_.setDictionaryLanguagePreference(preference);
    // Engine type and source now come from the preference, so these two calls must agree with the
    // explicit queries for type 4 above.
    EXPECT_EQ(controller_.supportDictionaryToLanguagesWithCurrentPreference(), (Strings{"MLS_German", "MLS_Japanese"}));
    EXPECT_EQ(controller_.supportDictionaryFromLanguagesWithCurrentPreference().size(), 3u);
}

// A pair holds when the source, or its reduced form with the landscape suffix, is offered and
// lists the reduced target. Portrait Japanese is reduced to Japanese, found as the landscape
// source, and English is among its targets. Thai to German fails because Thai lists only English.
// A missing language or a type without a usable engine gives false.
TEST_F(LanguageListTest, PairSupportReducesOrientationsAndTriesLandscape) {
    controller_.setArrayOfAvailableOCRLanguages(Strings{"MLS_English", "MLS_Japanese(Landscape)", "MLS_Thai"});
    struct Case {
        DictionaryEngineType type;
        OptionalText from, to;
        bool supported;
    };
    const Case cases[] = {
        {4, "MLS_Japanese(Portrait)", "MLS_English", true},  // only the landscape source is offered
        {4, "MLS_Japanese", "MLS_English", true},
        {4, "MLS_English", "MLS_Japanese(Portrait)", true},  // the target is reduced too
        {4, "MLS_Thai", "MLS_German", false},
        {4, "MLS_Korean", "MLS_English", false},
        {4, std::nullopt, "MLS_English", false},
        {0, "MLS_English", "MLS_German", false},
        {5, "MLS_English", "MLS_German", false},  // the repository does not accept type 5
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller_.isDictionaryEngine(c.type, c.from, c.to), c.supported)
            << c.type << " " << c.from.value_or("-") << " -> " << c.to.value_or("-");
    // The translation lists are separate: French is the only translation source, so English to
    // German fails here although the dictionary lists have it.
    EXPECT_FALSE(controller_.isTranslationEngine(4, "MLS_English", "MLS_German"));
    // Without a repository no engine counts as valid, so even a pair that the lists contain is
    // refused.
    controller_.setClassOfDataSourceRepository(nullptr);
    EXPECT_FALSE(controller_.isDictionaryEngine(4, "MLS_English", "MLS_German"));
    EXPECT_FALSE(controller_.isDictionaryTranslationEngineValid(4));
}

// What counts is whether the target could serve as source for the present source. German and
// English can be swapped because English lists German, although German is no source itself; Thai
// and English cannot, because English does not list Thai. The landscape form is tried only for a
// target without a suffix, so portrait Japanese fails here while the pair test accepts it as a
// source. Type 10 fails because a user dictionary offers no targets.
TEST_F(LanguageListTest, SwapTestAsksForTheReversedPair) {
    controller_.setArrayOfAvailableOCRLanguages(Strings{"MLS_English", "MLS_Japanese(Landscape)", "MLS_Thai"});
    struct Case {
        OptionalText from, to;
        DictionaryEngineType type;
        bool switchable;
    };
    const Case cases[] = {
        {"MLS_Japanese(Landscape)", "MLS_English", 4, true},  // English offers Japanese
        {"MLS_English", "MLS_Japanese", 4, true},             // Japanese found as its landscape source
        {"MLS_English", "MLS_Japanese(Portrait)", 4, false},  // a suffixed target that is not a source
        {"MLS_German", "MLS_English", 4, true},
        {"MLS_Thai", "MLS_English", 4, false},
        {"MLS_English", "MLS_German", 4, false},              // German is no source
        {"MLS_Japanese(Landscape)", "MLS_English", 10, false},
        {std::nullopt, "MLS_English", 4, false},
    };
    for (const Case& c : cases)
        EXPECT_EQ(controller_.isSwitchableDictionaryLanguagePairWithFromLangauge(c.from, c.to, c.type), c.switchable)
            << c.from.value_or("-") << " <-> " << c.to.value_or("-") << " type " << c.type;
}

// No OCR languages are set in this test, so speech languages are not bounded by them. The list
// holds plain Japanese, and the portrait form passes because the orientation is removed before the
// comparison. Type 0 has no speech engine and gives false and an empty list.
TEST_F(LanguageListTest, SpeechLanguages) {
    EXPECT_EQ(controller_.supportTextToSpeechLanguagesWithEngineType(12), (Strings{"MLS_English", "MLS_Japanese"}));
    EXPECT_TRUE(controller_.isTextToSpeechEngine(12, "MLS_Japanese(Portrait)"));
    EXPECT_TRUE(controller_.isTextToSpeechEngine(12, "MLS_English"));
    EXPECT_FALSE(controller_.isTextToSpeechEngine(12, "MLS_Greek"));
    EXPECT_FALSE(controller_.isTextToSpeechEngine(0, "MLS_English"));
    EXPECT_EQ(controller_.supportTextToSpeechLanguagesWithEngineType(0), Strings{});
}

TEST(EngineNames, OfferedInOrderWhenTheRepositoryAcceptsThem) {
    MemorySettings settings;
    FakeEngine google("G"), baidu("B"), online("O"), stardict("S"), drEye("D");
    google.engineName_ = "MLS_Google";
    baidu.engineName_ = "MLS_Baidu";
    online.engineName_ = "MLS_OnlineDictionary";
    stardict.engineName_ = "MLS_StarDict";
    drEye.engineName_ = "MLS_DrEye";
    // Declared after the fakes, so that on leaving the test the registrations end while the
    // engines they refer to still exist.
    ScopedEngineClass g(google.Class("GoogleDictionaryTranslationEngine")),
        b(baidu.Class("BaiduDictionaryTranslationEngine")), o(online.Class("DefaultOnlineDictionaryTranslationEngine")),
        s(stardict.Class("StarDictDictionaryTranslationEngine")), d(drEye.Class("DrEyeDictionaryTranslationEngine"));
    Controller controller;
    // This order decides the order of the dictionary names below: of these types 9, 4 and 10 pass,
    // giving the online dictionary, Baidu and StarDict.
    EXPECT_EQ(Controller::availableEngineTypes(), (std::vector<DictionaryEngineType>{9, 5, 4, 6, 7, 8, 10, 11}));
    // Having no repository gives no list at all, which callers can tell apart from an empty one.
    EXPECT_EQ(controller.supportDictionaryEngineNames(), std::nullopt);  // no repository
    LexiscopeRepository repository("", "lexiscope");
    controller.setClassOfDataSourceRepository(&repository);
    // Type 5 has a class here but the application's repository does not accept it; 11 has no class.
    EXPECT_EQ(controller.supportDictionaryEngineNames(), (Strings{"MLS_OnlineDictionary", "MLS_Baidu", "MLS_StarDict"}));
    // Translation names do not follow the type list above: Google is type 2, which is absent
    // there, and still comes first.
    EXPECT_EQ(controller.supportTranslationEngineNames(), (Strings{"MLS_Google", "MLS_Baidu"}));
    // Names map back to types, with 0 for an unknown or missing name. In the other direction a
    // type without a class has no name.
    EXPECT_EQ(Controller::engineTypeFromEngineName("MLS_Baidu"), 4);
    EXPECT_EQ(Controller::engineTypeFromEngineName("MLS_StarDict"), 10);
    EXPECT_EQ(Controller::engineTypeFromEngineName("Klingon"), 0);
    EXPECT_EQ(Controller::engineTypeFromEngineName(std::nullopt), 0);
    EXPECT_EQ(Controller::engineNameFromEngineType(11), std::nullopt);
    EXPECT_EQ(Controller::engineNameFromEngineType(2), "MLS_Google");
    // Without languages the filtered form answers none.
    EXPECT_EQ(controller.supportedDictionaryEngineNamesWithFromLanguage("", "MLS_German"), std::nullopt);
}

TEST(EngineNames, IntersectionKeepsEachElementOnce) {
    Strings both = Controller::arrayIntersectWithArray({"a", "b", "a", "c"}, {"c", "a", "a", "d"});
    // Sorted before comparing because the order of the intersection is not part of what is
    // checked. The letter a occurs twice on both sides and must appear once, while b and d each
    // occur on one side only.
    std::sort(both.begin(), both.end());
    EXPECT_EQ(both, (Strings{"a", "c"}));
    EXPECT_EQ(Controller::arrayIntersectWithArray({}, {"a"}), Strings{});
}

}  // namespace
