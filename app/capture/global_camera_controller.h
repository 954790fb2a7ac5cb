// The pen camera. KDCameraView runs one capture on the camera whose name
// contains a configured text and hands frames and JPEG stills to its delegate
// on the main thread. GlobalCameraController owns the application's one camera
// view: it starts it one second after the pen is plugged in and after the
// system wakes, stops it when the pen is removed and when the system sleeps,
// tells its delegate when the first frame of a start has arrived, and takes
// stills on request. Its start and stop also start and stop the pen's key poll
// and LED through the device manager.
//
//   KDCameraViewDelegate             frames and stills of a camera view
//   KDCameraView                     startCameraPreview, stopCameraPreview, captureStillImage, ...
//   GlobalCameraControllerDelegate   camera started, still taken
//   GlobalCameraController           the controller; ::Class holds its class operations
//
// Notes:
//  1. Frames arrive on the camera's frame thread and are handed to the main
//     thread synchronously: the frame thread waits until the main thread has
//     handled one before taking the next. A stop on the main thread releases
//     a waiting frame thread first, so a stop never waits on itself.
//  2. A still request while the camera is not running gives no callback; a
//     still that cannot be encoded is delivered as null.
//  3. The camera is chosen by name only (Linux has no front or back camera
//     positions); with an empty name the first camera is taken.
#pragma once

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

#include "app/capture/capture_environment.h"
#include "platform/camera/camera_source.h"

namespace lexiscope::capture {

class KDCameraView;
class GlobalCameraController;
class XuDeviceManager;

// The colour set after each camera start.
inline constexpr unsigned kCameraStartLedColor = 2;

using CameraStillPtr = std::shared_ptr<const platform::camera::CameraStill>;

class KDCameraViewDelegate {
public:
    virtual ~KDCameraViewDelegate() = default;
    virtual void kdCameraViewDidReceivePreviewImage(KDCameraView& /*view*/,
                                                    const platform::camera::BgraImage& /*image*/) {}
    virtual void kdCameraViewDidGetStillImage(KDCameraView& /*view*/, CameraStillPtr /*still*/) {}
};

class KDCameraView {
public:
    // initWithFrame: on `camera`, delivering through `dispatcher`.
    KDCameraView(platform::camera::CameraSource& camera, platform::Dispatcher& dispatcher);
    ~KDCameraView();  // stops the capture
    KDCameraView(const KDCameraView&) = delete;
    KDCameraView& operator=(const KDCameraView&) = delete;

    // Starts the capture: true when it runs (also when it ran already).
    bool startCameraPreview();
    // Stops the capture; no delegate call follows once it returns.
    void stopCameraPreview();
    // Chooses the camera by name (note 3); false when there is none.
    bool addVideoInputCamera();
    bool addStillImageOutput() { return true; }
    bool addPreviewImageOutput();
    void removePreviewImageOutput();
    void captureStillImage() { getStillImageAndSendDelegate(); }
    void getStillImageAndSendDelegate();
    // Stop and resume frame delivery without stopping the capture.
    void pauseCameraPreview() { previewEnabled_ = false; }
    void resumeCameraPreview() { previewEnabled_ = true; }
    void layout() {}
    void applyCameraSettings() {}

    void mainThreadDelegateDidGetPreviewImage(const platform::camera::BgraImage& image);
    void mainThreadDelegateDidGetStillImage(CameraStillPtr still);

    bool canCaptureStillImage() const { return canCaptureStillImage_; }
    bool isRunning() const { return camera_.IsRunning(); }
    KDCameraViewDelegate* delegate() const { return delegate_; }
    void setDelegate(KDCameraViewDelegate* delegate) { delegate_ = delegate; }
    const std::string& cameraDeviceName() const { return cameraDeviceName_; }
    void setCameraDeviceName(const std::string& name) { cameraDeviceName_ = name; }
    // The device chosen by addVideoInputCamera (empty path when none).
    const platform::camera::CameraDeviceInfo& cameraDevice() const { return cameraDevice_; }

    struct Handoff;  // the frame thread's wait for the main thread (note 1)

private:
    void OnFrame(const platform::camera::BgraImage& frame);

    platform::camera::CameraSource& camera_;
    platform::Dispatcher& dispatcher_;
    KDCameraViewDelegate* delegate_ = nullptr;
    std::string cameraDeviceName_;
    platform::camera::CameraDeviceInfo cameraDevice_;
    bool canCaptureStillImage_ = false;
    std::atomic<bool> frameOutput_{false};
    std::atomic<bool> previewEnabled_{true};
    std::shared_ptr<Handoff> handoff_;
};

class GlobalCameraControllerDelegate {
public:
    virtual ~GlobalCameraControllerDelegate() = default;
    virtual void globalCameraControllerStartedCamera(GlobalCameraController& /*controller*/) {}
    virtual void globalCameraControllerCaptureStillimage(GlobalCameraController& /*controller*/,
                                                         CameraStillPtr /*still*/) {}
};

class GlobalCameraController : public KDCameraViewDelegate {
public:
    // init: watches sleep and wake. `device` null: the shared device manager.
    explicit GlobalCameraController(const CaptureEnvironment& environment, XuDeviceManager* device = nullptr);
    ~GlobalCameraController() override;
    GlobalCameraController(const GlobalCameraController&) = delete;
    GlobalCameraController& operator=(const GlobalCameraController&) = delete;

    static GlobalCameraController& sharedInstance();

    struct Class {
        static void setDelegate(GlobalCameraControllerDelegate* delegate);
        static KDCameraView& cameraView();
        static void startCameraView();    // startCameraViewDelayed
        static void stopCameraView();     // stopCameraViewAndDevice
        static void captureStillImage();  // captureStillImage
    };

    void setDeviceManager(XuDeviceManager* device) { device_ = device; }

    void receiveSleepNote();  // stopCameraViewAndDevice
    void receiveWakeNote();   // startCameraViewDelayed
    void createCameraView();
    // Starts the view's capture now.
    void startCameraView();
    // Stops and releases the view; isCameraViewStarted becomes false.
    void stopCameraView();
    // The delayed start: after the start delay on a background queue, on the main
    // queue: stop the device, create and start the view, start the device and its
    // timers, LED colour 2; whether or not the capture started.
    void startCameraViewDelayed();
    // stopCameraView, then the device manager's stop (timers off, device released).
    void stopCameraViewAndDevice();
    // Turns the main loop for the still wait, then asks the current view for a still.
    void captureStillImage();

    void kdCameraViewDidReceivePreviewImage(KDCameraView& view, const platform::camera::BgraImage& image) override;
    void kdCameraViewDidGetStillImage(KDCameraView& view, CameraStillPtr still) override;

    KDCameraView* cameraView() const { return cameraView_.get(); }
    GlobalCameraControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(GlobalCameraControllerDelegate* delegate) { delegate_ = delegate; }
    bool isCameraViewStarted() const { return isCameraViewStarted_; }

private:
    XuDeviceManager& Device();

    CaptureEnvironment environment_;
    XuDeviceManager* device_;
    std::unique_ptr<KDCameraView> cameraView_;
    GlobalCameraControllerDelegate* delegate_ = nullptr;
    bool isCameraViewStarted_ = false;
    platform::power::PowerObserverId powerObserver_ = 0;
    std::shared_ptr<int> alive_ = std::make_shared<int>(0);  // delayed starts check it on the main thread
};

}  // namespace lexiscope::capture
