// What the pen classes run on: the dispatcher, the USB bus, the camera, sleep
// and wake, the settings store, and the periods of their timers. The shared
// instances take the process's environment (SetCaptureEnvironment, or the real
// backends on the main dispatcher); tests build instances on fakes with short periods.
#pragma once

#include <cstdint>
#include <string>

#include "platform/camera/camera_source.h"
#include "platform/main_loop.h"
#include "platform/power/power_events.h"
#include "platform/usb/usb_bus.h"

namespace lexiscope::foundation {
class KDSettingsController;
}

namespace lexiscope::capture {

struct CaptureTimings {
    int64_t keyPollMicroseconds = 100000;                 // key poll, 0.1 s
    int64_t ledRefreshMicroseconds = 1800LL * 1000000;    // LED refresh, 1800 s
    int64_t cameraStartDelayMicroseconds = 1000000;       // wait before a camera start, 1 s
    int64_t stillRunLoopWaitMicroseconds = 100000;        // main loop turned before a still, 0.1 s
};

struct CaptureEnvironment {
    platform::Dispatcher* dispatcher = nullptr;
    platform::usb::UsbBus* usbBus = nullptr;
    platform::camera::CameraSource* camera = nullptr;
    platform::power::PowerEvents* power = nullptr;         // null: sleep and wake are not watched
    foundation::KDSettingsController* settings = nullptr;  // null: the shared store
    std::string cameraDeviceName = "Snapwand";             // text the pen camera's name contains
    CaptureTimings timings;
};

// The environment of the shared instances; set it before their first use.
void SetCaptureEnvironment(const CaptureEnvironment& environment);
// The environment set, or one made once of the real backends (udev, V4L2, logind)
// on platform::MainDispatcher(), which must be set by then.
const CaptureEnvironment& ProcessCaptureEnvironment();

}  // namespace lexiscope::capture
