// The frame thread, the V4L2 camera and the fake camera.
#include "platform/camera/camera_source.h"

#include <fcntl.h>
#include <linux/videodev2.h>
#include <poll.h>
#include <pthread.h>
#include <sys/ioctl.h>
#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <cstring>
#include <filesystem>

#include "platform/log.h"

namespace lexiscope::platform::camera {

// ---- StreamingCamera --------------------------------------------------------------

StreamingCamera::~StreamingCamera() {
    // Derived destructors stop the stream; this only guards against a thread left behind.
    stop_ = true;
    // Destroying a std::thread that is still joinable calls std::terminate, hence the join even on
    // this fallback path.
    if (thread_.joinable()) thread_.join();
}

// Opens the device on the caller's thread, so a failure is returned before any thread exists.
// running_ stays true when the frame loop ends on a broken stream, so Stop() has to come before
// another Start() can succeed.
bool StreamingCamera::Start(const CameraDeviceInfo& device, FrameCallback onFrame) {
    if (running_) return false;
    if (!OpenStream(device)) return false;
    // Stop() leaves stop_ set; without this reset the new loop would end at its first test.
    stop_ = false;
    running_ = true;
    thread_ = std::thread([this, onFrame = std::move(onFrame)] { FrameLoop(onFrame); });
    return true;
}

// Tests the thread instead of running_: a loop that ended on a broken stream leaves its thread
// joinable, and its device still has to be closed here. Must not be called from a frame or still
// callback, because the frame thread would then be joining itself.
void StreamingCamera::Stop() {
    if (!thread_.joinable()) return;
    stop_ = true;
    thread_.join();
    // Only after the join, since ReadFrame() uses what this releases.
    CloseStream();
    running_ = false;
    std::lock_guard<std::mutex> lock(mutex_);
    // A request left in the list would be answered by the first frame of the next Start().
    stills_.clear();
}

void StreamingCamera::CaptureStill(StillCallback done) {
    if (!running_ || !done) return;
    std::lock_guard<std::mutex> lock(mutex_);
    stills_.push_back(std::move(done));
}

// Runs until stop_ is set or ReadFrame() reports a broken stream. One BgraImage is reused for all
// frames, so a frame callback that needs the picture later has to copy it.
void StreamingCamera::FrameLoop(FrameCallback onFrame) {
    pthread_setname_np(pthread_self(), "grabFrames");
    BgraImage frame;
    while (!stop_) {
        const int rc = ReadFrame(&frame);
        if (rc < 0) {
            LogWarning("camera: the video stream stopped");
            break;
        }
        if (rc == 0) continue;
        std::vector<StillCallback> stills;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Takes the whole list and releases the lock before calling anyone. A still callback
            // may therefore call CaptureStill() again without deadlock, and that request gets a
            // later frame.
            stills.swap(stills_);
        }
        if (!stills.empty()) {
            // One encoding and one copy of the picture serve all waiting requests. The copy is
            // needed because `frame` is overwritten by the next read while receivers may still
            // hold the still.
            auto still = std::make_shared<CameraStill>();
            still->jpeg = BgraToJpeg(frame, kStillJpegQuality);
            still->image = frame;
            std::shared_ptr<const CameraStill> result;
            if (!still->jpeg.empty()) result = still;
            for (auto& done : stills) done(result);
        }
        // Encoding and the still callbacks take time, so stop_ is tested again before one more
        // frame is delivered.
        if (onFrame && !stop_) onFrame(frame);
    }
}

// ---- V4l2Camera -----------------------------------------------------------------------

namespace {

// Repeats the call when a signal interrupts it, so callers see only real results and can read
// errno after a negative one.
int Xioctl(int fd, unsigned long request, void* arg) {
    int rc;
    do rc = ioctl(fd, request, arg);
    while (rc < 0 && errno == EINTR);
    return rc;
}

// The frame size of `format` to stream: the pen's 1280-wide mode when it has
// one (the largest such), else the widest discrete size; 0 x 0 when none is listed.
void ChooseSize(int fd, uint32_t format, int* width, int* height) {
    *width = *height = 0;
    bool have1280 = false;
    v4l2_frmsizeenum size{};
    size.pixel_format = format;
    for (size.index = 0; Xioctl(fd, VIDIOC_ENUM_FRAMESIZES, &size) == 0; ++size.index) {
        int w, h;
        if (size.type == V4L2_FRMSIZE_TYPE_DISCRETE) {
            w = int(size.discrete.width);
            h = int(size.discrete.height);
        } else {
            // Stepwise or continuous: ask for the still width within the range.
            w = int(std::clamp<uint32_t>(kStillModeWidth, size.stepwise.min_width, size.stepwise.max_width));
            // At a width of 1280 this asks for 1280 * 3 / 4 = 960 lines, moved into the range the
            // driver allows.
            h = int(std::clamp<uint32_t>(w * 3 / 4, size.stepwise.min_height, size.stepwise.max_height));
        }
        const bool is1280 = w == kStillModeWidth;
        // Once a 1280-wide size is found, only a taller one of that width replaces it. Listed as
        // 640x480, 1920x1080, 1280x720, 1280x960, the choice moves through each in turn and ends
        // at 1280x960; a 1920x1080 listed after that would be ignored.
        if ((is1280 && (!have1280 || h > *height)) || (!have1280 && !is1280 && w > *width)) {
            *width = w;
            *height = h;
            have1280 = have1280 || is1280;
        }
        // A stepwise or continuous range is described by a single entry, so there is nothing
        // further to enumerate.
        if (size.type != V4L2_FRMSIZE_TYPE_DISCRETE) break;
    }
}

}  // namespace

// Stops here, while this class's members and overrides still exist; in the base destructor the
// thread could no longer call this ReadFrame().
V4l2Camera::~V4l2Camera() { Stop(); }

std::vector<CameraDeviceInfo> V4l2Camera::Devices() {
    std::vector<std::pair<int, std::string>> nodes;
    std::error_code error;
    // With the error_code overload an unreadable directory gives an empty loop instead of an
    // exception.
    for (const auto& entry : std::filesystem::directory_iterator("/dev", error)) {
        const std::string name = entry.path().filename().string();
        if (name.rfind("video", 0) != 0 || name.size() == 5) continue;
        const std::string number = name.substr(5);
        // At most six digits keeps std::stoi within the range of int.
        if (number.find_first_not_of("0123456789") != std::string::npos || number.size() > 6) continue;
        nodes.emplace_back(std::stoi(number), entry.path().string());
    }
    // Sorts by number, not by text, so video2 comes before video10.
    std::sort(nodes.begin(), nodes.end());
    std::vector<CameraDeviceInfo> devices;
    for (const auto& [number, path] : nodes) {
        const int fd = open(path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
        if (fd < 0) continue;
        v4l2_capability caps{};
        if (Xioctl(fd, VIDIOC_QUERYCAP, &caps) == 0) {
            // `capabilities` covers the whole physical device, while device_caps covers just this
            // node. A camera may expose several nodes, and the ones that cannot capture are
            // filtered out this way.
            const uint32_t c = (caps.capabilities & V4L2_CAP_DEVICE_CAPS) ? caps.device_caps : caps.capabilities;
            if ((c & V4L2_CAP_VIDEO_CAPTURE) && (c & V4L2_CAP_STREAMING)) {
                const char* card = reinterpret_cast<const char*>(caps.card);
                // The length is bounded by the array, so a card name that fills it without a
                // terminator is still read correctly.
                devices.push_back({std::string(card, strnlen(card, sizeof caps.card)), path});
            }
        }
        close(fd);
    }
    return devices;
}

// Negotiates a format, maps the driver's buffers, queues them all and then starts streaming. Each
// failure after the open goes through CloseStream(), which copes with a partly built state, so a
// later attempt starts from nothing.
bool V4l2Camera::OpenStream(const CameraDeviceInfo& device) {
    fd_ = open(device.path.c_str(), O_RDWR | O_NONBLOCK | O_CLOEXEC);
    if (fd_ < 0) return false;
    // MJPEG first: the pen's still mode is usually offered only compressed at full rate.
    bool haveMjpeg = false, haveYuyv = false;
    v4l2_fmtdesc desc{};
    desc.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    for (desc.index = 0; Xioctl(fd_, VIDIOC_ENUM_FMT, &desc) == 0; ++desc.index) {
        haveMjpeg = haveMjpeg || desc.pixelformat == V4L2_PIX_FMT_MJPEG;
        haveYuyv = haveYuyv || desc.pixelformat == V4L2_PIX_FMT_YUYV;
    }
    v4l2_format format{};
    format.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    bool ok = false;
    for (uint32_t pixelFormat : {V4L2_PIX_FMT_MJPEG, V4L2_PIX_FMT_YUYV}) {
        if ((pixelFormat == V4L2_PIX_FMT_MJPEG && !haveMjpeg) || (pixelFormat == V4L2_PIX_FMT_YUYV && !haveYuyv))
            continue;
        int width, height;
        ChooseSize(fd_, pixelFormat, &width, &height);
        format.fmt.pix.pixelformat = pixelFormat;
        format.fmt.pix.width = uint32_t(width > 0 ? width : kStillModeWidth);
        format.fmt.pix.height = uint32_t(height > 0 ? height : kStillModeWidth * 3 / 4);
        format.fmt.pix.field = V4L2_FIELD_NONE;
        // VIDIOC_S_FMT may succeed with a different format or size than requested. Another pixel
        // format counts as a refusal; an adjusted size is accepted and read back below.
        if (Xioctl(fd_, VIDIOC_S_FMT, &format) == 0 && format.fmt.pix.pixelformat == pixelFormat) {
            ok = true;
            break;
        }
    }
    if (!ok) {
        CloseStream();
        return false;
    }
    pixelFormat_ = format.fmt.pix.pixelformat;
    width_ = int(format.fmt.pix.width);
    height_ = int(format.fmt.pix.height);
    // A driver may report 0 here, as for compressed formats. YUYV takes two bytes a pixel, so a
    // width of 1280 gives 2560 bytes a line.
    bytesPerLine_ = format.fmt.pix.bytesperline ? format.fmt.pix.bytesperline : size_t(width_) * 2;

    v4l2_requestbuffers request{};
    request.count = 4;
    request.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    request.memory = V4L2_MEMORY_MMAP;
    // The driver may grant more or fewer buffers than the four requested and writes the real
    // number into request.count, which bounds the loop below.
    if (Xioctl(fd_, VIDIOC_REQBUFS, &request) < 0 || request.count == 0) {
        CloseStream();
        return false;
    }
    for (uint32_t i = 0; i < request.count; ++i) {
        v4l2_buffer buffer{};
        buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        buffer.memory = V4L2_MEMORY_MMAP;
        buffer.index = i;
        if (Xioctl(fd_, VIDIOC_QUERYBUF, &buffer) < 0) {
            CloseStream();
            return false;
        }
        void* start = mmap(nullptr, buffer.length, PROT_READ | PROT_WRITE, MAP_SHARED, fd_, buffer.m.offset);
        if (start == MAP_FAILED) {
            CloseStream();
            return false;
        }
        // Recorded before it is queued, so that CloseStream() also unmaps this buffer if queueing
        // fails. The position in buffers_ equals the driver's index, which ReadFrame() relies on.
        buffers_.push_back({start, buffer.length});
        if (Xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) {
            CloseStream();
            return false;
        }
    }
    v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    if (Xioctl(fd_, VIDIOC_STREAMON, &type) < 0) {
        CloseStream();
        return false;
    }
    return true;
}

int V4l2Camera::ReadFrame(BgraImage* frame) {
    pollfd pfd{fd_, POLLIN, 0};
    // The 100 ms limit lets the frame loop look at stop_ regularly, so Stop() does not hang on a
    // camera that sends nothing.
    const int ready = poll(&pfd, 1, 100);
    if (ready < 0) return errno == EINTR ? 0 : -1;
    if (ready == 0) return 0;
    if (pfd.revents & (POLLERR | POLLHUP)) return -1;
    v4l2_buffer buffer{};
    buffer.type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
    buffer.memory = V4L2_MEMORY_MMAP;
    if (Xioctl(fd_, VIDIOC_DQBUF, &buffer) < 0) return errno == EAGAIN ? 0 : -1;
    bool converted = false;
    if (buffer.index < buffers_.size() && !(buffer.flags & V4L2_BUF_FLAG_ERROR)) {
        const auto* bytes = static_cast<const uint8_t*>(buffers_[buffer.index].start);
        // Limits the byte count reported by the driver to the mapped length, so the converters
        // cannot read past the mapping.
        const size_t used = std::min<size_t>(buffer.bytesused, buffers_[buffer.index].length);
        converted = pixelFormat_ == V4L2_PIX_FMT_MJPEG
                        ? JpegToBgra(bytes, used, frame)
                        : YuyvToBgra(bytes, used, width_, height_, bytesPerLine_, frame);
    }
    // Handed back even when the frame was damaged or not converted; otherwise each bad frame would
    // cost the driver one buffer until none was left to fill. It must follow the conversion, as
    // the driver may then overwrite the bytes.
    if (Xioctl(fd_, VIDIOC_QBUF, &buffer) < 0) return -1;
    return converted ? 1 : 0;  // a damaged frame is skipped
}

// Works from any stage of OpenStream() and may be called twice: the descriptor and the buffer list
// are reset. Streaming is turned off before the buffers are unmapped, and a failure of that call
// is ignored because it may never have been on.
void V4l2Camera::CloseStream() {
    if (fd_ >= 0) {
        v4l2_buf_type type = V4L2_BUF_TYPE_VIDEO_CAPTURE;
        Xioctl(fd_, VIDIOC_STREAMOFF, &type);
    }
    for (Buffer& buffer : buffers_) munmap(buffer.start, buffer.length);
    buffers_.clear();
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
}

// ---- FakeCamera ------------------------------------------------------------------------

FakeCamera::FakeCamera(std::vector<CameraDeviceInfo> devices, std::vector<std::string> imageFiles,
                       int64_t frameIntervalMicroseconds)
    : devices_(std::move(devices)), files_(std::move(imageFiles)), interval_(frameIntervalMicroseconds) {}

FakeCamera::~FakeCamera() { Stop(); }

// Locked because OpenStream() may be writing the string on another thread. This mutex_ is the
// class's own; the base class's is private to it.
std::string FakeCamera::OpenedPath() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return openedPath_;
}

// Accepts only a path from the configured list and decodes all files up front, so one unreadable
// file or an empty list makes Start() fail. ReadFrame() can then count on at least one picture.
bool FakeCamera::OpenStream(const CameraDeviceInfo& device) {
    bool known = false;
    for (const auto& d : devices_) known = known || d.path == device.path;
    if (!known) return false;
    frames_.clear();
    for (const std::string& file : files_) {
        BgraImage image;
        if (!ReadImageFile(file, &image)) return false;
        frames_.push_back(std::move(image));
    }
    if (frames_.empty()) return false;
    next_ = 0;
    ++starts_;
    std::lock_guard<std::mutex> lock(mutex_);
    openedPath_ = device.path;
    return true;
}

int FakeCamera::ReadFrame(BgraImage* frame) {
    std::this_thread::sleep_for(std::chrono::microseconds(std::min<int64_t>(interval_, 100000)));
    *frame = frames_[next_];
    // Wraps to the first picture after the last: with three files the index runs 0, 1, 2, 0.
    next_ = (next_ + 1) % frames_.size();
    ++framesSent_;
    return 1;
}

}  // namespace lexiscope::platform::camera
