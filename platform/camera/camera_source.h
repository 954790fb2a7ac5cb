// A video camera delivering frames on a thread of its own and taking stills.
//
//   CameraDeviceInfo   a camera's name (as its driver reports it) and device path
//   CameraStill        one still: its JPEG bytes and its picture
//   CameraSource       interface: Devices, Start, Stop, IsRunning, CaptureStill
//   StreamingCamera    the frame thread shared by both sources below
//   V4l2Camera         the real one: V4L2 memory-mapped streaming in the pen's
//                      1280-wide mode, MJPEG preferred over YUYV, frames as BGRA
//   FakeCamera         pictures from image files, one every interval
//
// Notes:
//  1. Frames and stills are handed to their callbacks on the frame thread,
//     named "grabFrames". Stop() joins it: no callback runs after Stop() returns,
//     and a still asked for and not yet taken is dropped without a callback.
//  2. A still is the next frame after the request, encoded as JPEG.
//  3. The frame thread waits for a frame callback to return before it takes the
//     next frame; frames that arrive meanwhile are dropped by the driver's queue.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/camera/frame_convert.h"

namespace lexiscope::platform::camera {

struct CameraDeviceInfo {
    std::string name;  // the driver's card name, e.g. the pen's product name
    std::string path;  // "/dev/video0"
};

struct CameraStill {
    std::vector<uint8_t> jpeg;
    BgraImage image;
};

using FrameCallback = std::function<void(const BgraImage& frame)>;
using StillCallback = std::function<void(std::shared_ptr<const CameraStill> still)>;

// The quality stills are encoded with.
inline constexpr int kStillJpegQuality = 92;
// The width of the pen's still mode.
inline constexpr int kStillModeWidth = 1280;

class CameraSource {
public:
    virtual ~CameraSource() = default;
    // The capture devices, in device order.
    virtual std::vector<CameraDeviceInfo> Devices() = 0;
    // Opens `device` and starts delivering frames; false (nothing running) when it cannot.
    virtual bool Start(const CameraDeviceInfo& device, FrameCallback onFrame) = 0;
    // Stops delivery (note 1). Stopping a stopped camera does nothing.
    virtual void Stop() = 0;
    virtual bool IsRunning() const = 0;
    // Asks for one still (note 2); `done` receives it, or null when it cannot be encoded.
    // Ignored while not running.
    virtual void CaptureStill(StillCallback done) = 0;
};

class StreamingCamera : public CameraSource {
public:
    ~StreamingCamera() override;
    bool Start(const CameraDeviceInfo& device, FrameCallback onFrame) final;
    void Stop() final;
    bool IsRunning() const final { return running_; }
    void CaptureStill(StillCallback done) final;

protected:
    // On the caller's thread: open the device and start streaming.
    virtual bool OpenStream(const CameraDeviceInfo& device) = 0;
    // On the frame thread: 1 with a frame in `frame`, 0 when none came within
    // about 100 ms, negative when the stream broke (the thread ends).
    virtual int ReadFrame(BgraImage* frame) = 0;
    // After the frame thread ended: stop streaming and close.
    virtual void CloseStream() = 0;

private:
    void FrameLoop(FrameCallback onFrame);

    std::atomic<bool> running_{false};
    std::atomic<bool> stop_{false};
    std::thread thread_;
    std::mutex mutex_;
    std::vector<StillCallback> stills_;
};

class V4l2Camera : public StreamingCamera {
public:
    ~V4l2Camera() override;
    std::vector<CameraDeviceInfo> Devices() override;

protected:
    bool OpenStream(const CameraDeviceInfo& device) override;
    int ReadFrame(BgraImage* frame) override;
    void CloseStream() override;

private:
    struct Buffer {
        void* start = nullptr;
        size_t length = 0;
    };
    int fd_ = -1;
    uint32_t pixelFormat_ = 0;
    int width_ = 0, height_ = 0;
    size_t bytesPerLine_ = 0;
    std::vector<Buffer> buffers_;
};

class FakeCamera : public StreamingCamera {
public:
    // `devices` as Devices() answers them; each Start cycles through `imageFiles`
    // (PNG or JPEG), one frame every `frameIntervalMicroseconds`.
    FakeCamera(std::vector<CameraDeviceInfo> devices, std::vector<std::string> imageFiles,
               int64_t frameIntervalMicroseconds);
    ~FakeCamera() override;
    std::vector<CameraDeviceInfo> Devices() override { return devices_; }

    int Starts() const { return starts_; }
    int FramesSent() const { return framesSent_; }
    std::string OpenedPath() const;

protected:
    bool OpenStream(const CameraDeviceInfo& device) override;
    int ReadFrame(BgraImage* frame) override;
    void CloseStream() override {}

private:
    std::vector<CameraDeviceInfo> devices_;
    std::vector<std::string> files_;
    std::vector<BgraImage> frames_;
    int64_t interval_;
    size_t next_ = 0;
    std::atomic<int> starts_{0};
    std::atomic<int> framesSent_{0};
    mutable std::mutex mutex_;
    std::string openedPath_;
};

}  // namespace lexiscope::platform::camera
