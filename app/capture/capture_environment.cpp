// The process's capture environment.
#include "app/capture/capture_environment.h"

#include <memory>
#include <mutex>

namespace lexiscope::capture {
namespace {

std::mutex gMutex;
std::unique_ptr<CaptureEnvironment> gEnvironment;

// The real backends, made once and kept for the process.
struct RealBackends {
    explicit RealBackends(platform::Dispatcher& dispatcher)
        : usb(dispatcher), power(dispatcher) {}
    platform::usb::UdevUsbBus usb;
    platform::camera::V4l2Camera camera;
    platform::power::LogindPowerEvents power;
};

}  // namespace

void SetCaptureEnvironment(const CaptureEnvironment& environment) {
    std::lock_guard<std::mutex> lock(gMutex);
    // Replacing the object frees the previous one, so a reference handed out earlier ends here;
    // GlobalCameraController keeps its own copy for that reason among others.
    gEnvironment = std::make_unique<CaptureEnvironment>(environment);
}

const CaptureEnvironment& ProcessCaptureEnvironment() {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!gEnvironment) {
        // The backends are never deleted, so the raw pointers stored below stay valid until the
        // process ends. When an environment was set beforehand, this branch is skipped and no real
        // backend is made.
        static RealBackends* real = new RealBackends(*platform::MainDispatcher());
        CaptureEnvironment environment;
        environment.dispatcher = platform::MainDispatcher();
        environment.usbBus = &real->usb;
        environment.camera = &real->camera;
        environment.power = &real->power;
        gEnvironment = std::make_unique<CaptureEnvironment>(environment);
    }
    return *gEnvironment;
}

}  // namespace lexiscope::capture
