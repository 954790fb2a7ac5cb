// The menus on the dictionary view's controls, on the fake toolkit: the
// popups' menus and titles when the view appears, choices made in the
// popups, the exchange and search buttons, the import item's request to the
// main window, and a StarDict choice looked up at once into the web view.
#include "app/ui/dictionary_view_menus_attachment.h"

#include <gtest/gtest.h>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/lexiscope_repository.h"
#include "app/ui/preference_controller.h"
#include "platform/gui/fake_gui.h"
#include "platform/system_facts.h"
#include "tests/app/capture/pen_rig.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

namespace gui = platform::gui;
using capture::testing::PenRig;
using dictionary::KDDictionaryTranslationController;
using dictionary::KDLanguagePreference;
using Strings = std::vector<std::string>;

// Stands in for the main window and notes its requests in order, so a test can see which settings
// panel a menu item asked for.
struct MainWindow : DictionaryViewControllerDelegate {
    Strings requests;
    void dictionaryViewControllerRequestShowStarDictSettingPanel(DictionaryViewController&) override {
        requests.push_back("stardict");
    }
    void dictionaryViewControllerRequestShowRecognitionLanguageSettingPanel(DictionaryViewController&) override {
        requests.push_back("language");
    }
};

// Checks the menus that a DictionaryViewMenusAttachment puts on a DictionaryViewController's
// popups and buttons. Making the view appear fills the controls; tests then choose items by title
// or click buttons, and read the result from the lookup controller's preference, the fake widgets,
// the opened URLs or the main window's requests. Some results arrive through the main loop and are
// waited for. SetUp replaces the process-wide system facts and default toolkit, so TearDown has to
// put both back.
class MenusAttachmentTest : public testing::EmptySettingsTest {
protected:
    void SetUp() override {
        EmptySettingsTest::SetUp();
        platform::SystemFacts facts;
        // The search buttons that are shown depend on the region, so it is fixed and not taken
        // from the machine.
        facts.languageCode = "en";
        facts.countryCode = "US";
        previousFacts_ = platform::SetSystemFactsSource(std::make_shared<platform::FakeSystemFacts>(facts));
        lookup_.setClassOfDataSourceRepository(&repository_);
        // The source popup offers just these two. A pair can be exchanged only if its target is
        // among them too: French can become the source, German cannot.
        lookup_.setArrayOfAvailableOCRLanguages(Strings{"MLS_English", "MLS_French"});
        auto preference = std::make_shared<KDLanguagePreference>();
        // Starts on the online dictionary, so the later change to StarDict is visible in both the
        // preference and the popup title.
        preference->engineType = dictionary::kEngineTypeDefaultOnline;
        preference->setFromLanguage(std::string("MLS_English"));
        preference->setToLanguage(std::string("MLS_French"));
        lookup_.setDictionaryLanguagePreference(preference);
        auto starDict = std::make_shared<dictionary::KDSpecialDictionaryPreference>();
        // One dictionary by name only, which is enough for a StarDict submenu item; looking a word
        // up in it finds nothing.
        starDict->dictionaryModelArray.push_back(
            dictionary::StarDictDictionaryModel::modelWithDisplayName("GCIDE", "0f8fad5b-d9cb-469f-a165-70867728950e"));
        lookup_.setStarDictPreference(starDict);
        recognizer_.setSourceLanguageProvider([] { return std::optional<std::string>("MLS_English"); });

        rig_.Make();
        DictionaryViewEnvironment environment;
        environment.gui = &gui_;
        environment.dispatcher = &rig_.loop;
        environment.camera = rig_.controller.get();
        environment.device = rig_.manager.get();
        environment.recognizer = &recognizer_;
        environment.lookup = &lookup_;
        environment.photoFolder = [this] { return std::optional<std::string>(rig_.folder / "photos"); };
        environment.supportsSpeech = [](const std::optional<std::string>&) { return false; };
        view_ = std::make_unique<DictionaryViewController>(environment);
        view_->setDelegate(&mainWindow_);
        // Built after the view, since it works on the view's controls, and before
        // viewWillAppear(), which is when the menus get filled.
        attachment_ = std::make_unique<DictionaryViewMenusAttachment>(*view_);
        previousGui_ = gui::DefaultGui();
        // Code that asks for the default toolkit now reaches gui_, where the tests read
        // openedUrls.
        gui::SetDefaultGui(&gui_);
    }
    void TearDown() override {
        gui::SetDefaultGui(previousGui_);
        // The attachment goes before the view it refers to.
        attachment_.reset();
        view_.reset();
        platform::SetSystemFactsSource(previousFacts_);
        EmptySettingsTest::TearDown();
    }

    // The downcasts are valid because the view's environment names gui_ as its toolkit.
    gui::FakePopupButton& Popup(gui::PopupButton* p) { return static_cast<gui::FakePopupButton&>(*p); }
    gui::FakeButton& Button(gui::Button* b) { return static_cast<gui::FakeButton&>(*b); }
    const DictionaryViewController::Outlets& O() { return view_->outlets(); }

    dictionary::LexiscopeRepository repository_{"", "lexiscope"};
    KDDictionaryTranslationController lookup_;
    RecognizerController recognizer_;
    PenRig rig_;
    gui::FakeGui gui_;
    gui::Gui* previousGui_ = nullptr;
    MainWindow mainWindow_;
    std::unique_ptr<DictionaryViewController> view_;
    std::unique_ptr<DictionaryViewMenusAttachment> attachment_;
    std::shared_ptr<const platform::SystemFactsSource> previousFacts_;
};

TEST_F(MenusAttachmentTest, TheViewAppearingFillsThePopupsAndTheSearchButtons) {
    view_->viewWillAppear();
    EXPECT_EQ(Popup(O().dictTypePopupButton).Titles(),
              (Strings{"Online Dictionary", "-", "Online Dictionary", "StarDict", "Lingoes"}));
    EXPECT_EQ(Popup(O().dictTypePopupButton).Title(), "Online Dictionary");
    EXPECT_EQ(Popup(O().dictTypePopupButton).SubmenuTitles("StarDict"),
              (Strings{"GCIDE", "-", "Import StarDict"}));
    // Separators count as entries. StarDict is therefore item 3 of the menu, and the import item
    // is number 2 of its submenu, after GCIDE and a separator.
    EXPECT_EQ(Popup(O().dictTypePopupButton).Menu()[3].submenu[2].imageName, "ic_import.png");
    // The recognition languages come first, then a separator and the item that asks for more.
    EXPECT_EQ(Popup(O().sourceLangButton).Titles(), (Strings{"English", "French", "-", "Add Language\u2026"}));
    EXPECT_EQ(Popup(O().sourceLangButton).Title(), "English");
    EXPECT_TRUE(O().sourceLangButton->IsEnabled());
    EXPECT_EQ(Popup(O().destLangButton).Title(), "French");
    EXPECT_EQ(Popup(O().destLangButton).Titles().front(), "Japanese");  // the common languages first
    EXPECT_TRUE(O().exchangeButton->IsEnabled());
    // Region US, encyclopedia setting not 1: Google, YouTube, Wikipedia.
    EXPECT_FALSE(O().googleButton->IsHidden());
    EXPECT_FALSE(O().youtubeButton->IsHidden());
    EXPECT_FALSE(O().wikiButton->IsHidden());
    EXPECT_TRUE(O().baiduButton->IsHidden());
    EXPECT_TRUE(O().sokuButton->IsHidden());
    EXPECT_TRUE(O().neButton->IsHidden());
}

TEST_F(MenusAttachmentTest, ChoicesAndButtonsReachTheMenus) {
    view_->viewWillAppear();
    // A target chosen in the popup is saved and shown.
    ASSERT_TRUE(Popup(O().destLangButton).Choose({"German"}));
    // The choice is waited for in the lookup controller's preference, so the title and the
    // exchange button are read only after it has been applied.
    ASSERT_TRUE(rig_.RunUntil([&] { return lookup_.dictionaryLanguagePreference()->toLanguage() == "MLS_German"; }));
    EXPECT_EQ(Popup(O().destLangButton).Title(), "German");
    // German is no recognition language here: the pair cannot be exchanged.
    EXPECT_FALSE(O().exchangeButton->IsEnabled());
    // Back to a target that is also a recognition language. The click below needs an enabled
    // button, so it shows too that the exchange is allowed again.
    ASSERT_TRUE(Popup(O().destLangButton).Choose({"French"}));
    // The exchange button swaps the pair.
    ASSERT_TRUE(Button(O().exchangeButton).Click());
    EXPECT_EQ(lookup_.dictionaryLanguagePreference()->fromLanguage(), "MLS_French");
    EXPECT_EQ(lookup_.dictionaryLanguagePreference()->toLanguage(), "MLS_English");
    EXPECT_EQ(Popup(O().sourceLangButton).Title(), "French");
    // The import item and the add-new-language item ask the main window.
    ASSERT_TRUE(Popup(O().dictTypePopupButton).Choose({"StarDict", "Import StarDict"}));
    ASSERT_TRUE(Popup(O().sourceLangButton).Choose({"Add Language\u2026"}));
    // Waits for both requests at once; the comparison then also checks that they came in the order
    // of the choices.
    ASSERT_TRUE(rig_.RunUntil([&] { return mainWindow_.requests.size() == 2; }));
    EXPECT_EQ(mainWindow_.requests, (Strings{"stardict", "language"}));
    // A web search of the search field's text.
    static_cast<gui::FakeTextField&>(*O().searchField).Type("ice cream", false);
    ASSERT_TRUE(Button(O().youtubeButton).Click());
    // The text is percent-encoded for the query, so the space in "ice cream" becomes %20.
    EXPECT_EQ(gui_.openedUrls, Strings{"https://www.youtube.com/results?search_query=ice%20cream"});
}

TEST_F(MenusAttachmentTest, AStarDictChoiceLooksTheWordUpAtOnce) {
    view_->viewWillAppear();
    // Only fills the field. The page that appears later can therefore come only from the
    // dictionary choice.
    static_cast<gui::FakeTextField&>(*O().searchField).Type("hello", false);
    ASSERT_TRUE(Popup(O().dictTypePopupButton).Choose({"StarDict", "GCIDE"}));
    auto& web = static_cast<gui::FakeWebView&>(*O().webView);
    // No page has been loaded before, so any text in the web view marks the end of the lookup.
    ASSERT_TRUE(rig_.RunUntil([&] { return !web.Html().empty(); }));
    EXPECT_EQ(lookup_.dictionaryLanguagePreference()->engineType, dictionary::kEngineTypeStarDict);
    // The title shows the chosen dictionary's own name, while the label under the result names the
    // kind of dictionary.
    EXPECT_EQ(Popup(O().dictTypePopupButton).Title(), "GCIDE");
    // The dictionary is not there: the no-result page, and the label names StarDict.
    EXPECT_NE(web.Html().find("problem.png"), std::string::npos);
    // Waited for separately, so the test does not depend on the label being set before the page.
    ASSERT_TRUE(rig_.RunUntil([&] { return !O().fromDictinaryLabel->Text().empty(); }));
    EXPECT_EQ(O().fromDictinaryLabel->Text(), "Results from StarDict");
}

TEST_F(MenusAttachmentTest, DetachingLeavesTheControlsAsTheyAre) {
    // Detached before the view appears, so nothing is left to fill the menus or to answer the
    // search buttons.
    attachment_.reset();
    view_->viewWillAppear();
    EXPECT_TRUE(Popup(O().dictTypePopupButton).Titles().empty());
    // The result of the click is not checked; what counts is that no URL is opened.
    Button(O().googleButton).Click();
    EXPECT_TRUE(gui_.openedUrls.empty());
}

}  // namespace
}  // namespace lexiscope::ui
