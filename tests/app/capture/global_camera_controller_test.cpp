// The pen camera with the device manager on fakes and a real main loop: the
// plug-in road (delegate first, delayed start, timers and LED, one started
// report, stills), removal, sleep and wake, and the camera chosen by name.
#include "app/capture/global_camera_controller.h"

#include <gtest/gtest.h>

#include "tests/app/capture/pen_rig.h"

using namespace lexiscope::capture;
using namespace lexiscope::capture::testing;
using lexiscope::platform::camera::JpegToBgra;

namespace {

TEST(GlobalCameraControllerTest, PlugInStartsCameraKeysAndLedAfterTheDelay) {
    PenRig rig;
    rig.Make();
    rig.usb.Plug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.manager->isPlugin(); }));
    // The device delegate was told first, before anything else happened.
    EXPECT_EQ(rig.recorder.events, std::vector<std::string>{"plugin"});
    EXPECT_FALSE(rig.recorder.cameraViewAtPlugin);
    EXPECT_FALSE(rig.recorder.pluginStateAtPlugin);
    // Within the start delay nothing runs yet.
    rig.loop.RunFor(rig.environment.timings.cameraStartDelayMicroseconds / 3);
    EXPECT_FALSE(rig.camera.IsRunning());
    EXPECT_EQ(rig.manager->monitorKeyTimer(), 0u);
    EXPECT_TRUE(rig.xu->Writes().empty());

    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 1; }));
    EXPECT_TRUE(rig.camera.IsRunning());
    EXPECT_EQ(rig.camera.OpenedPath(), "/fake/video0");
    EXPECT_NE(rig.manager->monitorKeyTimer(), 0u);
    EXPECT_NE(rig.manager->monitorLedTimer(), 0u);
    EXPECT_EQ(rig.manager->deviceFunction(), 1);
    ASSERT_FALSE(rig.xu->Writes().empty());
    EXPECT_EQ(rig.xu->Writes()[0], std::make_pair(kLedSelector, uint8_t(2)));
    EXPECT_TRUE(rig.controller->isCameraViewStarted());
    // Later frames give no further started report.
    const int frames = rig.camera.FramesSent();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.camera.FramesSent() >= frames + 5; }));
    EXPECT_EQ(rig.recorder.Count("started"), 1);
    // The LED refresh writes colour 2 again while the pen is plugged in.
    const size_t writes = rig.xu->Writes().size();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.xu->Writes().size() >= writes + 2; }));
    EXPECT_EQ(rig.xu->Writes().back(), std::make_pair(kLedSelector, uint8_t(2)));
    EXPECT_GE(rig.log.Count("Set Led Color"), 2);
    // The stop before the start released the initial handle 0 harmlessly; one device is open.
    EXPECT_EQ(rig.xu->OpenCount(), 1);
}

TEST(GlobalCameraControllerTest, SnapshotKeyWhileRunningGivesExactlyOneStill) {
    PenRig rig;
    rig.Make();
    rig.recorder.stillOnSnapshot = true;
    rig.usb.Plug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 1; }));
    rig.xu->SetRegister(kSnapshotKeySelector, 1);  // held down across many polls
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("still") == 1; }));
    rig.loop.RunFor(100000);
    EXPECT_EQ(rig.recorder.Count("snapshot"), 1);
    EXPECT_EQ(rig.recorder.Count("still"), 1);
    ASSERT_TRUE(rig.recorder.stills[0]);
    lexiscope::platform::camera::BgraImage decoded;
    ASSERT_TRUE(JpegToBgra(rig.recorder.stills[0]->jpeg.data(), rig.recorder.stills[0]->jpeg.size(), &decoded));
    EXPECT_EQ(decoded.width, 160);
    EXPECT_EQ(decoded.height, 120);
    EXPECT_NEAR(decoded.pixels[0], 90, 3);
    // The order of the road: started, snapshot key, still.
    const std::vector<std::string> expected = {"plugin", "started", "snapshot", "still"};
    EXPECT_EQ(rig.recorder.events, expected);
}

TEST(GlobalCameraControllerTest, RemovalStopsEverythingBeforeTheDelegateIsTold) {
    PenRig rig;
    rig.Make();
    rig.usb.Plug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 1; }));
    rig.usb.Unplug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("removed") == 1; }));
    EXPECT_FALSE(rig.recorder.cameraViewAtRemoval);
    EXPECT_FALSE(rig.recorder.timersAtRemoval);
    EXPECT_FALSE(rig.manager->isPlugin());
    EXPECT_FALSE(rig.camera.IsRunning());
    EXPECT_FALSE(rig.controller->isCameraViewStarted());
    EXPECT_EQ(rig.xu->OpenCount(), 0);
    // A still request after the stop gives no callback.
    rig.controller->captureStillImage();
    rig.loop.RunFor(50000);
    EXPECT_EQ(rig.recorder.Count("still"), 0);
    // Plugging in again starts a new camera with one new started report.
    rig.usb.Plug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 2; }));
    const std::vector<std::string> expected = {"plugin", "started", "removed", "plugin", "started"};
    EXPECT_EQ(rig.recorder.events, expected);
}

TEST(GlobalCameraControllerTest, StillRequestBeforeTheStartGivesNothing) {
    PenRig rig;
    rig.Make();
    rig.controller->captureStillImage();  // no camera view yet
    rig.controller->createCameraView();
    rig.controller->captureStillImage();  // a view that was never started
    rig.loop.RunFor(50000);
    EXPECT_TRUE(rig.recorder.events.empty());
}

TEST(GlobalCameraControllerTest, PenPresentAtStartRunsTheSameRoad) {
    PenRig rig;
    rig.usb.SetPresent(kPen);
    rig.Make();  // the plug-in is reported inside the manager's construction
    EXPECT_TRUE(rig.manager->isPlugin());
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 1; }));
    EXPECT_NE(rig.manager->monitorKeyTimer(), 0u);
}

TEST(GlobalCameraControllerTest, SleepStopsAndWakeRestartsWithoutTouchingThePlugState) {
    PenRig rig;
    rig.Make();
    rig.usb.Plug(kPen);
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 1; }));
    rig.power.Sleep();
    ASSERT_TRUE(rig.RunUntil([&] { return !rig.camera.IsRunning(); }));
    rig.loop.RunFor(20000);
    EXPECT_EQ(rig.manager->monitorKeyTimer(), 0u);
    EXPECT_EQ(rig.manager->monitorLedTimer(), 0u);
    EXPECT_EQ(rig.xu->OpenCount(), 0);
    EXPECT_TRUE(rig.manager->isPlugin());
    EXPECT_FALSE(rig.controller->isCameraViewStarted());
    rig.power.Wake();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.recorder.Count("started") == 2; }));
    EXPECT_NE(rig.manager->monitorKeyTimer(), 0u);
    EXPECT_EQ(rig.xu->OpenCount(), 1);
}

TEST(GlobalCameraControllerTest, WakeWithoutThePenRunsTheTimersButNoCamera) {
    // No camera's name contains the pen's name (a built-in camera only), and no pen answers.
    PenRig rig({.cameras = {{"Integrated Webcam", "/fake/video0"}}, .xuPresent = false});
    rig.Make();
    rig.power.Wake();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.manager->monitorKeyTimer() != 0; }));
    ASSERT_TRUE(rig.RunUntil([&] { return rig.log.Count("Vandrake_GetHotkey return error(code:-9)!\n") >= 8; }));
    EXPECT_FALSE(rig.camera.IsRunning());
    EXPECT_EQ(rig.camera.Starts(), 0);
    EXPECT_NE(rig.manager->monitorLedTimer(), 0u);
    EXPECT_FALSE(rig.manager->isPlugin());
    EXPECT_EQ(rig.recorder.Count("started"), 0);
    EXPECT_EQ(rig.log.Count("Open USB Device Error"), 1);
}

TEST(GlobalCameraControllerTest, CameraIsChosenByNameOnly) {
    struct Case {
        std::vector<CameraDeviceInfo> cameras;
        std::string name;
        std::string chosen;  // empty: none
    };
    const std::vector<Case> cases = {
        {{{"Integrated Webcam", "/v0"}, {"Snapwand Pen", "/v1"}}, "Snapwand", "/v1"},
        {{{"Snapwand A", "/v0"}, {"Snapwand B", "/v1"}}, "Snapwand", "/v0"},
        {{{"Integrated Webcam", "/v0"}}, "Snapwand", ""},
        {{{"snapwand pen", "/v0"}}, "Snapwand", ""},  // containment is case-sensitive
        {{{"Integrated Webcam", "/v0"}}, "", "/v0"},
        {{}, "", ""},
    };
    lexiscope::platform::MainLoop loop;
    for (const Case& c : cases) {
        lexiscope::platform::camera::FakeCamera camera(c.cameras, {}, 1000);
        KDCameraView view(camera, loop);
        view.setCameraDeviceName(c.name);
        EXPECT_EQ(view.addVideoInputCamera(), !c.chosen.empty()) << c.name;
        EXPECT_EQ(view.cameraDevice().path, c.chosen) << c.name;
    }
}

TEST(GlobalCameraControllerTest, PausedPreviewDeliversNoFramesWhileTheCaptureRuns) {
    PenRig rig;
    rig.Make();
    rig.controller->createCameraView();
    KDCameraView& view = *rig.controller->cameraView();
    struct Frames : KDCameraViewDelegate {
        int count = 0;
        void kdCameraViewDidReceivePreviewImage(KDCameraView&, const BgraImage&) override { ++count; }
    } frames;
    view.setDelegate(&frames);
    ASSERT_TRUE(view.startCameraPreview());
    ASSERT_TRUE(rig.RunUntil([&] { return frames.count >= 2; }));
    view.pauseCameraPreview();
    rig.loop.RunFor(20000);
    const int paused = frames.count;
    const int sent = rig.camera.FramesSent();
    ASSERT_TRUE(rig.RunUntil([&] { return rig.camera.FramesSent() >= sent + 5; }));
    EXPECT_EQ(frames.count, paused);
    EXPECT_TRUE(view.isRunning());
    view.resumeCameraPreview();
    ASSERT_TRUE(rig.RunUntil([&] { return frames.count > paused; }));
}

}  // namespace
