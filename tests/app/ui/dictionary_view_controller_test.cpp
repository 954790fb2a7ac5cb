// The dictionary view headless: the fake toolkit, the fake pen and camera on a
// real main loop, a recognition controller over a fake bridge, and a lookup
// controller whose engines are fakes answering from small word tables.
#include "app/ui/dictionary_view_controller.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/ui/preference_controller.h"
#include "platform/camera/frame_convert.h"
#include "platform/files.h"
#include "platform/gui/fake_gui.h"
#include "tests/app/capture/pen_rig.h"
#include "tests/app/dictionary/dictionary_fake_engines.h"

namespace lexiscope::ui {
namespace {

namespace fs = std::filesystem;
namespace gui = platform::gui;
using capture::testing::kPen;
using capture::testing::kSnapshotKeySelector;
using capture::testing::PenRig;
using dictionary::KDDictionaryTranslationController;
using dictionary::KDLanguagePreference;
using lexiscope::testing::FakeEngine;
using lexiscope::testing::FragmentBundle;
using lexiscope::testing::MemorySettings;
using lexiscope::testing::ScopedEngineClass;

// 2026-12-14 21:15:07 UTC.
constexpr int64_t kStillTime = 1797282907LL * 1000000;

// The word the fake bridge answers, and its box in the still.
constexpr foundation::KDRect kWordFrame{20, 30, 40, 16};

// Runs a DictionaryViewController through its whole chain: a still is saved, its word recognised,
// put in the search field and looked up, and the page loaded into the web view. Results arrive
// through the rig's main loop, so tests start an action, run the loop until a counter such as
// loadCount moves, and then read the fake widgets. The bridge answers with word_, which a test may
// change between stills. The environment holds raw pointers to the other members, so view_ is
// declared last and is destroyed first.
class DictionaryViewTest : public ::testing::Test {
protected:
    // The initialisers follow the order of the members: an engine must exist before its scoped
    // class is made from it. The clock stands still at kStillTime, so all stills of a test fall
    // within the same second.
    DictionaryViewTest()
        : bundle_({"StarDict"}), stardict_("StarDict"), speech_("Speech"),
          stardictClass_(stardict_.Class("StarDictDictionaryTranslationEngine")),
          speechClass_(speech_.Class("AppleTextToSpeechEngine", false, false, true)),
          clock_(platform::Date{kStillTime}) {
        // File names carry local time. Fixing the zone makes 21:15:07 UTC appear as 211507 on
        // every machine.
        setenv("TZ", "UTC", 1);
        tzset();
        stardict_.special = true;
        stardict_.setBundle(&bundle_.bundle());
        // The only word in the table, so any other word looked up is a miss.
        stardict_.entries["hello"] = "hello: a greeting";
        lookup_.setPrototypeStringService(
            [](const dictionary::OptionalText&, const dictionary::OptionalText&, foundation::KDErrorRef*) {
                return dictionary::OptionalText();
            });
        // The engine notes each lookup with this pair, for example hello|MLS_English|MLS_French.
        auto preference = std::make_shared<KDLanguagePreference>();
        preference->engineType = dictionary::kEngineTypeStarDict;
        preference->setFromLanguage(std::string("MLS_English"));
        preference->setToLanguage(std::string("MLS_French"));
        lookup_.setDictionaryLanguagePreference(preference);

        recognizer_.setSourceLanguageProvider([] { return std::optional<std::string>("MLS_English"); });
        recognizer_.setBridge(Bridge());

        rig_.Make();
        photos_ = rig_.folder / "photos";
        DictionaryViewEnvironment environment;
        environment.gui = &gui_;
        environment.dispatcher = &rig_.loop;
        environment.clock = &clock_;
        environment.camera = rig_.controller.get();
        environment.device = rig_.manager.get();
        environment.recognizer = &recognizer_;
        environment.lookup = &lookup_;
        environment.bundle = &bundle_.bundle();
        // The folder is not created here; StillFiles() therefore has to cope with its absence.
        environment.photoFolder = [this] { return std::optional<std::string>(photos_); };
        // Only English has a voice, which lets the speech test switch the button off by changing
        // the source language.
        environment.supportsSpeech = [](const std::optional<std::string>& l) { return l == "MLS_English"; };
        view_ = std::make_unique<DictionaryViewController>(environment);
    }

    // The bridge: the still's word is `word_` in kWordFrame; counts its calls.
    RecognitionBridge Bridge() {
        RecognitionBridge b;
        b.modeMaskFromString = [](const std::optional<std::string>&) { return ocr::ModeMask(5); };
        // The model itself is never null. A test for "no word" sets word_ to nothing or to an
        // empty string, and the view then gets a model without a usable word.
        b.snapwandAtPoint = [this](const KDImageRef&, ocr::ModeMask, KDPoint) -> ocr::WordModelRef {
            // Atomic, so the count can be read from the test while a bridge call runs on another
            // thread.
            ++bridgeCalls_;
            auto model = std::make_shared<ocr::WordModel>();
            model->word = word_;
            // The view crops the still to this frame, which is why a recognised word shows a
            // picture of 40 x 16.
            model->frame = kWordFrame;
            return model;
        };
        return b;
    }

    // These downcasts rely on the view having created its widgets through gui_, the fake toolkit
    // in its environment.
    gui::FakeTextField& SearchField() { return static_cast<gui::FakeTextField&>(*view_->outlets().searchField); }
    gui::FakeWebView& WebView() { return static_cast<gui::FakeWebView&>(*view_->outlets().webView); }
    gui::FakeImageView& ImageView() { return static_cast<gui::FakeImageView&>(*view_->outlets().imageShowView); }
    gui::FakeButton& Button(gui::Button* b) { return static_cast<gui::FakeButton&>(*b); }

    std::vector<std::string> StillFiles() const {
        std::vector<std::string> names;
        // directory_iterator throws on a missing folder, and a test that saves no still may never
        // have one.
        if (!fs::exists(photos_)) return names;
        for (const auto& entry : fs::directory_iterator(photos_)) names.push_back(entry.path().filename().string());
        // Directory order is unspecified. Sorted, the plain name comes before the numbered ones,
        // because '.' is less than '_' in ASCII.
        std::sort(names.begin(), names.end());
        return names;
    }

    // Plugs the pen in and waits until its camera runs.
    void PlugPen() {
        // Comes before the plug, since this call makes the view the delegate of the camera, the
        // device and the recogniser.
        view_->viewWillAppear();
        rig_.usb.Plug(kPen);
        // A started camera is not enough: at least one frame must have been sent, so that a
        // snapshot has a picture to take.
        ASSERT_TRUE(rig_.RunUntil([&] { return rig_.controller->isCameraViewStarted() && rig_.camera.FramesSent() > 0; }));
    }
    // Presses and releases the snapshot key.
    void PressSnapshotKey() {
        // The loop has to run while the register reads 1, and again after it reads 0, so that the
        // press and the release are both noticed.
        rig_.xu->SetRegister(kSnapshotKeySelector, 1);
        rig_.loop.RunFor(60000);
        rig_.xu->SetRegister(kSnapshotKeySelector, 0);
        rig_.loop.RunFor(60000);
    }
    // A still of the given size (pixels mid grey).
    static capture::CameraStillPtr Still(int width, int height) {
        auto still = std::make_shared<platform::camera::CameraStill>();
        still->image.width = width;
        still->image.height = height;
        // Converting the width first makes the whole product a size_t. A 32 x 24 still gets 32 *
        // 24 * 4 = 3072 bytes.
        still->image.pixels.assign(size_t(width) * height * 4, 128);
        // There is nothing to encode in an empty image, so a zero-size still carries no JPEG at
        // all.
        if (width > 0 && height > 0) still->jpeg = platform::camera::BgraToJpeg(still->image, 90);
        return still;
    }

    MemorySettings settings_;
    FragmentBundle bundle_;
    FakeEngine stardict_, speech_;
    ScopedEngineClass stardictClass_, speechClass_;
    KDDictionaryTranslationController lookup_;
    RecognizerController recognizer_;
    platform::FakeClock clock_;
    PenRig rig_;
    gui::FakeGui gui_;
    std::string photos_;
    // Read by the bridge at each call, so a new value applies from the next recognition on.
    std::optional<std::string> word_ = std::string("hello");
    std::atomic<int> bridgeCalls_{0};
    std::unique_ptr<DictionaryViewController> view_;
};

// Has no fixture, so it sets the time zone itself. A count of 1 leaves the name plain; from 2 on
// the count is appended.
TEST(StillFileName, DateInTheNameAndACountWithinOneSecond) {
    setenv("TZ", "UTC", 1);
    tzset();
    EXPECT_EQ(StillFileNameForDate(platform::Date{kStillTime}, 1), "ForRecognizingTest_20261214_211507.jpg");
    EXPECT_EQ(StillFileNameForDate(platform::Date{kStillTime}, 2), "ForRecognizingTest_20261214_211507_2.jpg");
    // 999999 microseconds later is still 21:15:07, so the fraction must be cut off and not rounded
    // up to 08.
    EXPECT_EQ(StillFileNameForDate(platform::Date{kStillTime + 999999}, 3), "ForRecognizingTest_20261214_211507_3.jpg");
}

// The main road: snapshot key -> JPEG still in the photo folder -> "hello" in
// the search field, its crop in the image view -> its page in the web view.
TEST_F(DictionaryViewTest, SnapshotKeyGivesSavedStillWordAndPage) {
    PlugPen();
    PressSnapshotKey();
    // The page load is the last step of the chain, so the file, the word and the picture can be
    // read without further waiting.
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));

    const std::vector<std::string> expected = {"ForRecognizingTest_20261214_211507.jpg"};
    // Asserted and not just expected, because the next lines open the file by this name.
    ASSERT_EQ(StillFiles(), expected);
    std::string bytes;
    ASSERT_EQ(platform::ReadWholeFile(photos_ + "/" + expected[0], 1 << 24, &bytes), platform::ReadStatus::kOk);
    platform::camera::BgraImage decoded;  // a real JPEG of the camera's frame
    ASSERT_TRUE(platform::camera::JpegToBgra(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size(), &decoded));
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);

    EXPECT_EQ(bridgeCalls_.load(), 1);
    EXPECT_EQ(SearchField().Text(), "hello");
    ASSERT_TRUE(ImageView().picture());
    // The size of kWordFrame, not the 160 x 120 of the whole still: the view shows the crop.
    EXPECT_EQ(ImageView().picture()->width, 40);
    EXPECT_EQ(ImageView().picture()->height, 16);
    EXPECT_EQ(WebView().Html(), "<html><head>StarDict</head><body>hello: a greeting</body></html>");
    // The base is the bundle folder, so relative names in a page, such as problem.png, resolve to
    // files there.
    EXPECT_EQ(WebView().BaseUrl(), "file://" + bundle_.folder().path() + "/");
    EXPECT_EQ(view_->outlets().fromDictinaryLabel->Text(), "Results from StarDict");
    EXPECT_TRUE(view_->outlets().ttsButton->IsEnabled());
    EXPECT_EQ(stardict_.dictionaryCalls, std::vector<std::string>{"hello|MLS_English|MLS_French"});
}

TEST_F(DictionaryViewTest, StillsWithinOneSecondKeepSeparateFiles) {
    view_->viewWillAppear();
    // The clock does not move between the three calls, so all of them want the same name and the
    // second and third must take the suffixes _2 and _3.
    for (int i = 0; i < 3; ++i) view_->globalCameraControllerCaptureStillimage(*rig_.controller, Still(32, 24));
    const std::vector<std::string> expected = {"ForRecognizingTest_20261214_211507.jpg",
                                               "ForRecognizingTest_20261214_211507_2.jpg",
                                               "ForRecognizingTest_20261214_211507_3.jpg"};
    // Checked before the loop runs again: each file is already written when the capture call
    // returns.
    EXPECT_EQ(StillFiles(), expected);
    // The same word three times still gives three loads; a repeated word is not skipped.
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 3; }));
    EXPECT_EQ(bridgeCalls_.load(), 3);
}

TEST_F(DictionaryViewTest, ZeroSizeStillWritesNothingAndRecognisesNothing) {
    view_->viewWillAppear();
    // Two forms of an empty still: an object with zero width and height, and a null pointer. Both
    // must be dropped before saving and before recognition.
    view_->globalCameraControllerCaptureStillimage(*rig_.controller, Still(0, 0));
    view_->globalCameraControllerCaptureStillimage(*rig_.controller, nullptr);
    // Something that must not happen cannot be waited for, so the loop gets a fixed time in which
    // late work would show up.
    rig_.loop.RunFor(100000);
    EXPECT_EQ(StillFiles(), std::vector<std::string>{});
    EXPECT_EQ(bridgeCalls_.load(), 0);
    EXPECT_EQ(WebView().loadCount, 0);
}

// No word recognised: the search field, image and page stay as they were; the still is kept.
TEST_F(DictionaryViewTest, NoWordLeavesTheScreenAsItWas) {
    view_->viewWillAppear();
    // Puts a word and a page on the screen first, so that "unchanged" can be told apart from
    // "empty".
    SearchField().Type("hello", true);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));
    const std::string page = WebView().Html();
    // Taken as a baseline. The later check is that the image view's setter was not called again,
    // which also rules out setting the same picture twice.
    const int pictures = ImageView().setCount;

    // A missing word and an empty word must be treated alike.
    for (const std::optional<std::string>& none : {std::optional<std::string>(), std::optional<std::string>("")}) {
        word_ = none;
        const int before = bridgeCalls_.load();
        view_->globalCameraControllerCaptureStillimage(*rig_.controller, Still(32, 24));
        // First waits for the bridge to be asked, then runs on, so that the answer has time to
        // reach the view before the screen is compared.
        ASSERT_TRUE(rig_.RunUntil([&] { return bridgeCalls_.load() == before + 1; }));
        rig_.loop.RunFor(100000);
    }
    // One file for each of the two stills: saving does not depend on a word being found.
    EXPECT_EQ(StillFiles().size(), 2u);
    EXPECT_EQ(SearchField().Text(), "hello");
    EXPECT_EQ(WebView().loadCount, 1);
    EXPECT_EQ(WebView().Html(), page);
    EXPECT_EQ(ImageView().setCount, pictures);
    EXPECT_FALSE(ImageView().HasPicture());
}

// A typed word: looked up, the image view untouched; a miss shows the no-result page.
TEST_F(DictionaryViewTest, TypedWordsAndTheNoResultPage) {
    view_->viewWillAppear();
    // With true the typed text is looked up at once. Text typed with false only fills the field.
    SearchField().Type("hello", true);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));
    EXPECT_EQ(WebView().Html(), "<html><head>StarDict</head><body>hello: a greeting</body></html>");
    EXPECT_EQ(ImageView().setCount, 0);

    // Not in the engine's table. The engine is still asked, which is why its calls number two at
    // the end.
    SearchField().Type("xyzzy", true);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 2; }));
    // The test bundle has no string table: the page shows the key.
    EXPECT_EQ(WebView().Html(), "<img src='problem.png'/>MLS_DictionaryNoResult");

    // Empty text: nothing is looked up.
    SearchField().Type("", true);
    rig_.loop.RunFor(50000);
    EXPECT_EQ(WebView().loadCount, 2);
    // Still only hello and xyzzy: the empty text did not reach the engine.
    EXPECT_EQ(stardict_.dictionaryCalls.size(), 2u);
}

TEST_F(DictionaryViewTest, ClearUIEmptiesEverything) {
    view_->viewWillAppear();
    SearchField().Type("hello", true);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));
    // Takes effect at once, so the checks follow without running the loop. The speak button goes
    // off because it needs text in the field.
    view_->clearUI();
    EXPECT_EQ(SearchField().Text(), "");
    EXPECT_EQ(WebView().Html(), "");
    EXPECT_EQ(view_->outlets().fromDictinaryLabel->Text(), "");
    EXPECT_FALSE(view_->outlets().ttsButton->IsEnabled());
    EXPECT_FALSE(ImageView().HasPicture());
}

TEST_F(DictionaryViewTest, DictionaryLabelByEngineType) {
    struct Case {
        dictionary::DictionaryEngineType type;
        std::string label;
    };
    // Types 12 and 0 have no name to show and must give an empty label.
    const Case cases[] = {{2, "Results from Google"},   {3, "Results from Yahoo"},
                          {4, "Results from Baidu"},    {10, "Results from StarDict"},
                          {11, "Results from Lingoes"}, {12, ""},
                          {0, ""}};
    for (const Case& c : cases) {
        // Old text is put in before each case, so an empty result proves that the label was
        // cleared and not merely left alone.
        view_->outlets().fromDictinaryLabel->SetText("old");
        view_->refreshDictionaryLabelWithType(c.type);
        EXPECT_EQ(view_->outlets().fromDictinaryLabel->Text(), c.label) << c.type;
    }
}

// Speech: the speak button follows the text and the language; the hot key
// speaks; the engine's end report clears the speaking state.
TEST_F(DictionaryViewTest, SpeechButtonAndHotKey) {
    view_->viewWillAppear();
    EXPECT_FALSE(view_->outlets().ttsButton->IsEnabled());  // empty field
    SearchField().Type("hello", true);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));
    EXPECT_TRUE(view_->outlets().ttsButton->IsEnabled());

    // The fake speech engine reports "finished" (action 1) at once.
    ASSERT_TRUE(Button(view_->outlets().ttsButton).Click());
    EXPECT_EQ(speech_.spoken, std::vector<std::string>{"hello|MLS_English"});
    // Because the end report comes during the click, the speaking state is already over here and
    // the button can be used again.
    EXPECT_FALSE(view_->isTTSSpeaking());
    EXPECT_TRUE(view_->outlets().ttsButton->IsEnabled());

    // The hot key speaks the same field without the button; the count of spoken entries goes from
    // 1 to 2.
    view_->didXuDevicePressedHotkey(*rig_.manager);
    EXPECT_EQ(speech_.spoken.size(), 2u);

    // A source language without a voice: the button is disabled and the hot key says nothing.
    auto preference = std::make_shared<KDLanguagePreference>(*lookup_.dictionaryLanguagePreference());
    preference->setFromLanguage(std::string("MLS_Thai"));
    lookup_.setDictionaryLanguagePreference(preference);
    view_->refreshTTSButtonState();
    EXPECT_FALSE(view_->outlets().ttsButton->IsEnabled());
    // The hot key does not go through the button, so it has to check for a voice itself. The count
    // stays at 2.
    view_->didXuDevicePressedHotkey(*rig_.manager);
    EXPECT_EQ(speech_.spoken.size(), 2u);
}

// Traditional Chinese is spoken with the Hong Kong voice only when the Hong
// Kong setting is exactly 1 (missing reads -99).
TEST_F(DictionaryViewTest, HongKongVoiceOnlyWithTheSettingOne) {
    // The source language is set before the view is built; what varies between the cases is only
    // the Hong Kong setting.
    auto preference = std::make_shared<KDLanguagePreference>(*lookup_.dictionaryLanguagePreference());
    preference->setFromLanguage(std::string("MLS_ChineseTraditional"));
    lookup_.setDictionaryLanguagePreference(preference);
    // A second view is needed because the fixture's view accepts a voice for English only, and
    // would refuse Chinese before the choice of voice matters. Here every language has a voice.
    DictionaryViewEnvironment environment;
    environment.gui = &gui_;
    environment.dispatcher = &rig_.loop;
    environment.lookup = &lookup_;
    environment.recognizer = &recognizer_;
    environment.camera = rig_.controller.get();
    environment.device = rig_.manager.get();
    environment.bundle = &bundle_.bundle();
    environment.supportsSpeech = [](const std::optional<std::string>&) { return true; };
    DictionaryViewController view(environment);
    // The UTF-8 bytes of one Chinese character, so the field has something to speak.
    static_cast<gui::FakeTextField&>(*view.outlets().searchField).SetText("\xE4\xBD\xA0");
    struct Case {
        std::optional<int64_t> setting;
        std::string language;
    };
    // The order matters. The case without a setting must come first, because the later cases store
    // a value that stays until the next one overwrites it.
    const Case cases[] = {{std::nullopt, "MLS_ChineseTraditional"},
                          {0, "MLS_ChineseTraditional"},
                          {2, "MLS_ChineseTraditional"},
                          {1, "MLS_ChineseHongKong"}};
    for (const Case& c : cases) {
        if (c.setting) PreferenceController::setUseHongKongCharacter(*c.setting);
        // Emptied for each case, so the comparison sees exactly one entry, such as the character
        // followed by |MLS_ChineseHongKong for the setting 1.
        speech_.spoken.clear();
        view.startTTS();
        EXPECT_EQ(speech_.spoken, std::vector<std::string>{"\xE4\xBD\xA0|" + c.language})
            << (c.setting ? *c.setting : -99);
    }
}

// Click dictionary on: the float button, popups and search buttons are off;
// a second press switches it off again and asks the delegate to close it.
TEST_F(DictionaryViewTest, ClickDictionaryButtons) {
    // Notes both kinds of request in one list, so the test can check their order as well as their
    // number.
    struct Recorder : DictionaryViewControllerDelegate {
        std::vector<std::string> calls;
        void dictionaryViewControllerRequestSwitchToClickDictionaryMode(DictionaryViewController&, int mode) override {
            calls.push_back("switch " + std::to_string(mode));
        }
        void dictionaryViewControllerRequestCloseClickOrFloatDictionaryMode(DictionaryViewController&) override {
            calls.push_back("close");
        }
    } recorder;
    view_->setDelegate(&recorder);
    int languageRefreshes = 0;
    // Only the first of the two refreshers is counted; the second does nothing.
    view_->setMenuRefreshers([&] { ++languageRefreshes; }, [] {});
    const auto& o = view_->outlets();
    ASSERT_TRUE(Button(o.clickDictionaryButton).Click());
    EXPECT_TRUE(view_->isInClickDictionaryMode());
    EXPECT_FALSE(o.floatDictionaryButton->IsEnabled());
    EXPECT_TRUE(o.clickDictionaryButton->IsEnabled());
    for (gui::Widget* w : std::initializer_list<gui::Widget*>{o.sourceLangButton, o.destLangButton, o.googleButton,
                                                              o.youtubeButton, o.wikiButton, o.exchangeButton,
                                                              o.dictTypePopupButton})
        EXPECT_FALSE(w->IsEnabled());
    EXPECT_TRUE(o.baiduButton->IsEnabled());  // Baidu, Soku and NE are not touched
    // Click() returns false on a disabled button, and no request goes out: the expected list has
    // no entry for this click.
    EXPECT_FALSE(Button(o.floatDictionaryButton).Click());

    // The click button stayed enabled during the mode, as it is also the way out of it.
    ASSERT_TRUE(Button(o.clickDictionaryButton).Click());
    EXPECT_FALSE(view_->isInClickDictionaryMode());
    EXPECT_TRUE(o.floatDictionaryButton->IsEnabled());
    EXPECT_TRUE(o.sourceLangButton->IsEnabled());
    EXPECT_FALSE(o.destLangButton->IsEnabled());  // its menu has no items
    // Checked after switching on and off again: the pair of clicks refreshes the language menus
    // once.
    EXPECT_EQ(languageRefreshes, 1);

    ASSERT_TRUE(Button(o.floatDictionaryButton).Click());
    EXPECT_FALSE(o.clickDictionaryButton->IsEnabled());
    // The click button asks for mode 0 and the float button for mode 1, with the close request of
    // the second click between them.
    const std::vector<std::string> expected = {"switch 0", "close", "switch 1"};
    EXPECT_EQ(recorder.calls, expected);
    // The recorder is local to this test while view_ lives on until the fixture is destroyed, so
    // the view must let go of it here.
    view_->setDelegate(nullptr);
}

// A phrase picked on the screen: into the search field and looked up; the image view is not touched.
TEST_F(DictionaryViewTest, ScreenPhraseIsLookedUp) {
    view_->viewWillAppear();
    // A phrase from the screen comes without an image. The null must not be handed to the image
    // view, hence a setCount of 0.
    view_->didRecognizeControllerSnapshotRecognizedSinglePhraseResult(recognizer_, "hello", nullptr);
    ASSERT_TRUE(rig_.RunUntil([&] { return WebView().loadCount == 1; }));
    EXPECT_EQ(SearchField().Text(), "hello");
    EXPECT_EQ(ImageView().setCount, 0);
    EXPECT_EQ(view_->recognizedImage(), nullptr);
}

TEST_F(DictionaryViewTest, ViewWillAppearTakesTheDelegateRolesAndSetsTheFont) {
    view_->viewWillAppear();
    EXPECT_EQ(recognizer_.delegate(), view_.get());
    EXPECT_EQ(rig_.controller->delegate(), view_.get());
    EXPECT_EQ(rig_.manager->delegate(), view_.get());
    EXPECT_EQ(SearchField().fontFamily, "ArialUnicodeMS");
    EXPECT_EQ(SearchField().fontPoints, 12);
    const std::pair<gui::Widget*, const char*> tips[] = {
        {view_->outlets().googleButton, "Search Google"},
        {view_->outlets().neButton, "Search the NE encyclopedia"},
        {view_->outlets().clickDictionaryButton, "Look up words on the screen by clicking them"},
        {view_->outlets().exchangeButton, "Swap languages"},
        {view_->outlets().ttsButton, "Speak the word"},
        {view_->outlets().fontSizeSmallButton, "Smaller text"},
    };
    for (const auto& [widget, tip] : tips) EXPECT_EQ(widget->ToolTip(), tip);
    EXPECT_EQ(Button(view_->outlets().ttsButton).backgroundColor, "#4BA6D1");
    // The recogniser and the camera outlive the view, so its destructor must take it out of both,
    // or they would call a dead object.
    view_.reset();
    EXPECT_EQ(recognizer_.delegate(), nullptr);
    EXPECT_EQ(rig_.controller->delegate(), nullptr);
}

}  // namespace
}  // namespace lexiscope::ui
