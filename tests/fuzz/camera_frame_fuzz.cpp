// Fuzz target for the camera frame readers: arbitrary bytes as an MJPEG frame
// and as a YUYV frame of a size taken from the first bytes.
#include <cstddef>
#include <cstdint>

#include "platform/camera/frame_convert.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    using namespace lexiscope::platform::camera;
    BgraImage image;
    JpegToBgra(data, size, &image);
    if (size >= 4) {
        const int width = (data[0] | (data[1] << 8)) % 2048;
        const int height = (data[2] | (data[3] << 8)) % 2048;
        const size_t bytesPerLine = size_t(width) * 2 + (data[0] & 7);
        YuyvToBgra(data + 4, size - 4, width, height, bytesPerLine, &image);
    }
    return 0;
}
