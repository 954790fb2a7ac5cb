// A pen on fakes for the capture tests: a real main loop, the fake USB bus,
// camera, sleep/wake source and register backend, in-memory settings, short
// timer periods, and a delegate that records every event in order.
#pragma once

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "app/capture/global_camera_controller.h"
#include "app/capture/xu_device_manager.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/system_log.h"
#include "platform/user_defaults.h"
#include "platform/xu/xu_registers.h"
#include "tests/platform/temp_folder.h"

namespace lexiscope::capture::testing {

using platform::camera::BgraImage;
using platform::camera::CameraDeviceInfo;

// Generous guard against a hang; waits end as soon as the condition holds.
inline constexpr int64_t kGuard = 10 * 1000000;
// The selectors the fake registers are keyed by.
inline constexpr int kLedSelector = 1, kHotKeySelector = 2, kSnapshotKeySelector = 3;
inline const platform::usb::UsbDeviceInfo kPen{0x060B, 0x8074, "/sys/bus/usb/devices/1-2"};

// System-log lines, collected while the rig lives.
class LogLines {
public:
    // The sink holds a raw pointer to this object, so the object must stay at its address while it
    // collects, and the destructor has to take the sink away before the members go.
    LogLines() {
        platform::SetSystemLogSink([this](std::string_view line) {
            std::lock_guard<std::mutex> lock(mutex_);
            lines_.emplace_back(line);
        });
    }
    ~LogLines() { platform::SetSystemLogSink(nullptr); }
    // Returns a copy made under the lock, so a caller can walk the result while further lines are
    // being added.
    std::vector<std::string> Lines() {
        std::lock_guard<std::mutex> lock(mutex_);
        return lines_;
    }
    // Matches whole lines, so text logged with a trailing newline must be given here with that
    // newline. The lock is taken inside Lines(); taking it here as well would deadlock, because
    // std::mutex is not recursive.
    int Count(const std::string& line) {
        int n = 0;
        for (const auto& l : Lines()) n += l == line;
        return n;
    }
    void Clear() {
        std::lock_guard<std::mutex> lock(mutex_);
        lines_.clear();
    }

private:
    // Guards lines_ for the sink and for the readers above.
    std::mutex mutex_;
    std::vector<std::string> lines_;
};

// Records every delegate callback as a word, in order, with what it saw.
class Recorder : public XuDeviceManagerDelegate,
                 public XuDeviceManagerDeviceDelegate,
                 public GlobalCameraControllerDelegate {
public:
    std::vector<std::string> events;
    std::vector<CameraStillPtr> stills;
    // These flags start true and are overwritten inside the callbacks, so a false value afterwards
    // shows both that the callback ran and what it saw. Without a controller the camera view flags
    // become false.
    bool cameraViewAtPlugin = true, pluginStateAtPlugin = true;
    bool cameraViewAtRemoval = true, timersAtRemoval = true;
    // Not owned. PenRig::Make() sets it; while it is null no still is requested from a snapshot
    // event.
    GlobalCameraController* controller = nullptr;
    bool stillOnSnapshot = false;

    void didXuDevicePressedSnapshotkey(XuDeviceManager&) override {
        // The word is recorded before the still is requested, so "snapshot" stands ahead of
        // "still" even if the still is delivered during the call.
        events.push_back("snapshot");
        if (stillOnSnapshot && controller) controller->captureStillImage();
    }
    void didXuDevicePressedHotkey(XuDeviceManager&) override { events.push_back("hot"); }
    void didXuDevicePlugin(XuDeviceManager& manager) override {
        events.push_back("plugin");
        cameraViewAtPlugin = controller && controller->cameraView();
        pluginStateAtPlugin = manager.isPlugin();
    }
    void didXuDeviceRemoved(XuDeviceManager& manager) override {
        events.push_back("removed");
        cameraViewAtRemoval = controller && controller->cameraView();
        // A timer id of 0 means no timer, so this is true if either the key poll or the LED
        // refresh is still set when the removal is reported.
        timersAtRemoval = manager.monitorKeyTimer() || manager.monitorLedTimer();
    }
    void globalCameraControllerStartedCamera(GlobalCameraController&) override { events.push_back("started"); }
    void globalCameraControllerCaptureStillimage(GlobalCameraController&, CameraStillPtr still) override {
        events.push_back("still");
        stills.push_back(std::move(still));
    }
    int Count(const std::string& event) const {
        int n = 0;
        for (const auto& e : events) n += e == event;
        return n;
    }
};

// One grey test frame written as a JPEG file.
inline std::string WriteFrame(const lexiscope::testing::TempFolder& folder, const std::string& name, int width,
                              int height, uint8_t grey) {
    BgraImage image;
    image.width = width;
    image.height = height;
    // Four bytes per pixel, all set to the grey value first. The cast widens width before the
    // multiplication; a 160 by 120 frame takes 76800 bytes.
    image.pixels.assign(size_t(width) * height * 4, grey);
    // Every fourth byte, at 3, 7, 11 and so on, is alpha and is made opaque, leaving blue, green
    // and red at the grey value.
    for (size_t i = 3; i < image.pixels.size(); i += 4) image.pixels[i] = 255;
    const std::vector<uint8_t> jpeg = platform::camera::BgraToJpeg(image, 90);
    // Building the string from the iterator range keeps zero bytes inside the JPEG data, where a C
    // string would end at the first one.
    lexiscope::testing::TempFolder::Write(folder / name, std::string(jpeg.begin(), jpeg.end()));
    return folder / name;
}

// A test can override one field and keep the other default: {.xuPresent = false} still has the one
// pen camera.
struct RigOptions {
    std::vector<CameraDeviceInfo> cameras = {{"Snapwand Pen (UVC)", "/fake/video0"}};
    bool xuPresent = true;
};

class PenRig {
public:
    // WriteFrame runs while camera is being initialised, so folder must already exist; usb and
    // power likewise need loop. Both hold because members are built in the order they are declared
    // below, whatever the order of this list.
    explicit PenRig(RigOptions options = {})
        : usb(loop),
          camera(options.cameras, {WriteFrame(folder, "frame.jpg", 160, 120, 90)}, 5000),
          power(loop),
          settings(std::make_shared<platform::UserDefaults>(std::make_unique<platform::MemorySettingsBackend>())),
          xu(std::make_shared<platform::xu::FakeXuBackend>()) {
        // The backend is process-wide, so it is put in place here, before Make() creates a manager
        // that could open a device.
        platform::xu::SetXuBackend(xu);
        xu->SetPresent(options.xuPresent);
        settings.setIntegerValue(4, kXuSettingExtensionUnitId);
        // The value comes first and the key second. The stored selectors are the same constants
        // the tests pass to SetRegister() and Register(), which is how a test and the manager meet
        // at the same fake register.
        settings.setIntegerValue(kLedSelector, kXuSettingLedSelector);
        settings.setIntegerValue(kHotKeySelector, kXuSettingHotKeySelector);
        settings.setIntegerValue(kSnapshotKeySelector, kXuSettingSnapshotKeySelector);
        // The environment points at members of this rig, so the rig has to stay where it was built
        // for as long as the controller and manager use it.
        environment.dispatcher = &loop;
        environment.usbBus = &usb;
        environment.camera = &camera;
        environment.power = &power;
        environment.settings = &settings;
        // Periods in microseconds: 10 ms for the key poll, 40 ms for the LED refresh, 150 ms
        // before the camera start and 10 ms for the still wait. Four LED periods thus pass in
        // about 160 ms.
        environment.timings.keyPollMicroseconds = 10000;
        environment.timings.ledRefreshMicroseconds = 40000;
        environment.timings.cameraStartDelayMicroseconds = 150000;
        environment.timings.stillRunLoopWaitMicroseconds = 10000;
    }
    // The manager goes first because it was given a raw pointer to the controller. Both go while
    // the fakes and the recorder are alive, and only then are the process-wide backend and
    // configuration reset for the next test.
    ~PenRig() {
        manager.reset();
        controller.reset();
        platform::xu::SetXuBackend(nullptr);
        platform::xu::SetXuConfig({});
    }

    // The controller, then the manager (whose watch reports a present pen at once).
    void Make() {
        // The manager's constructor needs the controller, so the link back is set afterwards with
        // setDeviceManager(). The recorder becomes the manager's delegate only once that
        // constructor has returned.
        controller = std::make_unique<GlobalCameraController>(environment);
        recorder.controller = controller.get();
        controller->setDelegate(&recorder);
        manager = std::make_unique<XuDeviceManager>(environment, controller.get());
        controller->setDeviceManager(manager.get());
        manager->setDelegate(&recorder);
        manager->setDeviceDelegate(&recorder);
    }

    // Runs the real loop until the condition holds. A false answer means the guard time ran out,
    // so tests assert on the result.
    bool RunUntil(const std::function<bool()>& done) { return loop.RunUntil(done, kGuard); }

    // Declaration order matters here: what a later member uses must stand above it, and
    // destruction runs the other way, so the loop and the fakes outlive the controller and the
    // manager.
    lexiscope::testing::TempFolder folder;
    LogLines log;
    platform::MainLoop loop;
    platform::usb::FakeUsbBus usb;
    platform::camera::FakeCamera camera;
    platform::power::FakePowerEvents power;
    foundation::KDSettingsController settings;
    std::shared_ptr<platform::xu::FakeXuBackend> xu;
    CaptureEnvironment environment;
    Recorder recorder;
    std::unique_ptr<GlobalCameraController> controller;
    std::unique_ptr<XuDeviceManager> manager;
};

}  // namespace lexiscope::capture::testing
