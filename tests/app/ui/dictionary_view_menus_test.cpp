// The dictionary view's menus over a dictionary controller of its own with
// the application's engines and resource lists, on an empty settings store:
// the menus of the default online engine, the user-dictionary submenus,
// every menu action with what it saves, clears and looks up, titles that no
// longer match, the visible search buttons by region and setting, and the
// search addresses opened through the fake user interface.
#include "app/ui/dictionary_view_menus.h"

#include <gtest/gtest.h>

#include <fstream>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/foundation/kd_string.h"
#include "app/ui/dictionary_view_controller.h"
#include "app/ui/preference_controller.h"
#include "platform/system_facts.h"
#include "platform/gui/fake_gui.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

using dictionary::KDDictionaryTranslationController;
using dictionary::KDLanguagePreference;
using dictionary::KDSpecialDictionaryPreference;
using dictionary::StarDictDictionaryModel;
using Strings = std::vector<std::string>;

// Records what the menus ask of the view.
struct FakeView : DictionaryViewMenusHost {
    std::string text = "hello";
    int clears = 0;
    Strings lookups;
    Strings requests;
    int menusShown = 0;
    std::vector<WebSearchService> buttons;

    std::string searchFieldText() const override { return text; }
    void clearUI() override { ++clears; }
    void searchDictionaryAndRefreshWebViewWithSourceString(const std::string& t) override { lookups.push_back(t); }
    void showMenus(const DictionaryViewMenuState&) override { ++menusShown; }
    void showSearchButtons(const std::vector<WebSearchService>& visible) override { buttons = visible; }
    void requestShowStarDictSettingPanel() override { requests.push_back("stardict"); }
    void requestShowLingoesSettingPanel() override { requests.push_back("lingoes"); }
    void requestShowRecognitionLanguageSettingPanel() override { requests.push_back("language"); }
};

Strings Titles(const std::vector<MenuItem>& items) {
    Strings titles;
    for (const MenuItem& item : items) titles.push_back(item.separator ? "---" : item.title);
    return titles;
}

const MenuItem* FindItem(const std::vector<MenuItem>& items, const std::string& title) {
    for (const MenuItem& item : items)
        if (!item.separator && item.title == title) return &item;
    return nullptr;
}

class DictionaryViewMenusTest : public testing::EmptySettingsTest {
protected:
    void SetUp() override {
        EmptySettingsTest::SetUp();
        controller_.setClassOfDataSourceRepository(&repository_);
        controller_.setArrayOfAvailableOCRLanguages(Strings{"MLS_French", "MLS_English", "MLS_German"});
        SetPreference(dictionary::kEngineTypeDefaultOnline, "MLS_English", "MLS_French");
        previousGui_ = platform::gui::DefaultGui();
        platform::gui::SetDefaultGui(&gui_);
    }
    void TearDown() override {
        platform::gui::SetDefaultGui(previousGui_);
        EmptySettingsTest::TearDown();
    }

    void SetPreference(dictionary::DictionaryEngineType type, std::optional<std::string> from,
                       std::optional<std::string> to) {
        auto preference = std::make_shared<KDLanguagePreference>();
        preference->engineType = type;
        preference->setFromLanguage(from);
        preference->setToLanguage(to);
        controller_.setDictionaryLanguagePreference(preference);
    }
    // The dictionary preference as stored in the settings.
    std::shared_ptr<KDLanguagePreference> Stored() {
        KDDictionaryTranslationController reader;
        return reader.dictionaryLanguagePreference();
    }

    dictionary::LexiscopeRepository repository_{"", "lexiscope"};
    KDDictionaryTranslationController controller_;
    FakeView view_;
    DictionaryViewMenus menus_{view_, controller_};
    platform::gui::FakeGui gui_;
    platform::gui::Gui* previousGui_ = nullptr;
};

TEST_F(DictionaryViewMenusTest, DefaultOnlineEngineMenus) {
    menus_.refreshLanguageButtonState();
    const DictionaryViewMenuState& state = menus_.state();
    EXPECT_EQ(view_.menusShown, 1);

    // Engine menu: the current engine, a separator, the three submenus.
    EXPECT_EQ(Titles(state.engine.items),
              (Strings{"Online Dictionary", "---", "Online Dictionary", "StarDict", "Lingoes"}));
    EXPECT_EQ(state.engine.items[0].action, MenuAction::kNone);
    EXPECT_EQ(state.engine.title, "Online Dictionary");
    EXPECT_EQ(Titles(state.engine.items[2].submenu), (Strings{"Online Dictionary", "Baidu"}));
    for (const MenuItem& item : state.engine.items[2].submenu)
        EXPECT_EQ(item.action, MenuAction::kSwitchOnlineSourceType);
    // No imported dictionaries: only the separator and the import item.
    const std::vector<MenuItem>& starDict = state.engine.items[3].submenu;
    ASSERT_EQ(starDict.size(), 2u);
    EXPECT_TRUE(starDict[0].separator);
    EXPECT_EQ(starDict[1].title, "Import StarDict");
    EXPECT_EQ(starDict[1].image, "ic_import.png");
    EXPECT_EQ(starDict[1].action, MenuAction::kShowStarDictControlPanel);
    EXPECT_EQ(Titles(state.engine.items[4].submenu), (Strings{"---", "Import Lingoes"}));

    // Source menu: in the order of the recognition languages, then the add-new-language item.
    EXPECT_EQ(Titles(state.source.items), (Strings{"French", "English", "German", "---", "Add Language\u2026"}));
    EXPECT_EQ(state.source.items.back().action, MenuAction::kShowRecogntitionLanguageControlPanel);
    EXPECT_TRUE(state.source.enabled);
    EXPECT_EQ(state.source.title, "English");

    // Target menu: the common languages the engine offers, in their order, a separator, then the rest.
    const Strings targets = Titles(state.target.items);
    const auto separator = std::find(targets.begin(), targets.end(), "---");
    ASSERT_NE(separator, targets.end());
    const Strings common(targets.begin(), separator);
    // English is the source, so not a target.
    EXPECT_EQ(common, (Strings{"Japanese", "Korean", "Chinese (Traditional)", "Chinese (Simplified)", "French",
                               "German", "Italian", "Spanish", "Dutch", "Portuguese"}));
    EXPECT_GT(targets.end() - separator, 2);  // further languages follow
    for (auto it = separator + 1; it != targets.end(); ++it)
        EXPECT_EQ(std::count(common.begin(), common.end(), *it), 0) << *it;
    EXPECT_EQ(state.target.title, "French");
    EXPECT_TRUE(state.exchangeEnabled);
}

TEST_F(DictionaryViewMenusTest, OtherEnginesListTargetsAsTheyComeAndEmptyMenusDisable) {
    SetPreference(dictionary::kEngineTypeBaidu, "MLS_English", std::nullopt);
    menus_.refreshLanguageButtonState();
    const DictionaryViewMenuState& state = menus_.state();
    EXPECT_EQ(state.engine.title, "Baidu");
    EXPECT_EQ(Titles(state.target.items),
              Titles([&] {
                  std::vector<MenuItem> items;
                  for (const std::string& l : controller_.supportDictionaryToLanguagesWithEngineType(4, std::string("MLS_English")))
                      items.push_back(MenuItem{false, foundation::KDString::localized(l), MenuAction::kSwitchDestLang, "", {}});
                  return items;
              }()));  // the engine's order, no separator
    EXPECT_EQ(Titles(state.source.items), (Strings{"French", "English", "German"}));  // no add-new-language item
    // No target language: the popup is disabled and titled with one blank.
    EXPECT_FALSE(state.target.enabled);
    EXPECT_EQ(state.target.title, " ");
    EXPECT_FALSE(state.exchangeEnabled);

    // A StarDict dictionary offers the recognition languages as sources and no targets.
    SetPreference(dictionary::kEngineTypeStarDict, std::nullopt, std::nullopt);
    menus_.refreshLanguageButtonState();
    EXPECT_TRUE(menus_.state().target.items.empty());
    EXPECT_FALSE(menus_.state().target.enabled);
    EXPECT_FALSE(menus_.state().source.enabled);
    EXPECT_EQ(menus_.state().engine.title, "");  // no dictionary in use
}

TEST_F(DictionaryViewMenusTest, StarDictChoiceSwitchesToItsEngineAndLooksUpAtOnce) {
    auto starDict = std::make_shared<KDSpecialDictionaryPreference>();
    starDict->dictionaryModelArray.push_back(
        StarDictDictionaryModel::modelWithDisplayName("GCIDE", "0f8fad5b-d9cb-469f-a165-70867728950e"));
    starDict->dictionaryModelArray.push_back(StarDictDictionaryModel::modelWithDisplayName("No id", std::nullopt));
    controller_.setStarDictPreference(starDict);
    menus_.refreshLanguageButtonState();
    const std::vector<MenuItem>& submenu = menus_.state().engine.items[3].submenu;
    EXPECT_EQ(Titles(submenu), (Strings{"GCIDE", "No id", "---", "Import StarDict"}));

    // A dictionary without an id, and a title that names none, change nothing.
    menus_.perform(submenu[1]);
    menus_.switchStarDictDictionary("Gone");
    EXPECT_EQ(controller_.dictionaryLanguagePreference()->engineType, dictionary::kEngineTypeDefaultOnline);
    EXPECT_TRUE(view_.lookups.empty());

    menus_.perform(*FindItem(menus_.state().engine.items[3].submenu, "GCIDE"));
    EXPECT_EQ(controller_.dictionaryLanguagePreference()->engineType, dictionary::kEngineTypeStarDict);
    EXPECT_EQ(controller_.starDictPreference()->currentDictionaryID, "0f8fad5b-d9cb-469f-a165-70867728950e");
    EXPECT_EQ(view_.lookups, Strings{"hello"});
    EXPECT_EQ(menus_.state().engine.title, "GCIDE");
    // Both preferences were saved.
    KDDictionaryTranslationController reader;
    EXPECT_EQ(reader.dictionaryLanguagePreference()->engineType, dictionary::kEngineTypeStarDict);
    EXPECT_EQ(reader.starDictPreference()->currentDictionaryID, "0f8fad5b-d9cb-469f-a165-70867728950e");
    // The earlier preference object was not changed in place.
    EXPECT_EQ(starDict->currentDictionaryID, std::nullopt);
}

TEST_F(DictionaryViewMenusTest, ImportAndAddLanguageItemsAskForTheirSettingsTabs) {
    menus_.refreshLanguageButtonState();
    const DictionaryViewMenuState state = menus_.state();
    menus_.perform(state.engine.items[3].submenu.back());
    menus_.perform(state.engine.items[4].submenu.back());
    const int shown = view_.menusShown;
    menus_.perform(state.source.items.back());
    EXPECT_EQ(view_.requests, (Strings{"stardict", "lingoes", "language"}));
    EXPECT_EQ(view_.menusShown, shown + 1);  // the add-new-language item rebuilds the menus first
    menus_.perform(state.engine.items[0]);    // the title item has no action
    EXPECT_EQ(view_.requests.size(), 3u);
}

TEST_F(DictionaryViewMenusTest, SourceChangeResetsAnUnavailableTargetAndClearsThePage) {
    // The same source again does nothing.
    menus_.switchSourceLang("English");
    EXPECT_EQ(view_.clears, 0);
    EXPECT_EQ(view_.menusShown, 0);

    // French as the source does not offer French as the target: the first target it offers is taken.
    const Strings fromFrench = controller_.supportDictionaryToLanguagesWithEngineType(9, std::string("MLS_French"));
    ASSERT_FALSE(fromFrench.empty());
    ASSERT_EQ(std::count(fromFrench.begin(), fromFrench.end(), "MLS_French"), 0);
    menus_.switchSourceLang("French");
    EXPECT_EQ(Stored()->fromLanguage(), "MLS_French");
    EXPECT_EQ(Stored()->toLanguage(), fromFrench.front());
    EXPECT_EQ(view_.clears, 1);
    EXPECT_TRUE(view_.lookups.empty());
    EXPECT_EQ(menus_.state().target.title, foundation::KDString::localized(fromFrench.front()));

    // A title that names no language (a key is no title) stores the empty language and keeps the target.
    SetPreference(dictionary::kEngineTypeDefaultOnline, "MLS_English", "MLS_French");
    menus_.switchSourceLang("MLS_German");
    EXPECT_EQ(controller_.dictionaryLanguagePreference()->fromLanguage(), "");
    EXPECT_EQ(controller_.dictionaryLanguagePreference()->toLanguage(), "MLS_French");
    EXPECT_EQ(Stored()->fromLanguage(), "");
    EXPECT_EQ(view_.clears, 2);
}

TEST_F(DictionaryViewMenusTest, SourceChangeOnTheDefaultEngine) {
    menus_.switchSourceLang("German");
    EXPECT_EQ(Stored()->fromLanguage(), "MLS_German");
    EXPECT_EQ(Stored()->toLanguage(), "MLS_French");  // still available from German
    EXPECT_EQ(view_.clears, 1);
    EXPECT_EQ(view_.menusShown, 1);
    EXPECT_EQ(menus_.state().source.title, "German");
}

TEST_F(DictionaryViewMenusTest, TargetChangeSavesAndLooksUpAgain) {
    menus_.switchDestLang("French");  // unchanged
    EXPECT_TRUE(view_.lookups.empty());
    menus_.switchDestLang("Japanese");
    EXPECT_EQ(Stored()->toLanguage(), "MLS_Japanese");
    EXPECT_EQ(view_.lookups, Strings{"hello"});
    EXPECT_EQ(view_.clears, 0);
    EXPECT_EQ(menus_.state().target.title, "Japanese");
}

TEST_F(DictionaryViewMenusTest, ExchangeSwapsASwitchablePair) {
    menus_.exchangeLang();
    EXPECT_EQ(Stored()->fromLanguage(), "MLS_French");
    EXPECT_EQ(Stored()->toLanguage(), "MLS_English");
    EXPECT_EQ(view_.clears, 1);
    // Japanese is no recognition language here: the reversed pair is not offered.
    SetPreference(dictionary::kEngineTypeDefaultOnline, "MLS_English", "MLS_Japanese");
    menus_.exchangeLang();
    EXPECT_EQ(controller_.dictionaryLanguagePreference()->fromLanguage(), "MLS_English");
    EXPECT_EQ(view_.clears, 1);
}

TEST_F(DictionaryViewMenusTest, OnlineEngineChoiceFillsEmptyLanguages) {
    SetPreference(dictionary::kEngineTypeStarDict, std::nullopt, std::nullopt);
    menus_.switchOnlineSourceType("Online Dictionary");
    const auto stored = Stored();
    EXPECT_EQ(stored->engineType, dictionary::kEngineTypeDefaultOnline);
    EXPECT_EQ(stored->fromLanguage(), controller_.supportDictionaryFromLanguagesWithEngineType(9).front());
    EXPECT_EQ(stored->toLanguage(),
              controller_.supportDictionaryToLanguagesWithEngineType(9, stored->fromLanguage()).front());
    EXPECT_EQ(view_.lookups, Strings{"hello"});

    // An engine title that names none (here a key) keeps the engine, still saves, refreshes and looks up.
    menus_.switchOnlineSourceType("MLS_Baidu");
    EXPECT_EQ(Stored()->engineType, dictionary::kEngineTypeDefaultOnline);
    EXPECT_EQ(view_.lookups.size(), 2u);
}

TEST_F(DictionaryViewMenusTest, VisibleSearchButtonsByRegionAndSetting) {
    struct Case {
        const char* country;
        int64_t wikiSource;
        std::vector<WebSearchService> visible;
    };
    using S = WebSearchService;
    const Case cases[] = {
        {"CN", 0, {S::kGoogle, S::kSoku, S::kBaidu}},
        {"CN", 1, {S::kGoogle, S::kSoku, S::kNE}},
        {"SE", 1, {S::kGoogle, S::kYoutube, S::kNE}},
        {"US", 0, {S::kGoogle, S::kYoutube, S::kWiki}},
        {"US", 2, {S::kGoogle, S::kYoutube, S::kWiki}},
    };
    for (const Case& c : cases) {
        platform::SystemFacts facts;
        facts.languageCode = "en";
        facts.countryCode = c.country;
        auto previous = platform::SetSystemFactsSource(std::make_shared<platform::FakeSystemFacts>(facts));
        PreferenceController::setWikiSource(c.wikiSource);
        EXPECT_EQ(menus_.refreshSearchToolButtonState(), c.visible) << c.country << " " << c.wikiSource;
        EXPECT_EQ(view_.buttons, c.visible);
        platform::SetSystemFactsSource(previous);
    }
}

TEST_F(DictionaryViewMenusTest, SearchAddressesEscapeOnlyTheText) {
    using S = WebSearchService;
    struct Case {
        S service;
        const char* url;
    };
    view_.text = "ice cream&x=1#top";
    const Case cases[] = {
        {S::kGoogle, "https://www.google.com/search?q=ice%20cream%26x%3D1%23top"},
        {S::kWiki, "https://en.wikipedia.org/w/index.php?search=ice%20cream%26x%3D1%23top"},
        {S::kYoutube, "https://www.youtube.com/results?search_query=ice%20cream%26x%3D1%23top"},
        {S::kBaidu, "https://www.baidu.com/s?wd=ice%20cream%26x%3D1%23top"},
        {S::kSoku, "https://www.soku.com/search_video/q_ice%20cream%26x%3D1%23top"},
        // The escapes in NE's own path stay as they are.
        {S::kNE, "https://www.ne.se/s%C3%B6k/?t=uppslagsverk&q=ice%20cream%26x%3D1%23top"},
    };
    Strings expected;
    for (const Case& c : cases) {
        EXPECT_TRUE(menus_.openSearch(c.service));
        expected.push_back(c.url);
    }
    EXPECT_EQ(gui_.openedUrls, expected);

    // Non-ASCII text is escaped as UTF-8; the host is a setting.
    foundation::KDSettingsController::sharedInstance().setStringValue("127.0.0.1:8080",
                                                                      "DictionaryViewController_GoogleSearchHost");
    view_.text = "\xC3\xA9t\xC3\xA9";
    EXPECT_TRUE(menus_.openGoogleURL());
    EXPECT_EQ(gui_.openedUrls.back(), "https://127.0.0.1:8080/search?q=%C3%A9t%C3%A9");

    // Without a user interface nothing is opened.
    platform::gui::SetDefaultGui(nullptr);
    EXPECT_FALSE(menus_.openNEURL());
    EXPECT_EQ(gui_.openedUrls.size(), 7u);
}

// The pictures the menus and the no-result page name are bundled: PNG files in
// the resource folder (a missing one leaves the item without its picture).
TEST(DictionaryViewPictures, NamedPicturesAreBundledPngs) {
    for (const std::string& name : {std::string(kImportItemImage), std::string("problem.png")}) {
        std::ifstream in(std::string(LEXISCOPE_SOURCE_DIR) + "/resources/" + name, std::ios::binary);
        ASSERT_TRUE(in) << name;
        char magic[8] = {};
        in.read(magic, sizeof magic);
        EXPECT_EQ(std::string(magic, 8), std::string("\x89PNG\r\n\x1a\n", 8)) << name;
    }
    EXPECT_NE(std::string(kNoResultPageFormat).find("problem.png"), std::string::npos);
}

}  // namespace
}  // namespace lexiscope::ui
