// The pen camera: the camera view over a camera source, and the controller
// that starts and stops it with the pen and with sleep and wake.
#include "app/capture/global_camera_controller.h"

#include <chrono>
#include <thread>

#include "app/capture/xu_device_manager.h"

namespace lexiscope::capture {

using platform::camera::BgraImage;

// ---- Hand-off to the main thread -----------------------------------------------------

struct KDCameraView::Handoff {
    std::mutex mutex;
    std::condition_variable changed;
    bool cancelled = false;  // set on the main thread by a stop
};

namespace {

// Runs `task` on the main queue and waits until it ran or the hand-off was
// cancelled. Cancelling happens on the main thread, so a task that finds the
// hand-off open runs to its end before any stop.
void HandToMain(platform::Dispatcher& dispatcher, const std::shared_ptr<KDCameraView::Handoff>& handoff,
                std::function<void()> task) {
    // The flag is shared because a cancelled wait returns while the task may still be queued; the
    // task then writes to it after this call has ended.
    auto done = std::make_shared<bool>(false);
    dispatcher.RunOnMain([handoff, done, task = std::move(task)] {
        bool cancelled;
        {
            std::lock_guard<std::mutex> lock(handoff->mutex);
            cancelled = handoff->cancelled;
        }
        // The task runs with the mutex released. A delegate that stops the camera from inside its
        // callback locks the same mutex in stopCameraPreview, and holding it here would deadlock.
        if (!cancelled) task();
        {
            std::lock_guard<std::mutex> lock(handoff->mutex);
            *done = true;
        }
        handoff->changed.notify_all();
    });
    std::unique_lock<std::mutex> lock(handoff->mutex);
    // The predicate is tested before sleeping, so a task that finished before the wait began is
    // not missed. Because both flags change under the mutex, no notification can fall between the
    // test and the sleep.
    handoff->changed.wait(lock, [&] { return *done || handoff->cancelled; });
}

}  // namespace

// ---- KDCameraView ------------------------------------------------------------------------

KDCameraView::KDCameraView(platform::camera::CameraSource& camera, platform::Dispatcher& dispatcher)
    : camera_(camera), dispatcher_(dispatcher) {}

KDCameraView::~KDCameraView() { stopCameraPreview(); }

// The first match in the order of Devices() wins: with "Snapwand", a device named "USB Snapwand 2"
// is taken and "snapwand" is not. When nothing matches, an earlier choice is cleared.
bool KDCameraView::addVideoInputCamera() {
    const auto devices = camera_.Devices();
    if (devices.empty()) return false;
    for (const auto& device : devices) {
        // Plain, case-sensitive containment; no fallback to another camera.
        if (cameraDeviceName_.empty() || device.name.find(cameraDeviceName_) != std::string::npos) {
            cameraDevice_ = device;
            return true;
        }
    }
    cameraDevice_ = {};
    return false;
}

bool KDCameraView::addPreviewImageOutput() {
    frameOutput_ = true;
    return true;
}

void KDCameraView::removePreviewImageOutput() { frameOutput_ = false; }

bool KDCameraView::startCameraPreview() {
    // A running capture keeps its device and hand-off, so a changed camera name counts only after
    // a stop and a new start.
    if (camera_.IsRunning()) return true;
    if (!addVideoInputCamera() || !addStillImageOutput() || !addPreviewImageOutput()) {
        stopCameraPreview();
        return false;
    }
    // Each run gets a new hand-off because `cancelled` is never set back to false. Tasks left over
    // from an earlier run hold the old object and still find it cancelled.
    handoff_ = std::make_shared<Handoff>();
    // Set before Start, since frames come on another thread and OnFrame drops them while this is
    // false.
    previewEnabled_ = true;
    canCaptureStillImage_ = true;
    if (!camera_.Start(cameraDevice_, [this](const BgraImage& frame) { OnFrame(frame); })) {
        stopCameraPreview();
        return false;
    }
    applyCameraSettings();
    return true;
}

void KDCameraView::stopCameraPreview() {
    // Both flags go down before anything else, so frames that arrive during the stop return early
    // from OnFrame and do not begin a new wait.
    removePreviewImageOutput();
    previewEnabled_ = false;
    if (handoff_) {
        {
            std::lock_guard<std::mutex> lock(handoff_->mutex);
            handoff_->cancelled = true;
        }
        handoff_->changed.notify_all();
    }
    // Reached without a running capture too, from a failed start or from the destructor after an
    // explicit stop; handoff_ may be null by then, hence the test above.
    camera_.Stop();
    handoff_.reset();
    cameraDevice_ = {};
    canCaptureStillImage_ = false;
}

void KDCameraView::OnFrame(const BgraImage& frame) {
    // Frame thread. The frame stays valid while it waits for the main thread.
    if (!previewEnabled_ || !frameOutput_) return;
    std::shared_ptr<Handoff> handoff = handoff_;
    if (!handoff) return;
    // Capturing the frame by reference works only because HandToMain blocks: either the task has
    // run before it returns, or the hand-off is cancelled and the queued task never touches the
    // frame.
    HandToMain(dispatcher_, handoff, [this, &frame] { mainThreadDelegateDidGetPreviewImage(frame); });
}

void KDCameraView::getStillImageAndSendDelegate() {
    if (!canCaptureStillImage_) return;
    // The callback keeps the hand-off of the run that asked for the still. If that run is stopped
    // before the still arrives, the still is dropped, even when a new run has started since.
    std::shared_ptr<Handoff> handoff = handoff_;
    camera_.CaptureStill([this, handoff](CameraStillPtr still) {
        if (!handoff) return;
        HandToMain(dispatcher_, handoff, [this, still] { mainThreadDelegateDidGetStillImage(still); });
    });
}

void KDCameraView::mainThreadDelegateDidGetPreviewImage(const BgraImage& image) {
    if (delegate_) delegate_->kdCameraViewDidReceivePreviewImage(*this, image);
}

void KDCameraView::mainThreadDelegateDidGetStillImage(CameraStillPtr still) {
    if (delegate_) delegate_->kdCameraViewDidGetStillImage(*this, std::move(still));
}

// ---- GlobalCameraController ------------------------------------------------------------------

GlobalCameraController::GlobalCameraController(const CaptureEnvironment& environment, XuDeviceManager* device)
    : environment_(environment), device_(device) {
    isCameraViewStarted_ = false;
    if (environment_.power) {
        powerObserver_ = environment_.power->AddObserver([this](platform::power::PowerEvent event) {
            if (event == platform::power::PowerEvent::kWillSleep) receiveSleepNote();
            else receiveWakeNote();
        });
    }
}

GlobalCameraController::~GlobalCameraController() {
    // The observer captures `this`, so it is removed first. The view goes next, while the
    // controller it reports to is still whole; delayed starts still pending find alive_ expired.
    if (environment_.power && powerObserver_) environment_.power->RemoveObserver(powerObserver_);
    cameraView_.reset();
}

GlobalCameraController& GlobalCameraController::sharedInstance() {
    static GlobalCameraController* shared = new GlobalCameraController(ProcessCaptureEnvironment());
    return *shared;
}

// The shared manager is looked up at each use and not in the constructor. XuDeviceManager's
// constructor can already report a pen and so create the shared controller; asking for the shared
// manager at that point would re-enter a static that is still being initialised.
XuDeviceManager& GlobalCameraController::Device() { return device_ ? *device_ : XuDeviceManager::sharedInstance(); }

void GlobalCameraController::receiveSleepNote() { stopCameraViewAndDevice(); }
void GlobalCameraController::receiveWakeNote() { startCameraViewDelayed(); }

void GlobalCameraController::createCameraView() {
    // An existing view is kept, so one obtained through Class::cameraView before the delayed start
    // is the one that start runs.
    if (cameraView_) return;
    cameraView_ = std::make_unique<KDCameraView>(*environment_.camera, *environment_.dispatcher);
    cameraView_->setCameraDeviceName(environment_.cameraDeviceName);
    cameraView_->setDelegate(this);
}

void GlobalCameraController::startCameraView() {
    if (!cameraView_) return;
    // The result is not passed on. Success shows later, when the first frame sets
    // isCameraViewStarted_.
    cameraView_->startCameraPreview();
    cameraView_->layout();
}

void GlobalCameraController::stopCameraView() {
    if (cameraView_) {
        cameraView_->stopCameraPreview();
        // Pointers and references to the view end here; the next start creates a new one, so
        // callers must fetch it again.
        cameraView_.reset();
    }
    isCameraViewStarted_ = false;
}

void GlobalCameraController::startCameraViewDelayed() {
    platform::Dispatcher* dispatcher = environment_.dispatcher;
    const int64_t delay = environment_.timings.cameraStartDelayMicroseconds;
    // A weak pointer lets the task see that the controller is gone without keeping it alive. The
    // background part uses only copied values and touches no member.
    std::weak_ptr<int> alive = alive_;
    dispatcher->RunInBackground(platform::QueuePriority::kDefault, [this, dispatcher, delay, alive] {
        std::this_thread::sleep_for(std::chrono::microseconds(delay));
        dispatcher->RunOnMain([this, alive] {
            if (alive.expired()) return;  // the controller went away meanwhile
            // Starts can overlap, for example a wake soon after a plug-in. Stopping first releases
            // the device opened by the earlier start before it is opened again, while a capture
            // that already runs is left as it is.
            Device().stopMonitorAndDevice();
            createCameraView();
            startCameraView();
            Device().startDeviceAndMonitor();
            // The colour goes last because setLedColor writes through the value that startDevice
            // obtained.
            Device().setLedColor(kCameraStartLedColor);
        });
    });
}

void GlobalCameraController::stopCameraViewAndDevice() {
    stopCameraView();
    Device().stopMonitorAndDevice();
}

void GlobalCameraController::captureStillImage() {
    platform::Dispatcher* dispatcher = environment_.dispatcher;
    // Pending events and queued frames are handled first.
    if (dispatcher->IsMainThread()) dispatcher->RunFor(environment_.timings.stillRunLoopWaitMicroseconds);
    // The view is tested only after the loop has turned, because an event handled there, such as a
    // pen removal, may have released it.
    if (cameraView_) cameraView_->captureStillImage();
}

void GlobalCameraController::kdCameraViewDidReceivePreviewImage(KDCameraView&, const BgraImage&) {
    if (isCameraViewStarted_) return;
    // Set before the delegate is called, so that a delegate which stops the camera in its callback
    // leaves the flag false. stopCameraView clears it, which makes the first frame of the next
    // start report again.
    isCameraViewStarted_ = true;
    if (delegate_) delegate_->globalCameraControllerStartedCamera(*this);
}

void GlobalCameraController::kdCameraViewDidGetStillImage(KDCameraView&, CameraStillPtr still) {
    if (delegate_) delegate_->globalCameraControllerCaptureStillimage(*this, std::move(still));
}

// ---- Class operations -----------------------------------------------------------------------

void GlobalCameraController::Class::setDelegate(GlobalCameraControllerDelegate* delegate) {
    sharedInstance().setDelegate(delegate);
}
KDCameraView& GlobalCameraController::Class::cameraView() {
    GlobalCameraController& controller = sharedInstance();
    // Creating the view here makes the dereference below valid even before any start; the capture
    // itself is not started.
    controller.createCameraView();
    return *controller.cameraView();
}
void GlobalCameraController::Class::startCameraView() { sharedInstance().startCameraViewDelayed(); }
void GlobalCameraController::Class::stopCameraView() { sharedInstance().stopCameraViewAndDevice(); }
void GlobalCameraController::Class::captureStillImage() { sharedInstance().captureStillImage(); }

}  // namespace lexiscope::capture
