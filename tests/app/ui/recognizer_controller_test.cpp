// The recognition controller against a fake bridge on an empty settings
// store: mode masks from the settings, the pen road's point, the calibration
// road's mapping and error count, the click road, delegates that implement
// only some callbacks, the roads nothing starts and the width tables.
#include "app/ui/recognizer_controller.h"

#include <gtest/gtest.h>

#include "app/ui/preference_controller.h"
#include "platform/main_loop.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

using ocr::ModeMask;
using ocr::WordModel;
using ocr::WordModelRef;

// The text is optional so that a test can tell a model without a word from no model at all, which
// is a null WordModelRef.
WordModelRef Word(std::optional<std::string> text, KDRect frame) {
    auto model = std::make_shared<WordModel>();
    model->word = std::move(text);
    model->frame = frame;
    return model;
}

// Makes an opaque white picture with four bytes per pixel; 1280 by 960 takes 4,915,200 bytes. The
// cast comes first so that the whole product is computed as size_t and not as int.
KDImageRef Still(int width = 1280, int height = 960) {
    return foundation::KDImage::imageWithPixels(width, height, std::vector<uint8_t>(size_t(width) * height * 4, 255));
}

// What the fake bridge was asked, and what it answers.
struct FakeBridge {
    // The answers can be changed between calls, because the lambdas from Make read these fields
    // each time they run.
    WordModelRef word;
    std::optional<std::string> phrase;
    // Counts calls to all the recognition functions together; modeMaskFromString is not counted.
    int calls = 0;
    ModeMask mask = 0;
    // Starts at a point no test expects, so a road that never hands a point on cannot pass by
    // chance.
    KDPoint point{-1, -1};

    // The lambdas capture this, so the FakeBridge must stay at its address for as long as a
    // controller holds the bridge made here.
    RecognitionBridge Make() {
        RecognitionBridge b;
        // The one function that is not faked: it passes on to the real language table, so the
        // masks the tests expect are made of real table values plus the settings.
        b.modeMaskFromString = [](const std::optional<std::string>& language) {
            return ocr::KDOCRController::modeMaskFromString(language);
        };
        b.snapwandAtPoint = [this](const KDImageRef&, ModeMask m, KDPoint p) {
            ++calls;
            mask = m;
            point = p;
            return word;
        };
        // Has no point to record and leaves the one from an earlier call in place.
        b.snapwand = [this](const KDImageRef&, ModeMask m) {
            ++calls;
            mask = m;
            return word;
        };
        // Takes the point before the mask, the reverse of snapwandAtPoint; both still record into
        // the same two fields.
        b.snapshotAtPoint = [this](const KDImageRef&, KDPoint p, ModeMask m) {
            ++calls;
            mask = m;
            point = p;
            return phrase;
        };
        b.snapshotLines = [this](const KDImageRef&, ModeMask m) {
            // The result is two null line references. Only their number matters, as the recorder
            // counts them and never looks inside.
            ++calls;
            mask = m;
            return std::optional<std::vector<ocr::LineModelRef>>(std::vector<ocr::LineModelRef>(2));
        };
        b.scanPen = [this](const KDImageRef&, ModeMask m, int orientation) {
            ++calls;
            mask = m;
            // A pen scan has no point, so the orientation is kept in x, where a test can read it
            // back.
            point = KDPoint{double(orientation), 0};
            return std::optional<std::vector<ocr::KDPhraseInfo>>(std::vector<ocr::KDPhraseInfo>(3));
        };
        return b;
    }
};

struct Recorder : RecognizeControllerDelegate {
    std::vector<std::string> words;
    // Shared by the pen, click and calibration callbacks, in order of arrival. An index here
    // matches one in words, phrases or points only while a test uses a single road.
    std::vector<KDImageRef> images;
    std::vector<std::string> phrases;
    std::vector<KDPoint> points;
    std::vector<size_t> lines, scans;
    void didRecognizeControllerSnapwandRecognizeSinglePhraseResult(RecognizerController&, const std::string& word,
                                                                   const KDImageRef& crop) override {
        words.push_back(word);
        images.push_back(crop);
    }
    void didRecognizeControllerSnapshotRecognizedSinglePhraseResult(RecognizerController&, const std::string& phrase,
                                                                    const KDImageRef& screenshot) override {
        phrases.push_back(phrase);
        images.push_back(screenshot);
    }
    void didRecognizeControllerGetCalibratedCorrindate(RecognizerController&, KDPoint point,
                                                       const KDImageRef& crop) override {
        points.push_back(point);
        images.push_back(crop);
    }
    void didRecognizeControllerRecognizedResultArray(RecognizerController&,
                                                     const std::optional<std::vector<ocr::KDPhraseInfo>>& p,
                                                     const KDImageRef&) override {
        // A missing result and an empty one are both recorded as 0, so a test cannot tell them
        // apart by this list.
        scans.push_back(p ? p->size() : 0);
    }
    void didRecognizeControllerSnapshotRecognizedResult(RecognizerController&,
                                                        const std::optional<std::vector<ocr::LineModelRef>>& l,
                                                        const KDImageRef&) override {
        lines.push_back(l ? l->size() : 0);
    }
};

// Implements the pen callback only.
struct PenOnly : RecognizeControllerDelegate {
    int pens = 0;
    // The other callbacks keep the bodies they have in the base class, so calls to them compile
    // and run but leave no trace here.
    void didRecognizeControllerSnapwandRecognizeSinglePhraseResult(RecognizerController&, const std::string&,
                                                                   const KDImageRef&) override {
        ++pens;
    }
};

class RecognizerControllerTest : public testing::EmptySettingsTest {
protected:
    // Defaults are registered first, because the masks depend on the hand and text direction. The
    // source language is given as a function, so a test can change language_ later without setting
    // the provider again.
    void SetUp() override {
        EmptySettingsTest::SetUp();
        PreferenceController::setDefaultPreference();
        controller_.setBridge(bridge_.Make());
        controller_.setSourceLanguageProvider([this] { return language_; });
        controller_.setDelegate(&recorder_);
    }

    // The controller is declared last and therefore destroyed first, while the bridge, the
    // recorder and the language it refers to still exist.
    FakeBridge bridge_;
    Recorder recorder_;
    std::optional<std::string> language_ = std::string("MLS_English");
    RecognizerController controller_;
};

TEST_F(RecognizerControllerTest, ModeMasksFromTheSettings) {
    struct Case {
        const char* language;
        std::optional<int64_t> hongKong, hand, direction;  // none: never stored
        uint32_t mask;
    };
    // The rows can be read bit by bit. Hong Kong never stored adds 0x30000 (0x1005 becomes
    // 0x31005), and 0x400000 turns up only with hand 0. Bits are combined, not summed: English
    // already has 0x1000, so horizontal text leaves it at 0x1005, where a sum would give 0x2005.
    const Case cases[] = {
        {"MLS_English", 0, 1, 0, 0x1005},                  // Hong Kong off, right hand, horizontal
        {"MLS_English", std::nullopt, 1, 0, 0x31005},      // Hong Kong never stored
        {"MLS_ChineseTraditional", 1, 0, 1, 0x432001},     // Hong Kong on, left hand, vertical
        {"MLS_English", 0, std::nullopt, std::nullopt, 0x1005},  // registered defaults: right, horizontal
        {"MLS_ChineseSimplified", 0, 1, 1, 0x2002},        // vertical adds 0x2000, not 0x1000
        {"MLS_ChineseSimplified", 0, 1, 0, 0x1002},        // horizontal adds 0x1000
        {"MLS_ChineseSimplified", 0, 2, 5, 0x2002},        // any non-zero direction; a hand of 2 is not left
        {"MLS_English", 0, 1, 1, 0x3005},                  // the table's 0x1000 stays beside the added 0x2000
        {"MLS_Japanese", 0, 1, 0, 0x11003},                // the language's own variant bits stay
        {"MLS_Klingon", 0, 1, 0, 0x1000},                  // not a language: 0, plus the settings
    };
    for (const Case& c : cases) {
        auto& store = foundation::KDSettingsController::sharedInstance();
        // The settings of the previous row are removed first; a row with "never stored" would
        // otherwise read what an earlier row left behind.
        for (const char* key : {kPreferenceKey_SetHK, kPreferenceKey_HandType, kPreferenceKey_TextDirection})
            store.removeValueWithKey(key);
        if (c.hongKong) PreferenceController::setUseHongKongCharacter(*c.hongKong);
        if (c.hand) PreferenceController::setHandType(*c.hand);
        if (c.direction) PreferenceController::setTextDirection(*c.direction);
        // Expected masks are printed in hexadecimal on failure, to match the table above.
        EXPECT_EQ(controller_.modeMaskFronOCRLanguageAndUserSetting(std::string(c.language)), c.mask)
            << c.language << " expected 0x" << std::hex << c.mask;
    }
}

TEST_F(RecognizerControllerTest, PenRoadPoint) {
    // Needed for the mask 0x1005 below; left unset, Hong Kong would add 0x30000.
    PreferenceController::setUseHongKongCharacter(0);
    bridge_.word = Word("translate", KDRect{542, 563, 196, 34});
    struct Case {
        std::optional<KDPoint> stored;
        KDPoint used;
    };
    // Only a point with both parts zero counts as not calibrated and is replaced by (640, 580).
    // With (0, 300) the zero x is used as it is.
    const Case cases[] = {
        {std::nullopt, {640, 580}},
        {KDPoint{0, 0}, {640, 580}},
        {KDPoint{0, 300}, {0, 300}},
        {KDPoint{612.5, 590}, {612.5, 590}},
    };
    for (const Case& c : cases) {
        // Clears the point of the previous row, so that the first kind of row really runs with
        // nothing stored.
        foundation::KDSettingsController::sharedInstance().removeValueWithKey(kPreferenceKey_CalibratePoint);
        if (c.stored) PreferenceController::setCalibratePoint(*c.stored);
        controller_.recognizeSinglePhraseFromSnapwandImage(Still());
        EXPECT_EQ(bridge_.point, c.used) << c.used.x << "," << c.used.y;
        EXPECT_EQ(bridge_.mask, 0x1005u);
    }
    ASSERT_EQ(recorder_.words.size(), 4u);
    EXPECT_EQ(recorder_.words[0], "translate");
    ASSERT_NE(recorder_.images[0], nullptr);
    // The delegate gets the word's box cut out of the still, 196 by 34, and not the whole 1280 by
    // 960 picture.
    EXPECT_EQ(recorder_.images[0]->pixelsWide(), 196);
    EXPECT_EQ(recorder_.images[0]->pixelsHigh(), 34);
}

TEST_F(RecognizerControllerTest, PenRoadWithoutAWordIsSilent) {
    // Three answers without usable text: no model, a model without a word, and a model with an
    // empty word.
    for (WordModelRef answer : {WordModelRef(), Word(std::nullopt, KDRect{}), Word("", KDRect{1, 1, 5, 5})}) {
        bridge_.word = answer;
        controller_.recognizeSinglePhraseFromSnapwandImage(Still());
    }
    // The bridge was asked each time, so the silence comes from its answers and not from a road
    // that stopped early.
    EXPECT_EQ(bridge_.calls, 3);
    EXPECT_TRUE(recorder_.words.empty());
}

TEST_F(RecognizerControllerTest, CalibrationRoad) {
    struct Case {
        WordModelRef model;
        KDPoint point;
        int64_t errors;  // the count afterwards
        bool crop;
    };
    // A match gives x + width / 2 and y + height + 60. For the first row that is 100 + 40 = 140
    // and 200 + 20 + 60 = 280; for the third, 10 + 20.5 = 30.5 and 30 + 15 + 60 = 105. Case is
    // ignored, but the whole word must match, so "Provider" gives (0, 0). The error count carries
    // over from row to row, so the order of the rows matters.
    const Case cases[] = {
        {Word("Provide", KDRect{100, 200, 80, 20}), {140, 280}, 0, true},
        {Word("PROVIDE", KDRect{100, 200, 80, 20}), {140, 280}, 0, true},
        {Word("provide", KDRect{10, 30, 41, 15}), {30.5, 105}, 0, true},
        {Word("Provider", KDRect{100, 200, 80, 20}), {0, 0}, 1, true},
        {Word("another", KDRect{100, 200, 80, 20}), {0, 0}, 2, true},
        {WordModelRef(), {0, 0}, 3, false},  // no model: zero frame, no crop
    };
    for (const Case& c : cases) {
        bridge_.word = c.model;
        controller_.getCalibrateCorrdinateFromSnapwandImage(Still());
        // Calibration uses a fixed mask, whatever the language and the settings say.
        EXPECT_EQ(bridge_.mask, kCalibrationModeMask);
        // Fatal on purpose, since back() on an empty list is undefined.
        ASSERT_FALSE(recorder_.points.empty());
        EXPECT_EQ(recorder_.points.back(), c.point);
        // A wrong word still hands over its crop; the picture is null only when there is no model
        // to take a box from.
        EXPECT_EQ(recorder_.images.back() != nullptr, c.crop);
        EXPECT_EQ(PreferenceController::calibrateErrorCount(), c.errors);
    }
    // The delegate hears of every attempt, misses included, unlike on the pen road, which stays
    // silent without a word.
    EXPECT_EQ(recorder_.points.size(), 6u);
    // The crop is the word's box.
    EXPECT_EQ(recorder_.images[0]->pixelsWide(), 80);
    EXPECT_EQ(recorder_.images[0]->pixelsHigh(), 20);
}

TEST_F(RecognizerControllerTest, ClickRoad) {
    PreferenceController::setUseHongKongCharacter(0);
    const KDImageRef screenshot = Still(200, 100);
    // An empty phrase and a missing one are both kept from the delegate; only the third call, with
    // text, gets through.
    bridge_.phrase = std::string("");
    controller_.recognizeSinglePhraseFromSnapshotImage(screenshot, KDPoint{50, 60});
    bridge_.phrase = std::nullopt;
    controller_.recognizeSinglePhraseFromSnapshotImage(screenshot, KDPoint{50, 60});
    EXPECT_TRUE(recorder_.phrases.empty());
    bridge_.phrase = std::string("hello");
    controller_.recognizeSinglePhraseFromSnapshotImage(screenshot, KDPoint{50, 60});
    EXPECT_EQ(recorder_.phrases, std::vector<std::string>{"hello"});
    // Compares the references, so the delegate must receive the very picture that was passed in,
    // not a copy or a crop.
    EXPECT_EQ(recorder_.images.back(), screenshot);  // the whole screenshot
    EXPECT_EQ(bridge_.point, (KDPoint{50, 60}));
    EXPECT_EQ(bridge_.mask, 0x1005u);
}

TEST_F(RecognizerControllerTest, DelegateWithOnlyThePenCallback) {
    PenOnly penOnly;
    // Replaces the recorder, which must then hear nothing. The controller is given a plain pointer
    // to a local object.
    controller_.setDelegate(&penOnly);
    bridge_.word = Word("Provide", KDRect{100, 200, 80, 20});
    bridge_.phrase = std::string("hello");
    // The bridge has good answers for calibration and click as well, so both roads run up to
    // callbacks PenOnly does not implement. Only the pen call that follows may raise the count.
    controller_.getCalibrateCorrdinateFromSnapwandImage(Still());
    controller_.recognizeSinglePhraseFromSnapshotImage(Still(), KDPoint{5, 5});
    controller_.recognizeSinglePhraseFromSnapwandImage(Still());
    EXPECT_EQ(penOnly.pens, 1);
    // Also ends the controller's hold on penOnly before that object goes out of scope.
    controller_.setDelegate(nullptr);
    controller_.recognizeSinglePhraseFromSnapwandImage(Still());  // no delegate: nothing, nothing fails
    EXPECT_EQ(penOnly.pens, 1);
    EXPECT_TRUE(recorder_.points.empty());
}

TEST_F(RecognizerControllerTest, RoadsNothingStarts) {
    PreferenceController::setUseHongKongCharacter(0);
    controller_.recognizeSnapshotImage(Still(64, 64));
    EXPECT_EQ(recorder_.lines, std::vector<size_t>{2});
    EXPECT_EQ(bridge_.mask, 0x1005u);
    platform::FakeClock clock;
    // Background work waits here until RunBackgroundTasks is called, which lets the test look at
    // the queue while the first operation is still waiting.
    platform::ManualDispatcher dispatcher(clock);
    platform::SetMainDispatcher(&dispatcher);
    controller_.addRecognizeOperationWithImage(Still(64, 64));
    controller_.addRecognizeOperationWithImage(Still(64, 64));  // one is waiting: dropped
    EXPECT_EQ(controller_.recognizeQueueOperationCount(), 1);
    // One task ran although two were added, which confirms that the second never entered the
    // queue.
    EXPECT_EQ(dispatcher.RunBackgroundTasks(), 1);
    // The dispatcher is a local object behind a global pointer, so it must be taken out before the
    // test ends. The checks in between are all non-fatal, so none of them can return before this
    // line.
    platform::SetMainDispatcher(nullptr);
    EXPECT_EQ(controller_.recognizeQueueOperationCount(), 0);
    EXPECT_EQ(recorder_.scans, std::vector<size_t>{3});
    // The fake stored the orientation in x, so this checks what the scan was asked for.
    EXPECT_EQ(bridge_.point.x, kPenScanOrientation);
}

TEST_F(RecognizerControllerTest, AsianLanguagesAndAppendedSpace) {
    // Names are compared whole: "MLS_Japanese" counts as Asian, its portrait form does not, and
    // neither does a missing language.
    const std::pair<std::optional<std::string>, bool> cases[] = {
        {"MLS_ChineseTraditional", true}, {"MLS_ChineseHongKong", true}, {"MLS_Korean", true},
        {"MLS_Japanese", true},           {"MLS_Japanese(Portrait)", false}, {"MLS_English", false},
        {std::nullopt, false},
    };
    for (const auto& [language, asian] : cases) {
        language_ = language;
        EXPECT_EQ(controller_.isCurrentOCRLanguageAsian(), asian) << language.value_or("(none)");
        // A missing InsertSpace setting reads -99, which counts as true.
        EXPECT_EQ(controller_.isCurrentOCRLanguageNeedToAppendSpace(), !asian);
    }
    language_ = "MLS_English";
    // With the setting off no space is appended, even for a language that would otherwise get one.
    PreferenceController::setInsertSpaceAfterRecognize(false);
    EXPECT_FALSE(controller_.isCurrentOCRLanguageNeedToAppendSpace());
}

TEST(RecognizerControllerDrawing, BoxStrokedInRed) {
    // A null picture comes back as null instead of being drawn on.
    EXPECT_EQ(RecognizerController::drawOnImage(nullptr, KDRect{1, 1, 2, 2}), nullptr);
    const KDImageRef image = RecognizerController::drawOnImage(Still(40, 30), KDRect{10, 8, 20, 12});
    ASSERT_NE(image, nullptr);
    ASSERT_EQ(image->pixelsWide(), 40);
    // Tests for pure opaque red. The white picture also has r = 255, so green and blue decide, and
    // a blended edge pixel would not count.
    auto red = [&](int x, int y) {
        const auto p = image->pixelAt(x, y);
        return p.r == 255 && p.g == 0 && p.b == 0 && p.a == 255;
    };
    // The line is 6 pixels wide, centred on each edge: x 7..12 on the left edge, 27..32 on the right.
    for (int x : {7, 12, 27, 32}) EXPECT_TRUE(red(x, 14)) << x;
    for (int x : {6, 13, 26, 33}) EXPECT_FALSE(red(x, 14)) << x;
    // The same on the horizontal edges: the box runs from y 8 to 20, so the lines cover 5..10 and
    // 17..22. Column 20 is midway between the sides, clear of the vertical lines.
    for (int y : {5, 10, 17, 22}) EXPECT_TRUE(red(20, y)) << y;
    for (int y : {4, 11, 16, 23}) EXPECT_FALSE(red(20, y)) << y;
    EXPECT_TRUE(red(7, 5));      // the corners are filled
    EXPECT_FALSE(red(20, 14));   // the inside keeps the picture
    EXPECT_FALSE(red(0, 0));
}

TEST(RecognizerControllerWidth, Tables) {
    const auto half = RecognizerController::halfCharArray();
    const auto full = RecognizerController::fullCharArray();
    // The tables are paired by index, so they must be equally long. These checks are fatal because
    // fixed positions are read below.
    ASSERT_EQ(half.size(), 30u);
    ASSERT_EQ(full.size(), 30u);
    EXPECT_EQ(half[2], "?");
    EXPECT_EQ(full[2], "\uFF0F");  // the pairs stand as listed
    EXPECT_EQ(half[10], "/");
    EXPECT_EQ(full[10], "\uFF1F");
    EXPECT_EQ(full[17], "@");
    // A full-width entry can be two characters long, so a converter cannot go through the text one
    // character at a time.
    EXPECT_EQ(full[21], "\u22EF\u22EF");
    EXPECT_EQ(full[28], "\u2014\u2014");
}

TEST(RecognizerControllerWidth, Conversions) {
    // Each row is checked in both directions, so a new row must convert back to exactly the text
    // it came from. Letters and digits have no entry here and stay as they are.
    const std::pair<std::string, std::string> cases[] = {
        // half, full
        {"a,b.", "a\uFF0Cb\u3002"},
        {"?/", "\uFF0F\uFF1F"},               // searched in the given text, not the converted copy
        {"^,", "\u22EF\u22EF\uFF0C"},         // a two-unit entry before a one-unit entry
        {"x_y&z", "x\u2014\u2014y\u2014z"},   // "——" is one "_", a lone "—" is "&"
        {"(1+2)=3", "\uFF081\uFF0B2\uFF09\uFF1D3"},
        {"", ""},
    };
    for (const auto& [half, full] : cases) {
        EXPECT_EQ(RecognizerController::fullCharStringWithHalfCharString(half), full) << half;
        EXPECT_EQ(RecognizerController::halfCharStringWithFullCharString(full), half) << half;
    }
    // A text that shrinks converts without failing.
    EXPECT_EQ(RecognizerController::halfCharStringWithFullCharString("\u22EF\u22EF\u22EF\u22EF\u2014\u2014\u2014"),
              "^^_&");
}

}  // namespace
}  // namespace lexiscope::ui
