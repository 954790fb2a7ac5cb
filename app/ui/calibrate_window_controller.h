// CalibrateWindowController: finds the pen-tip point in camera-still pixels.
// The user points the pen at the word "provide" and presses the snapshot
// key; the still is recognised on the spot and a point below the word becomes
// the stored pen point. The window has two steps (a guide, then the result)
// and runs modally at the first launch and from the General settings.
//
//   CalibrateWindowState               what the window shows, as data
//   CalibrateWindowView                the window (GTK, or a fake in tests)
//   CalibrateWindowControllerDelegate  success, failure (never sent), cancel
//   CalibrateWindowController          awakeFromNib, the screens, the buttons, the pen, camera
//                                      and recognition callbacks
//   CalibrateWindowRunner              the two runners: first launch and settings
//
// Notes:
//  1. While the window is up it is the pen-key, camera and recognition
//     delegate and the key block is off; the delegates and the block found
//     when it loaded are put back when it closes, whichever way, once.
//  2. A successful still stores the point and marks the first run as done at
//     once; a later failure shows the failure screen and disables "Start to
//     use" but keeps both.
//  3. Main thread only: the still is recognised inside the camera callback.
#pragma once

#include <functional>
#include <string>

#include "app/capture/global_camera_controller.h"
#include "app/capture/xu_device_manager.h"
#include "app/foundation/kd_image.h"
#include "app/ui/recognizer_controller.h"

namespace lexiscope::ui {

// The interface file the window is named after.
inline constexpr const char* kCalibrateWindowInterfaceName = "CalibrateWindowController";

enum class CalibrateStep : unsigned { kGuide = 0, kResult = 1 };

struct CalibrateWindowState {
    CalibrateStep currentStep = CalibrateStep::kGuide;
    std::string title;       // window title
    std::string guideText;   // step 1: the two guide lines
    std::string tipText;     // step 1: the tip
    bool showsResultView = false;  // the content box: guide view (false) or result view (true)
    std::string leftButtonTitle;
    std::string rightButtonTitle;
    bool rightButtonEnabled = true;
    std::string resultText;    // step 2
    foundation::KDImageRef resultImage;  // step 2: the still cropped to the word (null: empty)
    bool statusImageHidden = true;       // never shown
};

// The window: shows a state, closes.
class CalibrateWindowView {
public:
    virtual ~CalibrateWindowView() = default;
    virtual void show(const CalibrateWindowState& state) = 0;
    virtual void close() = 0;
};

class CalibrateWindowController;

class CalibrateWindowControllerDelegate {
public:
    virtual ~CalibrateWindowControllerDelegate() = default;
    virtual void calibrateWindowControllerCalibrateSucceed(CalibrateWindowController& /*controller*/) {}
    // Part of the interface; never sent (failures are shown only in the window).
    virtual void calibrateWindowControllerCalibratedFailed(CalibrateWindowController& /*controller*/) {}
    virtual void calibrateWindowControllerCalibratedCanceled(CalibrateWindowController& /*controller*/) {}
};

class CalibrateWindowController : public capture::XuDeviceManagerDelegate,
                                  public capture::GlobalCameraControllerDelegate,
                                  public RecognizeControllerDelegate {
public:
    // Over the window and the pen, camera and recognition controllers (the
    // shared ones unless given); none is owned, all outlive this.
    explicit CalibrateWindowController(CalibrateWindowView& view);
    CalibrateWindowController(CalibrateWindowView& view, capture::XuDeviceManager& device,
                              capture::GlobalCameraController& camera, RecognizerController& recognizer);
    // Puts the recorded delegates back when the window did not close through
    // its buttons, and never leaves itself as a delegate of the three controllers.
    ~CalibrateWindowController() override;
    CalibrateWindowController(const CalibrateWindowController&) = delete;
    CalibrateWindowController& operator=(const CalibrateWindowController&) = delete;

    // Sets the texts, records the current delegates and key block, takes the
    // three delegate roles, turns the key block off and shows step 1.
    void awakeFromNib();

    // ---- screens ----
    void refreshUIToCalibrateFirstStep();
    void refreshUIToCalibrateSecondStep();
    void refreshUIWithCalibrateSucceedWithImage(const foundation::KDImageRef& image);
    void refreshUIWithCalibrateFailedWithImage(const foundation::KDImageRef& image);

    // ---- buttons ----
    // Step 1: to step 2. Step 2 (enabled only after a success): first run done,
    // delegates back, success reported, window closed.
    void nextStepButtonClicked();
    // Step 2: back to step 1. Step 1 (Cancel): delegates back, cancel reported, window closed.
    void previousStepButtonClicked();
    // The window's own close control: Cancel as in step 1.
    void windowCloseRequested();

    // ---- callbacks ----
    void didXuDevicePressedSnapshotkey(capture::XuDeviceManager& manager) override;
    void didXuDevicePressedHotkey(capture::XuDeviceManager& manager) override;
    void globalCameraControllerCaptureStillimage(capture::GlobalCameraController& controller,
                                                 capture::CameraStillPtr still) override;
    void globalCameraControllerStartedCamera(capture::GlobalCameraController& controller) override;
    void didRecognizeControllerGetCalibratedCorrindate(RecognizerController& controller, foundation::KDPoint point,
                                                       const foundation::KDImageRef& crop) override;

    const CalibrateWindowState& state() const { return state_; }
    CalibrateStep currentStep() const { return state_.currentStep; }
    bool isClosed() const { return closed_; }
    CalibrateWindowControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(CalibrateWindowControllerDelegate* delegate) { delegate_ = delegate; }

private:
    void show();
    void restorePreviousDelegates();
    void closeWindow();

    CalibrateWindowView& view_;
    capture::XuDeviceManager& device_;
    capture::GlobalCameraController& camera_;
    RecognizerController& recognizer_;
    CalibrateWindowControllerDelegate* delegate_ = nullptr;
    CalibrateWindowState state_;

    capture::XuDeviceManagerDelegate* previousXuDeviceDelegate_ = nullptr;
    capture::GlobalCameraControllerDelegate* previousGlobalCameraDelegate_ = nullptr;
    RecognizeControllerDelegate* previousRecognizeDelegate_ = nullptr;
    bool previousXuDeviceKeyBlockState_ = false;
    bool awake_ = false;     // the delegates were recorded and taken
    bool restored_ = false;  // and put back
    bool closed_ = false;
};

// The two ways the window is run. At the first launch a success shows the
// main window and Cancel quits the application; from the settings both stop
// the modal run. Each way out stops the modal run first.
class CalibrateWindowRunner : public CalibrateWindowControllerDelegate {
public:
    enum class Kind { kFirstLaunch, kSettings };
    struct Actions {
        std::function<void()> stopModal;       // ends the window's modal run
        std::function<void()> showMainWindow;  // first launch, after a success
        std::function<void()> quit;            // first launch, after Cancel
    };
    CalibrateWindowRunner(Kind kind, Actions actions) : kind_(kind), actions_(std::move(actions)) {}

    void calibrateWindowControllerCalibrateSucceed(CalibrateWindowController& controller) override;
    void calibrateWindowControllerCalibratedCanceled(CalibrateWindowController& controller) override;

private:
    Kind kind_;
    Actions actions_;
};

}  // namespace lexiscope::ui
