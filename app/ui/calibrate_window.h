// The calibration window on the user-interface toolkit: a window whose
// content box shows either the guide (two guide lines and the tip) or the
// result (the cropped word, the result text, the status image), above the
// left and right buttons. Built in code; the controller decides what it shows.
//
//   CalibrateWindow   CalibrateWindowView over platform/gui widgets, with its controller
//
// Notes:
//  1. The buttons and the window's close control go to the controller; the
//     close control acts as Cancel in the first step, so a modal run never
//     ends without the window closing.
//  2. Main thread only. Widgets live as long as the toolkit that made them.
#pragma once

#include <memory>

#include "app/ui/calibrate_window_controller.h"
#include "platform/gui/gui.h"

namespace lexiscope::ui {

// The window's size and the result picture's box, in pixels.
inline constexpr int kCalibrateWindowWidth = 460;
inline constexpr int kCalibrateWindowHeight = 360;
inline constexpr int kCalibrateResultImageWidth = 320;
inline constexpr int kCalibrateResultImageHeight = 120;
inline constexpr int kCalibrateStatusImageSize = 24;

class CalibrateWindow : public CalibrateWindowView {
public:
    // The widgets (the interface file's outlets).
    struct Outlets {
        platform::gui::Window* window = nullptr;
        platform::gui::Stack* calibarateWindowContentBox = nullptr;
        platform::gui::Box* calibrateGuideView = nullptr;
        platform::gui::TextView* calibrateGuideTextView = nullptr;
        platform::gui::TextView* calibrateTipTextView = nullptr;
        platform::gui::Box* calibrateResultView = nullptr;
        platform::gui::ImageView* calibrateResultImageView = nullptr;
        platform::gui::Label* calibrateResultTextField = nullptr;
        platform::gui::ImageView* calibrateResultStatusImage = nullptr;
        platform::gui::Button* previousStepButton = nullptr;
        platform::gui::Button* nextStepButton = nullptr;
    };

    // Builds the window on `gui` and a controller over the shared pen,
    // camera and recognition controllers, then loads it (awakeFromNib).
    explicit CalibrateWindow(platform::gui::Gui& gui);
    // The same over given controllers (tests).
    CalibrateWindow(platform::gui::Gui& gui, capture::XuDeviceManager& device, capture::GlobalCameraController& camera,
                    RecognizerController& recognizer);
    ~CalibrateWindow() override;
    CalibrateWindow(const CalibrateWindow&) = delete;
    CalibrateWindow& operator=(const CalibrateWindow&) = delete;

    const Outlets& outlets() const { return outlets_; }
    platform::gui::Window& window() { return *outlets_.window; }
    CalibrateWindowController& controller() { return *controller_; }

    void show(const CalibrateWindowState& state) override;
    void close() override;

private:
    void build(platform::gui::Gui& gui);

    Outlets outlets_;
    std::unique_ptr<CalibrateWindowController> controller_;
};

}  // namespace lexiscope::ui
