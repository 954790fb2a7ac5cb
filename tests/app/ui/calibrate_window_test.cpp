// The calibration window on the fake toolkit over the fake pen and a
// recognition controller on a fake bridge: what each screen shows on the
// widgets, the buttons and the close control reaching the controller, and a
// settings run that ends its modal run with the key block as it was.
#include "app/ui/calibrate_window.h"

#include <gtest/gtest.h>

#include "app/ui/preference_controller.h"
#include "platform/gui/fake_gui.h"
#include "tests/app/capture/pen_rig.h"
#include "tests/app/ui/settings_fixture.h"

namespace lexiscope::ui {
namespace {

namespace gui = platform::gui;
using capture::testing::PenRig;
using foundation::KDPoint;

// The failure text the window shows (the application's English table).
constexpr const char* kCalibrationFailedText =
    "Calibration failed: the word \"provide\" was not found. Point the pen just below it and try again.";

// Drives a CalibrateWindow built from the fake toolkit, the rig's pen manager and camera
// controller, and a recognition controller. The tests click the fake buttons and hand recognition
// results straight to the window's controller, then read the outcome from the widgets, the stored
// preferences and the pen manager. The window is built from references to the other members, so
// window_ is declared last and is destroyed before them.
class CalibrateWindowTest : public testing::EmptySettingsTest {
protected:
    void SetUp() override {
        EmptySettingsTest::SetUp();
        // Starts from "not run yet", so the true value read at the end of the settings run comes
        // from that run.
        foundation::KDSettingsController::sharedInstance().setDefaultIntegerValue(0, kPreferenceKey_IsAreadyRun);
        rig_.Make();
        // Set before the window is built, because the settings run must leave the key block in the
        // state it found.
        rig_.manager->setBlockKeyPressed(true);
        window_ = std::make_unique<CalibrateWindow>(gui_, *rig_.manager, *rig_.controller, recognizer_);
    }

    // The downcasts in these helpers hold because the window got its widgets from gui_, which is a
    // FakeGui.
    gui::FakeButton& Left() { return static_cast<gui::FakeButton&>(*window_->outlets().previousStepButton); }
    gui::FakeButton& Right() { return static_cast<gui::FakeButton&>(*window_->outlets().nextStepButton); }
    gui::FakeWindow& Window() { return static_cast<gui::FakeWindow&>(window_->window()); }
    gui::Widget* Page() { return window_->outlets().calibarateWindowContentBox->VisiblePage(); }
    // A successful recognition of a 30 x 20 crop.
    void Succeed() {
        // Calls the result callback directly, so no snapshot or bridge is involved. The pixel
        // buffer holds four bytes per pixel, here 30 * 20 * 4 = 2400 bytes.
        window_->controller().didRecognizeControllerGetCalibratedCorrindate(
            recognizer_, KDPoint{300, 400},
            foundation::KDImage::imageWithPixels(30, 20, std::vector<uint8_t>(30 * 20 * 4, 200)));
    }

    PenRig rig_;
    RecognizerController recognizer_;
    gui::FakeGui gui_;
    std::unique_ptr<CalibrateWindow> window_;
};

TEST_F(CalibrateWindowTest, ScreensOnTheWidgets) {
    const CalibrateWindow::Outlets& o = window_->outlets();
    EXPECT_EQ(Window().Title(), "Calibrate Pen");
    EXPECT_EQ(Page(), o.calibrateGuideView);
    EXPECT_EQ(o.calibrateGuideTextView->Text(), "1. Place a page with the printed word \"provide\" in front of you.\n"
              "2. Point the pen tip just below the word and press the pen's snapshot button.");
    EXPECT_EQ(o.calibrateTipTextView->Text(), "Calibrate the pen once so that it reads the word you point at.");
    EXPECT_EQ(Left().Title(), "Cancel");
    EXPECT_EQ(Right().Title(), "Got It");
    EXPECT_TRUE(o.calibrateResultStatusImage->IsHidden());

    // The right button serves both steps. In the guide it only turns the page, and its title
    // changes with the page.
    ASSERT_TRUE(Right().Click());
    EXPECT_EQ(Page(), o.calibrateResultView);
    EXPECT_EQ(Left().Title(), "Back");
    EXPECT_EQ(Right().Title(), "Start Using");
    // No result has arrived yet, so the run cannot be finished from here.
    EXPECT_FALSE(Right().IsEnabled());
    EXPECT_EQ(o.calibrateResultTextField->Text(), "Point the pen at the word \"provide\" and press the snapshot button.");
    EXPECT_FALSE(o.calibrateResultImageView->HasPicture());

    Succeed();
    EXPECT_TRUE(Right().IsEnabled());
    EXPECT_EQ(o.calibrateResultTextField->Text(), "Calibration succeeded.");
    const auto& picture = static_cast<gui::FakeImageView&>(*o.calibrateResultImageView).picture();
    ASSERT_TRUE(picture.has_value());
    EXPECT_EQ(picture->width, 30);
    EXPECT_EQ(picture->height, 20);
    // A null image is the failure report. Sent after a success, it has to withdraw that success:
    // the button goes off again and the 30 x 20 picture is removed.
    window_->controller().didRecognizeControllerGetCalibratedCorrindate(recognizer_, KDPoint{0, 0}, nullptr);
    EXPECT_FALSE(Right().IsEnabled());
    EXPECT_EQ(o.calibrateResultTextField->Text(), kCalibrationFailedText);
    EXPECT_FALSE(o.calibrateResultImageView->HasPicture());
    EXPECT_TRUE(o.calibrateResultStatusImage->IsHidden());

    ASSERT_TRUE(Left().Click());
    EXPECT_EQ(Page(), o.calibrateGuideView);
}

TEST_F(CalibrateWindowTest, ASettingsRunEndsOnStartToUse) {
    int stops = 0;
    // The three callbacks are, in order, stop the modal run, show the main window and quit. A
    // settings run needs only the first, so the other two are left empty.
    CalibrateWindowRunner runner(CalibrateWindowRunner::Kind::kSettings, {[&] { ++stops; }, {}, {}});
    window_->controller().setDelegate(&runner);
    gui_.RunModal(window_->window());
    Window().Show();
    // The first click leaves the guide, the result enables the button, and the second click
    // finishes. Without Succeed() in between, the button would still be disabled.
    ASSERT_TRUE(Right().Click());
    Succeed();
    ASSERT_TRUE(Right().Click());
    EXPECT_EQ(stops, 1);
    EXPECT_FALSE(Window().IsVisible());
    // The same point that Succeed() reported, now read back from the preferences.
    EXPECT_EQ(PreferenceController::calibratePoint(), (KDPoint{300, 400}));
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
    EXPECT_TRUE(rig_.manager->isBlockKeyPressed());  // the block the settings window had
}

TEST_F(CalibrateWindowTest, TheCloseControlCancels) {
    std::vector<std::string> actions;
    CalibrateWindowRunner runner(CalibrateWindowRunner::Kind::kFirstLaunch,
                                 {[&] { actions.push_back("stopModal"); }, [&] { actions.push_back("mainWindow"); },
                                  [&] { actions.push_back("quit"); }});
    window_->controller().setDelegate(&runner);
    Window().Show();
    ASSERT_TRUE(Right().Click());  // in the second step too
    Window().RequestClose();
    EXPECT_FALSE(Window().IsVisible());
    // The modal run is stopped before the quit request, and the main window callback is not called
    // after a cancel.
    EXPECT_EQ(actions, (std::vector<std::string>{"stopModal", "quit"}));
    // After the close, the pen manager reports to the rig's recorder and not to the calibration
    // window.
    EXPECT_EQ(rig_.manager->delegate(), &rig_.recorder);
    // Released afterwards, the widgets no longer reach it.
    window_.reset();
    EXPECT_TRUE(gui_.windows.back()->content() != nullptr);
}

}  // namespace
}  // namespace lexiscope::ui
