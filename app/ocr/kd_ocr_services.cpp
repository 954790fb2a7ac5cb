// The bridge's recognition services beyond the live roads: the phrase at a
// point or between two points of an image's pixels, every line of the pixels
// or of an image file, the whole page with progress notifications, the
// characters of a pen-scan image and line boxes from word boxes. Each runs
// under the bridge lock, hands the engine the image's bottom-up RGBA bytes
// (32 bits per pixel) and reads the result buffer into result models.
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <memory>
#include <vector>

#include "app/ocr/kd_ocr_controller.h"
#include "app/ocr/ocr_buffers.h"
#include "engine/api/page_entries.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/phrase_buffer.h"
#include "platform/files.h"
#include "platform/notification_center.h"

namespace lexiscope::ocr {
namespace {

// Every engine call here states this depth, so each pixel must take four bytes: a row of 100
// pixels is 400 bytes of the RGBA data.
constexpr int kBitsPerPixel = 32;
// Buffers of the services, in 16-bit units (records for the file form).
constexpr int32_t kPhraseAtPointUnits = 36864;
constexpr int32_t kPhraseBetweenPointsUnits = 25600;
// Counted in 16-bit units, so 25,600 units are 51,200 bytes. The same constant sizes the buffer,
// tells the engine its capacity and bounds the reader, so the three cannot drift apart.
constexpr int32_t kLinesOfPixelsUnits = 25600;
constexpr int32_t kLinesOfFileRecords = 8192;
constexpr int32_t kPageUnits = 81925;
constexpr int32_t kPenScanUnits = 25600;
// The pen-scan calls take their capacity in 16-bit units, while the vector and the reader count
// records. This value links the two: 25,600 / 5 = 5,120. It has to match the size of
// api::SinglePhraseRecord, or the capacity given to the engine no longer describes the memory
// allocated.
constexpr int32_t kSinglePhraseRecordUnits = 5;
constexpr int32_t kPenScanRecords = kPenScanUnits / kSinglePhraseRecordUnits;  // 5,120

// The pixels the engine reads and their size. The size is the pixel size
// of the bytes (not the point size), so the engine never reads past them.
struct EnginePixels {
    // Owns the bytes, so the pointer given to the engine stays valid as long as this object lives.
    // Callers keep it in a local until the call has returned.
    std::vector<uint8_t> rgba;
    int32_t width = 0;
    int32_t height = 0;
};

// None for a missing image, a failed conversion or an empty result, so callers need one test
// before they use the pointer and the sizes.
std::optional<EnginePixels> PixelsOf(const KDImageRef& image) {
    if (!image) return std::nullopt;
    std::optional<std::vector<uint8_t>> rgba = image->dataOfRGBA();
    if (!rgba || rgba->empty()) return std::nullopt;
    return EnginePixels{std::move(*rgba), image->pixelsWide(), image->pixelsHigh()};
}

// Writes bytes to a path, replacing what is there, without following a link.
bool WriteFileNoFollow(const std::string& path, const uint8_t* bytes, size_t count) {
    // The mode 0600 applies only when the file is created; an existing file keeps its permissions.
    // Truncation happens at the open, so a later write failure leaves a shorter file, not the
    // former contents.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    // write may accept fewer bytes than asked, so the loop goes on from the first unwritten byte.
    // An error or a zero count ends it, and the comparison after the loop turns that into false.
    while (done < count) {
        const ssize_t n = write(fd, bytes + done, count - done);
        if (n <= 0) break;
        done += size_t(n);
    }
    // close stands first in the condition so that the descriptor is released even after a short
    // write; its own failure also counts as a failed write.
    return close(fd) == 0 && done == count;
}

// The progress receiver of the page road: posts block and line rectangles.
int PostProgress(const char*, const void* payload) {
    // Runs inside the engine call of contextModelWithImage, while that method holds the bridge
    // lock. It returns 0 on every path.
    if (payload == nullptr) return 0;
    api::ProgressEvent event;
    // Copied out because the payload is untyped and its alignment is not known here; it must hold
    // at least a whole ProgressEvent.
    std::memcpy(&event, payload, sizeof event);
    if (event.type == api::kProgressLayoutDone) return 0;
    // The event's edges are inclusive, hence the added 1: left 10 and right 19 cover 10 pixels,
    // not 9.
    const KDRect rect{double(event.left), double(event.top), double(event.right - event.left + 1),
                      double(event.bottom - event.top + 1)};
    platform::Notification note;
    note.name = kRecognizeImageProcessNotification;
    // Any type other than a block start is posted as a line, so a new event type needs its own
    // case here or before this.
    note.userInfo[kUserInfoKey_RectType] =
        std::string(event.type == api::kProgressBlockStart ? kRectType_Block : kRectType_Line);
    note.userInfo[kUserInfoKey_RectInfo] = StringFromRect(rect);
    platform::NotificationCenter::DefaultCenter().Post(note);
    return 0;
}

}  // namespace

std::optional<std::vector<KDPhraseInfo>> KDOCRController::recogPhraseWithImage(const KDImageRef& image,
                                                                                KDPoint point1, KDPoint point2,
                                                                                ModeMask mask,
                                                                                bool enableInterpolation,
                                                                                uint64_t* lineHeight,
                                                                                KDRect* firstWordRect) {
    // Held until the buffer has been turned into models. The two outputs are written only after a
    // successful call and keep the caller's values on failure.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<EnginePixels> pixels = PixelsOf(image);
    if (!pixels) return std::nullopt;
    const int x1 = EngineCoordinate(point1.x), y1 = EngineCoordinate(point1.y);
    const int x2 = EngineCoordinate(point2.x), y2 = EngineCoordinate(point2.y);
    // Decided on the coordinates as given, before truncation. Points with x 120 and 0 take the
    // one-point call, 120 and 300 the two-point call; a first x of 0 or less also takes the
    // two-point call. The buffer capacity follows the same choice.
    const bool onePoint = point1.x > 0 && point2.x <= 0;
    const int32_t capacity = onePoint ? kPhraseAtPointUnits : kPhraseBetweenPointsUnits;
    std::vector<uint16_t> buffer(size_t(capacity), 0);
    // Only the one-point call fills this. After a two-point call it is still zero, so
    // firstWordRect then receives an empty rectangle.
    base::FirstWordRect rect{};
    // The coordinate order differs between the two calls: x1, x2, y1 for one point, but x1, y1,
    // x2, y2 for two. The one-point call does not use y2.
    const int status = onePoint
        ? api::RecognizePhraseAtPoint(pixels->width, pixels->height, kBitsPerPixel, pixels->rgba.data(), x1, x2, y1,
                                      enableInterpolation ? 1 : 0, mask, buffer.data(), capacity, &rect)
        : api::RecognizePhraseBetweenPoints(pixels->width, pixels->height, kBitsPerPixel, pixels->rgba.data(), x1,
                                            y1, x2, y2, enableInterpolation ? 1 : 0, mask, buffer.data(), capacity);
    // Zero and above count as success here, because the status carries the line height.
    if (status < 0) return std::nullopt;
    if (lineHeight) *lineHeight = uint16_t(status);
    // The size is the plain distance between the edges, without the added 1 of the progress
    // rectangles: left 12 and right 30 give a width of 18. The absolute value keeps it from going
    // negative when the edges come reversed.
    if (firstWordRect)
        *firstWordRect = KDRect{double(rect.left), double(rect.top), std::fabs(double(rect.right) - rect.left),
                                std::fabs(double(rect.bottom) - rect.top)};
    return PhraseInfosFromPhraseBuffer(buffer.data(), capacity);
}

std::optional<std::vector<KDPhraseInfo>> KDOCRController::recogPhraseWithImage(const KDImageRef& image,
                                                                                ModeMask mask,
                                                                                bool enableInterpolation) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<EnginePixels> pixels = PixelsOf(image);
    if (!pixels) return std::nullopt;
    std::vector<uint16_t> buffer(kLinesOfPixelsUnits, 0);
    // The corners run from 0,0 to the full pixel width and height, so the rectangle covers the
    // whole image.
    const int status = api::RecognizeLinesInRect(pixels->width, pixels->height, kBitsPerPixel, pixels->rgba.data(),
                                                 api::PackCorner(0, 0), api::PackCorner(pixels->width, pixels->height),
                                                 enableInterpolation ? 1 : 0, mask, buffer.data(),
                                                 kLinesOfPixelsUnits);
    // Unlike the point form, a positive status is a failure here too.
    if (status != 0) return std::nullopt;
    return PhraseInfosFromPhraseBuffer(buffer.data(), kLinesOfPixelsUnits);
}

std::optional<std::vector<LineModelRef>> KDOCRController::snapshptRecognizeFromImageFile(
    const std::optional<std::string>& path, ModeMask mask) {
    if (!path) return std::nullopt;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // 327,680 bytes: on the heap, not on a background thread's stack.
    std::vector<api::LineRecord> records(kLinesOfFileRecords, api::LineRecord{});
    const int status = api::RecognizeLinesFromImageFile(path->c_str(), 0, -1, -1, -1, -1, 0, mask, records.data(),
                                                        kLinesOfFileRecords);
    // An engine failure gives an empty list, which keeps none for the missing path alone.
    if (status < 0) return std::vector<LineModelRef>{};
    return LineModelsFromLineRecords(records.data(), kLinesOfFileRecords);
}

std::optional<std::vector<LineModelRef>> KDOCRController::snapshptRecognizeFromImage(const KDImageRef& image,
                                                                                    ModeMask mask) {
    KDOCRController& bridge = sharedInstance();
    // Taken before the file is written and kept through the recognition. The file form locks again
    // on the same thread, which works only because the mutex is recursive.
    std::lock_guard<std::recursive_mutex> hold(bridge.lock_);
    const std::optional<std::string> path = bridge.writeTemporaryImage(image);
    if (!path) return std::vector<LineModelRef>{};
    return bridge.snapshptRecognizeFromImageFile(*path, mask | base::kModeScreenshot);
}

ContextModelRef KDOCRController::contextModelWithImage(const KDImageRef& image, ModeMask mask, KDRect clipRect) {
    if (!image) return nullptr;
    const KDSize size = image->size();
    // A clip with a zero width or height skips the bounds test. Otherwise all four edges must lie
    // within size(), not the pixel size: on an 800 wide image, x 700 with width 200 reaches 900
    // and gives none.
    const bool clipEmpty = clipRect.width == 0 || clipRect.height == 0;
    const bool clipInside = clipRect.x >= 0 && clipRect.y >= 0 && clipRect.x + clipRect.width <= size.width &&
                            clipRect.y + clipRect.height <= size.height;
    if (!clipEmpty && !clipInside) return nullptr;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<EnginePixels> pixels = PixelsOf(image);
    if (!pixels) return nullptr;
    // The zero fill matters: since the status is ignored, it is what makes an untouched buffer
    // read as a page without blocks.
    std::vector<uint16_t> buffer(kPageUnits, 0);
    // The result is not looked at: a failure leaves the block count 0.
    api::RecognizeContextFromPixels(pixels->rgba.data(), pixels->width, pixels->height, kBitsPerPixel, mask,
                                    buffer.data(), kPageUnits, PostProgress, kProgressClientTag);
    // The model gets the image's size(), whereas the engine was given the pixel dimensions; the
    // two can differ.
    return ContextModelFromContextBuffer(buffer.data(), kPageUnits, size);
}

std::optional<std::vector<KDPhraseInfo>> KDOCRController::recogSinglePhraseWithImage(
    const KDImageRef& image, ModeMask mask, int orientation, std::optional<std::string>* parameterDetail,
    bool saveToFiles, const std::optional<std::string>& pathOfImageRaw,
    const std::optional<std::string>& pathOfSDKResult) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<EnginePixels> pixels = PixelsOf(image);
    if (!pixels) return std::nullopt;
    // Zeroed records, counted as 5,120 here and passed to the engine as 25,600 units.
    std::vector<api::SinglePhraseRecord> records(kPenScanRecords, api::SinglePhraseRecord{});
    const int status = api::RecognizeSinglePhrase(pixels->width, pixels->height, kBitsPerPixel, pixels->rgba.data(),
                                                  mask, orientation, 0, records.data(), kPenScanUnits, nullptr,
                                                  nullptr);
    // Written before the status is tested, so the input of a failed recognition is kept as well. A
    // failed write does not change the method's answer.
    if (saveToFiles && pathOfImageRaw)
        WriteFileNoFollow(*pathOfImageRaw, pixels->rgba.data(), pixels->rgba.size());
    // Filled only when the slot is given and still empty, so text already there survives. It also
    // comes before the status test, which lets a caller read the status and parameters of a failed
    // call.
    if (parameterDetail && !parameterDetail->has_value()) {
        char text[512];
        std::snprintf(text, sizeof text,
                      "iResult:%i\nImageWidth:%i\nImageHeight:%i\nbitCount:%i\nmode:%lu\niFlowOrient:%i\n"
                      "rightHand:%i\npResult:%p\nnResultSize:%i\nrawBufferDataLength:%i",
                      status, pixels->width, pixels->height, kBitsPerPixel, static_cast<unsigned long>(mask),
                      orientation, 0, static_cast<const void*>(records.data()), kPenScanUnits,
                      int(pixels->rgba.size()));
        *parameterDetail = std::string(text);
    }
    if (status != 0) return std::nullopt;
    // Reached only after status 0, so a failed call leaves this path as it was, unlike the raw
    // image file.
    if (saveToFiles && pathOfSDKResult) {
        const auto* bytes = reinterpret_cast<const char*>(records.data());
        platform::AtomicWriteFile(*pathOfSDKResult,
                                  std::string_view(bytes, records.size() * sizeof(api::SinglePhraseRecord)));
    }
    return PhraseInfosFromSinglePhraseRecords(records.data(), kPenScanRecords, orientation, pixels->height,
                                              [this](uint16_t code) { return stringConvertedToSurrogateFromWord(&code); });
}

std::optional<std::vector<KDPhraseInfo>> KDOCRController::extractLineRectDataFromImage(const KDImageRef& image,
                                                                                        int orientation,
                                                                                        ModeMask mask,
                                                                                        const void* abbyyResult) {
    // The word-box record is passed to the engine as an untyped pointer; the caller must keep it
    // valid for the whole call.
    if (!image || abbyyResult == nullptr) return std::nullopt;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<EnginePixels> pixels = PixelsOf(image);
    if (!pixels) return std::nullopt;
    std::vector<api::SinglePhraseRecord> records(kPenScanRecords, api::SinglePhraseRecord{});
    const int status = api::ExtractLineRects(pixels->width, pixels->height, kBitsPerPixel, pixels->rgba.data(), mask,
                                             orientation, 0, abbyyResult, records.data(), kPenScanUnits);
    // A failed engine call is an empty list here, whereas recogSinglePhraseWithImage answers none
    // for it.
    if (status != 0) return std::vector<KDPhraseInfo>{};
    return PhraseInfosFromSinglePhraseRecords(records.data(), kPenScanRecords, orientation, pixels->height,
                                              [this](uint16_t code) { return stringConvertedToSurrogateFromWord(&code); });
}

}  // namespace lexiscope::ocr
