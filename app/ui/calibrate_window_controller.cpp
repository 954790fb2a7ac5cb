// The calibration window's controller: two screens, two buttons, and the
// road snapshot key -> still -> recognised word -> stored pen point.
#include "app/ui/calibrate_window_controller.h"

#include "app/foundation/kd_string.h"
#include "app/ui/preference_controller.h"

namespace lexiscope::ui {
namespace {

std::string Localized(const char* key) { return foundation::KDString::localized(key); }

}  // namespace

CalibrateWindowController::CalibrateWindowController(CalibrateWindowView& view)
    : CalibrateWindowController(view, capture::XuDeviceManager::sharedInstance(),
                                capture::GlobalCameraController::sharedInstance(),
                                RecognizerController::sharedInstance()) {}

// Only stores the references. No delegate changes hands and nothing is shown until awakeFromNib
// runs, so the view can still be unfinished when this returns.
CalibrateWindowController::CalibrateWindowController(CalibrateWindowView& view, capture::XuDeviceManager& device,
                                                     capture::GlobalCameraController& camera,
                                                     RecognizerController& recognizer)
    : view_(view), device_(device), camera_(camera), recognizer_(recognizer) {}

CalibrateWindowController::~CalibrateWindowController() {
    // Without awake_ the recorded pointers are still null and putting them back would wipe
    // delegates this window never replaced. With restored_ already set, a second restore could
    // overwrite a delegate installed since the window closed.
    if (awake_ && !restored_) restorePreviousDelegates();
    // The recorded delegate may have been this window itself (the first
    // launch makes it the pen-key delegate before it loads): never leave a
    // controller pointing at a window that is gone.
    if (device_.delegate() == this) device_.setDelegate(nullptr);
    if (camera_.delegate() == this) camera_.setDelegate(nullptr);
    if (recognizer_.delegate() == this) recognizer_.setDelegate(nullptr);
}

void CalibrateWindowController::awakeFromNib() {
    state_.title = Localized("MLS_Calibrate");
    state_.tipText = Localized("MLS_CalibrateTip");
    state_.guideText = Localized("MLS_CalibrateGuideFirst") + "\n" + Localized("MLS_CalibrateGuideSecond");
    // Recorded on the first load only. On a repeated call the current delegate would be this
    // window, and recording it would lose the real previous one.
    if (!awake_) {
        previousXuDeviceDelegate_ = device_.delegate();
        previousRecognizeDelegate_ = recognizer_.delegate();
        previousGlobalCameraDelegate_ = camera_.delegate();
        previousXuDeviceKeyBlockState_ = device_.isBlockKeyPressed();
        awake_ = true;
    }
    camera_.setDelegate(this);
    device_.setDelegate(this);
    recognizer_.setDelegate(this);
    // Must come after the recording above, or restorePreviousDelegates would put back false
    // instead of the block state that was found.
    device_.setBlockKeyPressed(false);
    refreshUIToCalibrateFirstStep();
}

void CalibrateWindowController::show() { view_.show(state_); }

// Also the way back from step 2. The old result text and picture stay in state_ but belong to the
// hidden result view, and the second step resets both before showing it again.
void CalibrateWindowController::refreshUIToCalibrateFirstStep() {
    state_.currentStep = CalibrateStep::kGuide;
    state_.leftButtonTitle = Localized("MLS_Cancel");
    state_.rightButtonTitle = Localized("MLS_IKnow");
    state_.rightButtonEnabled = true;
    state_.statusImageHidden = true;
    state_.showsResultView = false;
    show();
}

void CalibrateWindowController::refreshUIToCalibrateSecondStep() {
    state_.currentStep = CalibrateStep::kResult;
    state_.leftButtonTitle = Localized("MLS_PreviousStep");
    state_.rightButtonTitle = Localized("MLS_StartToUse");
    // Each entry to this step needs a new success, even when an earlier still has already stored a
    // point.
    state_.rightButtonEnabled = false;
    state_.resultText = Localized("MLS_PleaseClickProvide");
    state_.showsResultView = true;
    state_.resultImage = nullptr;
    state_.statusImageHidden = true;
    show();
}

// Changes only the button and the result fields; the step, the button titles and the content box
// choice stay as the two step screens set them.
void CalibrateWindowController::refreshUIWithCalibrateSucceedWithImage(const foundation::KDImageRef& image) {
    state_.rightButtonEnabled = true;
    state_.resultImage = image;
    state_.resultText = Localized("MLS_CalibrateSuccess");
    show();
}

void CalibrateWindowController::refreshUIWithCalibrateFailedWithImage(const foundation::KDImageRef& image) {
    state_.rightButtonEnabled = false;
    state_.resultImage = image;
    state_.resultText = Localized("MLS_CalibrateFailed");
    show();
}

// Null is a valid recorded value and is put back as such. Setting restored_ tells the destructor
// that nothing is left to undo.
void CalibrateWindowController::restorePreviousDelegates() {
    device_.setDelegate(previousXuDeviceDelegate_);
    camera_.setDelegate(previousGlobalCameraDelegate_);
    recognizer_.setDelegate(previousRecognizeDelegate_);
    device_.setBlockKeyPressed(previousXuDeviceKeyBlockState_);
    restored_ = true;
}

void CalibrateWindowController::closeWindow() {
    if (closed_) return;
    // Set before the view is told, so a close request coming back from the view during close()
    // stops at the closed_ checks.
    closed_ = true;
    view_.close();
}

void CalibrateWindowController::nextStepButtonClicked() {
    if (closed_) return;
    if (state_.currentStep == CalibrateStep::kGuide) {
        refreshUIToCalibrateSecondStep();
        return;
    }
    if (!state_.rightButtonEnabled) return;  // "Start to use" waits for a success
    PreferenceController::setIsAlreadyRun(true);
    // The roles go back before success is reported. Whoever receives the report may install its
    // own delegates, and a later restore would overwrite them.
    restorePreviousDelegates();
    if (delegate_) delegate_->calibrateWindowControllerCalibrateSucceed(*this);
    closeWindow();
}

void CalibrateWindowController::previousStepButtonClicked() {
    if (closed_) return;
    if (state_.currentStep == CalibrateStep::kResult) {
        refreshUIToCalibrateFirstStep();
        return;
    }
    windowCloseRequested();
}

// Unlike previousStepButtonClicked this does not look at the step, so closing the window on the
// result screen counts as Cancel too. A point stored by an earlier success stays stored.
void CalibrateWindowController::windowCloseRequested() {
    if (closed_) return;
    restorePreviousDelegates();
    if (delegate_) delegate_->calibrateWindowControllerCalibratedCanceled(*this);
    closeWindow();
}

void CalibrateWindowController::didXuDevicePressedSnapshotkey(capture::XuDeviceManager&) {
    if (closed_) return;
    // Starts the chain: the still arrives in globalCameraControllerCaptureStillimage, and the
    // recogniser answers in didRecognizeControllerGetCalibratedCorrindate.
    camera_.captureStillImage();
}

void CalibrateWindowController::didXuDevicePressedHotkey(capture::XuDeviceManager&) {}

void CalibrateWindowController::globalCameraControllerStartedCamera(capture::GlobalCameraController&) {}

void CalibrateWindowController::globalCameraControllerCaptureStillimage(capture::GlobalCameraController&,
                                                                        capture::CameraStillPtr still) {
    if (closed_) return;
    // A still that could not be encoded goes on as no image: recognition then fails.
    const foundation::KDImageRef image = still ? foundation::KDImage::imageWithData(still->jpeg) : nullptr;
    recognizer_.getCalibrateCorrdinateFromSnapwandImage(image);
}

void CalibrateWindowController::didRecognizeControllerGetCalibratedCorrindate(RecognizerController&,
                                                                              foundation::KDPoint point,
                                                                              const foundation::KDImageRef& crop) {
    if (closed_) return;
    // The point (0, 0) stands for "word not found", so it can never be stored as a pen point.
    // Returning here leaves any stored point and the first-run mark untouched.
    if (point == foundation::KDPoint{0, 0}) {
        refreshUIWithCalibrateFailedWithImage(crop);
        return;
    }
    PreferenceController::setCalibratePoint(point);
    refreshUIWithCalibrateSucceedWithImage(crop);
    PreferenceController::setIsAlreadyRun(true);
}

void CalibrateWindowRunner::calibrateWindowControllerCalibrateSucceed(CalibrateWindowController&) {
    // An action left empty is skipped. In the settings run this is the only step, since the main
    // window call also needs kFirstLaunch.
    if (actions_.stopModal) actions_.stopModal();
    if (kind_ == Kind::kFirstLaunch && actions_.showMainWindow) actions_.showMainWindow();
}

void CalibrateWindowRunner::calibrateWindowControllerCalibratedCanceled(CalibrateWindowController&) {
    if (actions_.stopModal) actions_.stopModal();
    if (kind_ == Kind::kFirstLaunch && actions_.quit) actions_.quit();
}

}  // namespace lexiscope::ui
