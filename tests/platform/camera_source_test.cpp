// The camera sources' frame thread, on the fake camera: frames from image
// files, one still per request, nothing after Stop, and the real camera's
// device list on this machine.
#include "platform/camera/camera_source.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <thread>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::platform::camera;

namespace {

// Drives a camera source and watches what its frame thread delivers. WaitFor polls a condition
// every 10 ms, up to 500 times, and tests it once more at the end, so a slow machine costs time
// and not a failure. WriteFrameFile makes the flat grey JPEGs that the fake camera plays.
// Callbacks run on the frame thread, so what they share with the test needs a lock or an atomic.
bool WaitFor(const std::function<bool()>& done) {
    for (int i = 0; i < 500 && !done(); ++i) std::this_thread::sleep_for(std::chrono::milliseconds(10));
    return done();
}

// One value fills all four channels. A flat picture survives JPEG almost unchanged, so a single
// byte later tells which file a frame came from.
std::string WriteFrameFile(const lexiscope::testing::TempFolder& folder, const std::string& name, uint8_t grey) {
    BgraImage image;
    image.width = 64;
    image.height = 48;
    image.pixels.assign(64 * 48 * 4, grey);
    const std::vector<uint8_t> jpeg = BgraToJpeg(image, 95);
    lexiscope::testing::TempFolder::Write(folder / name, std::string(jpeg.begin(), jpeg.end()));
    return folder / name;
}

TEST(CameraSourceTest, FakeCameraCyclesFramesAndTakesOneStillPerRequest) {
    lexiscope::testing::TempFolder folder;
    const std::vector<std::string> files = {WriteFrameFile(folder, "dark.jpg", 40),
                                            WriteFrameFile(folder, "light.jpg", 200)};
    FakeCamera camera({{"Snapwand Pen", "/fake/video0"}}, files, 2000);
    // A device that is not on the camera's list is refused, and the camera stays stopped.
    EXPECT_FALSE(camera.Start({"Other", "/fake/video9"}, nullptr));
    EXPECT_FALSE(camera.IsRunning());

    std::mutex mutex;
    std::vector<int> greys;
    std::atomic<bool> onCallerThread{false};
    const auto caller = std::this_thread::get_id();
    ASSERT_TRUE(camera.Start(camera.Devices()[0], [&](const BgraImage& frame) {
        if (std::this_thread::get_id() == caller) onCallerThread = true;
        std::lock_guard<std::mutex> lock(mutex);
        greys.push_back(frame.pixels[0]);
    }));
    EXPECT_EQ(camera.OpenedPath(), "/fake/video0");
    // The lock is taken anew for each poll, so the frame thread can add frames between polls.
    ASSERT_TRUE(WaitFor([&] {
        std::lock_guard<std::mutex> lock(mutex);
        return greys.size() >= 4;
    }));
    {
        std::lock_guard<std::mutex> lock(mutex);
        // The third frame is dark again: after the last file the camera returns to the first. The
        // margin of 2 allows for JPEG loss.
        EXPECT_NEAR(greys[0], 40, 2);
        EXPECT_NEAR(greys[1], 200, 2);
        EXPECT_NEAR(greys[2], 40, 2);
    }
    EXPECT_FALSE(onCallerThread);

    std::atomic<int> stills{0};
    std::shared_ptr<const CameraStill> still;
    camera.CaptureStill([&](std::shared_ptr<const CameraStill> s) {
        // The pointer is stored before the count goes up. The test reads it only after seeing the
        // count, so the atomic publishes it; in the other order the two threads would race.
        still = s;
        ++stills;
    });
    ASSERT_TRUE(WaitFor([&] { return stills == 1; }));
    // Frames keep coming during this pause, so a second still for the same request would show up
    // in the count.
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(stills, 1);
    ASSERT_TRUE(still);
    BgraImage decoded;
    ASSERT_TRUE(JpegToBgra(still->jpeg.data(), still->jpeg.size(), &decoded));
    EXPECT_EQ(decoded.width, 64);
    EXPECT_EQ(decoded.height, 48);
    EXPECT_EQ(still->image.width, 64);

    camera.Stop();
    EXPECT_FALSE(camera.IsRunning());
    // Read after Stop, so any later growth means that a frame was sent while stopped.
    const int sent = camera.FramesSent();
    camera.CaptureStill([&](std::shared_ptr<const CameraStill>) { ++stills; });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(camera.FramesSent(), sent);
    EXPECT_EQ(stills, 1);
    // A new start works again.
    ASSERT_TRUE(camera.Start(camera.Devices()[0], nullptr));
    EXPECT_EQ(camera.Starts(), 2);
}

TEST(CameraSourceTest, FakeCameraWithAnUnreadableFileDoesNotStart) {
    lexiscope::testing::TempFolder folder;
    lexiscope::testing::TempFolder::Write(folder / "bad.jpg", "no picture");
    FakeCamera camera({{"Snapwand", "/fake/video0"}}, {folder / "bad.jpg"}, 1000);
    EXPECT_FALSE(camera.Start(camera.Devices()[0], nullptr));
    EXPECT_FALSE(camera.IsRunning());
}

TEST(CameraSourceTest, V4l2DeviceListNamesEveryCaptureNode) {
    V4l2Camera camera;
    // With no capture device the loop has nothing to check and the test passes.
    for (const CameraDeviceInfo& device : camera.Devices()) {
        // Searching backwards from position 0 can only match at the start, so this is a prefix
        // test.
        EXPECT_EQ(device.path.rfind("/dev/video", 0), 0u);
        EXPECT_FALSE(device.name.empty());
    }
}

}  // namespace
