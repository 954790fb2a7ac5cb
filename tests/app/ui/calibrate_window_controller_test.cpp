// The calibration window's controller on the fake pen, camera and register
// backend with a real main loop, a recognition controller over a fake bridge
// and an empty settings store: the two screens, the snapshot-key road to the
// stored point, success then failure, the buttons, the delegates and key
// block put back, and the first-launch and settings runners.
#include "app/ui/calibrate_window_controller.h"

#include <gtest/gtest.h>

#include "app/ui/preference_controller.h"
#include "tests/app/capture/pen_rig.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

using capture::testing::kPen;
using capture::testing::kHotKeySelector;
using capture::testing::kSnapshotKeySelector;
using capture::testing::PenRig;
using foundation::KDImageRef;
using foundation::KDPoint;
using foundation::KDRect;

// The failure text the window shows (the application's English table).
constexpr const char* kCalibrationFailedText =
    "Calibration failed: the word \"provide\" was not found. Point the pen just below it and try again.";

struct FakeWindow : CalibrateWindowView {
    std::vector<CalibrateWindowState> shown;
    int closes = 0;
    void show(const CalibrateWindowState& state) override { shown.push_back(state); }
    void close() override { ++closes; }
};

struct Reports : CalibrateWindowControllerDelegate {
    std::vector<std::string> events;
    void calibrateWindowControllerCalibrateSucceed(CalibrateWindowController&) override { events.push_back("succeed"); }
    void calibrateWindowControllerCalibratedFailed(CalibrateWindowController&) override { events.push_back("failed"); }
    void calibrateWindowControllerCalibratedCanceled(CalibrateWindowController&) override { events.push_back("canceled"); }
};

// A recognition delegate that was in place before the window.
struct EarlierRecognitionDelegate : RecognizeControllerDelegate {};

class CalibrateWindowControllerTest : public testing::EmptySettingsTest {
protected:
    void SetUp() override {
        EmptySettingsTest::SetUp();
        rig_.Make();
        RecognitionBridge bridge;
        bridge.snapwand = [this](const KDImageRef& still, ocr::ModeMask mask) -> ocr::WordModelRef {
            ++recognitions_;
            masks_.push_back(mask);
            stillWidths_.push_back(still ? still->pixelsWide() : -1);
            if (!word_) return nullptr;
            auto model = std::make_shared<ocr::WordModel>();
            model->word = word_;
            model->frame = frame_;
            return model;
        };
        recognizer_.setBridge(bridge);
        recognizer_.setDelegate(&earlierRecognition_);
        rig_.manager->setBlockKeyPressed(true);
        // Start-up registers the first-run flag and the error count as 0.
        foundation::KDSettingsController::sharedInstance().setDefaultIntegerValue(0, kPreferenceKey_IsAreadyRun);
        foundation::KDSettingsController::sharedInstance().setDefaultIntegerValue(0, kPreferenceKey_CalibrateErrorCount);
    }

    CalibrateWindowController& Open() {
        controller_ = std::make_unique<CalibrateWindowController>(window_, *rig_.manager, *rig_.controller, recognizer_);
        controller_->setDelegate(&reports_);
        controller_->awakeFromNib();
        return *controller_;
    }

    // One press of the snapshot key on the pen, and the recognition it leads to.
    void PressSnapshotKey() {
        const int before = recognitions_;
        rig_.xu->SetRegister(kSnapshotKeySelector, 1);
        ASSERT_TRUE(rig_.RunUntil([&] { return recognitions_ == before + 1; }));
        rig_.xu->SetRegister(kSnapshotKeySelector, 0);
        ASSERT_TRUE(rig_.RunUntil([&] { return !rig_.manager->previousSnapshotKeyState(); }));
    }

    void PlugInPen() {
        rig_.usb.Plug(kPen);
        ASSERT_TRUE(rig_.RunUntil([&] { return rig_.controller->isCameraViewStarted(); }));
    }

    PenRig rig_;
    RecognizerController recognizer_;
    EarlierRecognitionDelegate earlierRecognition_;
    FakeWindow window_;
    Reports reports_;
    std::unique_ptr<CalibrateWindowController> controller_;
    std::optional<std::string> word_;
    KDRect frame_{100, 50, 80, 30};
    int recognitions_ = 0;
    std::vector<ocr::ModeMask> masks_;
    std::vector<int> stillWidths_;
};

TEST_F(CalibrateWindowControllerTest, LoadingTakesTheDelegatesAndShowsTheGuide) {
    CalibrateWindowController& c = Open();
    EXPECT_EQ(rig_.manager->delegate(), &c);
    EXPECT_EQ(rig_.controller->delegate(), &c);
    EXPECT_EQ(recognizer_.delegate(), &c);
    EXPECT_FALSE(rig_.manager->isBlockKeyPressed());  // the keys work while the window is open
    ASSERT_EQ(window_.shown.size(), 1u);
    const CalibrateWindowState& s = window_.shown.back();
    EXPECT_EQ(s.title, "Calibrate Pen");
    EXPECT_EQ(s.guideText, "1. Place a page with the printed word \"provide\" in front of you.\n"
              "2. Point the pen tip just below the word and press the pen's snapshot button.");
    EXPECT_EQ(s.tipText, "Calibrate the pen once so that it reads the word you point at.");
    EXPECT_EQ(s.currentStep, CalibrateStep::kGuide);
    EXPECT_EQ(s.leftButtonTitle, "Cancel");
    EXPECT_EQ(s.rightButtonTitle, "Got It");
    EXPECT_TRUE(s.rightButtonEnabled);
    EXPECT_FALSE(s.showsResultView);
    EXPECT_TRUE(s.statusImageHidden);

    c.nextStepButtonClicked();
    const CalibrateWindowState& r = window_.shown.back();
    EXPECT_EQ(r.currentStep, CalibrateStep::kResult);
    EXPECT_EQ(r.leftButtonTitle, "Back");
    EXPECT_EQ(r.rightButtonTitle, "Start Using");
    EXPECT_FALSE(r.rightButtonEnabled);
    EXPECT_EQ(r.resultText, "Point the pen at the word \"provide\" and press the snapshot button.");
    EXPECT_TRUE(r.showsResultView);
    EXPECT_EQ(r.resultImage, nullptr);

    // Start to use does nothing before a success; the previous step goes back.
    c.nextStepButtonClicked();
    EXPECT_FALSE(c.isClosed());
    EXPECT_TRUE(reports_.events.empty());
    c.previousStepButtonClicked();
    EXPECT_EQ(window_.shown.back().currentStep, CalibrateStep::kGuide);
    EXPECT_EQ(window_.shown.back().rightButtonTitle, "Got It");
    EXPECT_FALSE(c.isClosed());
}

TEST_F(CalibrateWindowControllerTest, SuccessThenFailureKeepsThePointAndTheFirstRunFlag) {
    PlugInPen();
    CalibrateWindowController& c = Open();
    c.nextStepButtonClicked();
    EXPECT_FALSE(PreferenceController::isAlreadyRun());

    // A capitalised "Provide" counts; the point is below the word's centre.
    word_ = "Provide";
    PressSnapshotKey();
    EXPECT_EQ(masks_.back(), kCalibrationModeMask);
    EXPECT_EQ(stillWidths_.back(), 160);  // the camera's still reached the recogniser
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{140, 140}));
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
    EXPECT_EQ(window_.shown.back().resultText, "Calibration succeeded.");
    EXPECT_TRUE(window_.shown.back().rightButtonEnabled);
    ASSERT_NE(window_.shown.back().resultImage, nullptr);
    EXPECT_EQ(window_.shown.back().resultImage->pixelsWide(), 60);  // the crop, clipped to the 160-pixel still
    EXPECT_TRUE(window_.shown.back().statusImageHidden);

    // A failed still: Start to use disabled, the stored point and flag kept, one error more.
    word_ = "provider";
    frame_ = KDRect{10, 10, 40, 20};
    PressSnapshotKey();
    EXPECT_EQ(window_.shown.back().resultText, kCalibrationFailedText);
    EXPECT_FALSE(window_.shown.back().rightButtonEnabled);
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{140, 140}));
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
    EXPECT_EQ(PreferenceController::calibrateErrorCount(), 1);
    c.nextStepButtonClicked();
    EXPECT_FALSE(c.isClosed());

    // The hot key does nothing.
    const size_t screens = window_.shown.size();
    rig_.xu->SetRegister(kHotKeySelector, 1);
    ASSERT_TRUE(rig_.RunUntil([&] { return rig_.manager->previousHotKeyState(); }));
    rig_.xu->SetRegister(kHotKeySelector, 0);
    rig_.loop.RunFor(50000);
    EXPECT_EQ(window_.shown.size(), screens);
    EXPECT_EQ(rig_.recorder.Count("hot"), 0);

    // Another success overwrites the point; Start to use closes the window.
    word_ = "PROVIDE";
    PressSnapshotKey();
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{30, 90}));
    c.nextStepButtonClicked();
    EXPECT_TRUE(c.isClosed());
    EXPECT_EQ(window_.closes, 1);
    EXPECT_EQ(reports_.events, std::vector<std::string>{"succeed"});
    // The delegates and the key block of before are back.
    EXPECT_EQ(rig_.manager->delegate(), &rig_.recorder);
    EXPECT_EQ(rig_.controller->delegate(), &rig_.recorder);
    EXPECT_EQ(recognizer_.delegate(), &earlierRecognition_);
    EXPECT_TRUE(rig_.manager->isBlockKeyPressed());
}

TEST_F(CalibrateWindowControllerTest, AStillInTheGuideStepCalibratesToo) {
    PlugInPen();
    CalibrateWindowController& c = Open();
    word_ = "provide";
    PressSnapshotKey();
    EXPECT_EQ(c.currentStep(), CalibrateStep::kGuide);
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{140, 140}));
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
    // No word at all: the failure screen, nothing stored changes.
    word_.reset();
    PressSnapshotKey();
    EXPECT_EQ(window_.shown.back().resultText, kCalibrationFailedText);
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{140, 140}));
}

TEST_F(CalibrateWindowControllerTest, CancelAtTheFirstLaunchQuits) {
    std::vector<std::string> actions;
    CalibrateWindowRunner runner(CalibrateWindowRunner::Kind::kFirstLaunch,
                                 {[&] { actions.push_back("stopModal"); }, [&] { actions.push_back("mainWindow"); },
                                  [&] { actions.push_back("quit"); }});
    CalibrateWindowController& c = Open();
    c.setDelegate(&runner);
    c.nextStepButtonClicked();
    c.previousStepButtonClicked();  // back to the guide
    EXPECT_TRUE(actions.empty());
    c.previousStepButtonClicked();  // Cancel
    EXPECT_EQ(actions, (std::vector<std::string>{"stopModal", "quit"}));
    EXPECT_TRUE(c.isClosed());
    EXPECT_FALSE(PreferenceController::isAlreadyRun());
    EXPECT_EQ(rig_.manager->delegate(), &rig_.recorder);
    EXPECT_TRUE(rig_.manager->isBlockKeyPressed());
}

TEST_F(CalibrateWindowControllerTest, RunnersByKindAndWayOut) {
    struct Case {
        CalibrateWindowRunner::Kind kind;
        bool succeed;
        std::vector<std::string> actions;
    };
    using K = CalibrateWindowRunner::Kind;
    const Case cases[] = {
        {K::kFirstLaunch, true, {"stopModal", "mainWindow"}},
        {K::kFirstLaunch, false, {"stopModal", "quit"}},
        {K::kSettings, true, {"stopModal"}},
        {K::kSettings, false, {"stopModal"}},
    };
    for (const Case& c : cases) {
        std::vector<std::string> actions;
        CalibrateWindowRunner runner(c.kind, {[&] { actions.push_back("stopModal"); },
                                              [&] { actions.push_back("mainWindow"); },
                                              [&] { actions.push_back("quit"); }});
        CalibrateWindowController& controller = Open();
        controller.setDelegate(&runner);
        if (c.succeed) {
            controller.nextStepButtonClicked();
            controller.didRecognizeControllerGetCalibratedCorrindate(recognizer_, KDPoint{5, 6}, nullptr);
            controller.nextStepButtonClicked();
        } else {
            controller.windowCloseRequested();  // the window's own close control cancels
        }
        EXPECT_EQ(actions, c.actions) << int(c.kind) << " " << c.succeed;
        EXPECT_TRUE(controller.isClosed());
        // Cancel from the settings puts the key block back as it was.
        EXPECT_TRUE(rig_.manager->isBlockKeyPressed());
    }
}

TEST_F(CalibrateWindowControllerTest, NeverLeavesItselfAsADelegate) {
    // The first launch makes the window the pen-key delegate before it loads.
    auto controller = std::make_unique<CalibrateWindowController>(window_, *rig_.manager, *rig_.controller, recognizer_);
    rig_.manager->setDelegate(controller.get());
    controller->awakeFromNib();
    controller->nextStepButtonClicked();
    controller->didRecognizeControllerGetCalibratedCorrindate(recognizer_, KDPoint{5, 6}, nullptr);
    controller->nextStepButtonClicked();
    ASSERT_TRUE(controller->isClosed());
    EXPECT_EQ(rig_.manager->delegate(), controller.get());  // put back as recorded
    controller.reset();
    EXPECT_EQ(rig_.manager->delegate(), nullptr);
    EXPECT_EQ(rig_.controller->delegate(), &rig_.recorder);

    // A window released without going through its buttons puts the delegates back.
    controller = std::make_unique<CalibrateWindowController>(window_, *rig_.manager, *rig_.controller, recognizer_);
    controller->awakeFromNib();
    controller.reset();
    EXPECT_EQ(rig_.manager->delegate(), nullptr);
    EXPECT_EQ(recognizer_.delegate(), &earlierRecognition_);
    EXPECT_TRUE(rig_.manager->isBlockKeyPressed());
}

}  // namespace
}  // namespace lexiscope::ui
