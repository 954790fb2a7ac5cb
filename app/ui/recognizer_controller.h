// RecognizerController: turns a camera still or a screenshot into a
// recognised word for the application's screens. It builds the recognition
// mode mask from the source language and the recognition settings, takes the
// calibrated pen point (or the default one), calls the OCR bridge, crops the
// still to the word and hands the result to its delegate. It also computes
// the calibrated pen point from a still of the calibration word.
//
//   modeMaskFronOCRLanguageAndUserSetting      language id + settings -> ModeMask
//   penPoint                                   the calibrated point, (640, 580) when none
//   recognizeSinglePhraseFromSnapwandImage     the pen road
//   recognizeSinglePhraseFromSnapshotImage     the screen-click road
//   getCalibrateCorrdinateFromSnapwandImage    the calibration road
//   recognizeSnapshotImage, recognizeScanPenImage,
//   addRecognizeOperationWithImage             roads nothing starts (whole screenshot, pen scan)
//   isCurrentOCRLanguageAsian, isCurrentOCRLanguageNeedToAppendSpace
//   drawOnImage                                a still with a box stroked in red (nothing sends it)
//   halfCharArray, fullCharArray,
//   fullCharStringWithHalfCharString,
//   halfCharStringWithFullCharString           the width tables and conversions
//
// Notes:
//  1. Every road runs wholly on its caller's thread and answers through the
//     delegate on that thread; the bridge serialises the engine work.
//  2. The source language comes from a provider (unless replaced, the
//     source language of the dictionary controller's dictionary preference); the bridge calls go
//     through RecognitionBridge, the OCR bridge's class operations unless replaced.
//  3. Width conversion: occurrences are found in the given text; where two
//     entries' occurrences overlap, the longer entry wins ("——" is one "_",
//     not two "&"), then the earlier table entry.
#pragma once

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_image.h"
#include "app/ocr/kd_ocr_controller.h"
#include "app/ocr/ocr_models.h"

namespace lexiscope::ui {

using foundation::KDImageRef;
using foundation::KDPoint;
using foundation::KDRect;

// Mode-mask bits the settings add.
inline constexpr uint32_t kModeHongKongCharacters = 0x30000;
inline constexpr uint32_t kModeLeftHand = 0x400000;
inline constexpr uint32_t kModeHorizontal = 0x1000;
inline constexpr uint32_t kModeVertical = 0x2000;
// The calibration still is read as English with no other bits.
inline constexpr uint32_t kCalibrationModeMask = 5;
// The calibration word, compared lower-cased, and how far below the word the pen tip is.
inline constexpr const char* kCalibrationWord = "provide";
inline constexpr double kCalibrationPenTipBelowWord = 60;
// Orientation the pen-scan road passes to the bridge.
inline constexpr int kPenScanOrientation = 1032;
// The box drawOnImage strokes.
inline constexpr double kBoxLineWidth = 6;
// Entries of each width table.
inline constexpr size_t kWidthTableEntries = 30;

class RecognizerController;

// The receiver of recognition results; every callback is optional (does
// nothing unless overridden) and arrives on the thread that ran the road.
class RecognizeControllerDelegate {
public:
    virtual ~RecognizeControllerDelegate() = default;
    // The pen road: the word and the still cropped to its box.
    virtual void didRecognizeControllerSnapwandRecognizeSinglePhraseResult(RecognizerController& /*controller*/,
                                                                           const std::string& /*word*/,
                                                                           const KDImageRef& /*crop*/) {}
    // The screen-click road: the phrase and the whole screenshot.
    virtual void didRecognizeControllerSnapshotRecognizedSinglePhraseResult(RecognizerController& /*controller*/,
                                                                            const std::string& /*phrase*/,
                                                                            const KDImageRef& /*screenshot*/) {}
    // The calibration road: the calibrated point ((0, 0) when the word was not
    // found) and the still cropped to the recognised word's box (null for no box).
    virtual void didRecognizeControllerGetCalibratedCorrindate(RecognizerController& /*controller*/, KDPoint /*point*/,
                                                               const KDImageRef& /*crop*/) {}
    // The pen-scan road.
    virtual void didRecognizeControllerRecognizedResultArray(
        RecognizerController& /*controller*/, const std::optional<std::vector<ocr::KDPhraseInfo>>& /*phrases*/,
        const KDImageRef& /*image*/) {}
    // The whole-screenshot road.
    virtual void didRecognizeControllerSnapshotRecognizedResult(
        RecognizerController& /*controller*/, const std::optional<std::vector<ocr::LineModelRef>>& /*lines*/,
        const KDImageRef& /*screenshot*/) {}
};

// The bridge operations the roads use (the OCR bridge's by default).
struct RecognitionBridge {
    std::function<ocr::ModeMask(const std::optional<std::string>& language)> modeMaskFromString;
    std::function<ocr::WordModelRef(const KDImageRef& still, ocr::ModeMask mask, KDPoint point)> snapwandAtPoint;
    std::function<ocr::WordModelRef(const KDImageRef& still, ocr::ModeMask mask)> snapwand;
    std::function<std::optional<std::string>(const KDImageRef& screenshot, KDPoint point, ocr::ModeMask mask)>
        snapshotAtPoint;
    std::function<std::optional<std::vector<ocr::LineModelRef>>(const KDImageRef& image, ocr::ModeMask mask)> snapshotLines;
    std::function<std::optional<std::vector<ocr::KDPhraseInfo>>(const KDImageRef& image, ocr::ModeMask mask,
                                                                int orientation)>
        scanPen;

    // The OCR bridge's class operations.
    static RecognitionBridge OCRController();
};

class RecognizerController {
public:
    RecognizerController();
    ~RecognizerController();
    RecognizerController(const RecognizerController&) = delete;
    RecognizerController& operator=(const RecognizerController&) = delete;

    // The shared controller, made on first use (thread-safe) and kept for the process.
    static RecognizerController& sharedInstance();

    // The class operations, forwarding to the shared controller.
    struct Class {
        static void setDelegate(RecognizeControllerDelegate* delegate);
        static void recognizeSinglePhraseFromSnapwandImage(const KDImageRef& still);
        static void recognizeSinglePhraseFromSnapshotImage(const KDImageRef& screenshot, KDPoint point);
        static void getCalibrateCorrdinateFromSnapwandImage(const KDImageRef& still);
        static void recognizeSnapshotImage(const KDImageRef& screenshot);
        static bool isCurrentOCRLanguageAsian();
        static bool isCurrentOCRLanguageNeedToAppendSpace();
    };

    // ---- mode mask and pen point ----

    // The bridge's mask of `language` (0 when unknown), plus 0x30000 when the
    // Hong Kong setting is not 0 (a missing setting reads -99), 0x400000 when
    // the hand setting is exactly 0 (left hand), and 0x2000 when the text
    // direction is not 0, else 0x1000.
    ocr::ModeMask modeMaskFronOCRLanguageAndUserSetting(const std::optional<std::string>& language) const;
    // The stored calibrated point; (640, 580) when both coordinates are 0 or nothing is stored.
    static KDPoint penPoint();

    // ---- roads ----

    void recognizeSinglePhraseFromSnapwandImage(const KDImageRef& still);
    void recognizeSinglePhraseFromSnapshotImage(const KDImageRef& screenshot, KDPoint point);
    void getCalibrateCorrdinateFromSnapwandImage(const KDImageRef& still);
    void recognizeSnapshotImage(const KDImageRef& screenshot);
    void recognizeScanPenImage(const KDImageRef& image);
    // Queues recognizeScanPenImage on a background queue when no such
    // operation is waiting or running; otherwise the image is dropped.
    void addRecognizeOperationWithImage(const KDImageRef& image);
    // Operations queued by addRecognizeOperationWithImage and not yet finished.
    int recognizeQueueOperationCount() const { return queuedOperations_.load(); }

    bool isCurrentOCRLanguageAsian() const;
    bool isCurrentOCRLanguageNeedToAppendSpace() const;

    // A copy of the image with `rect` (pixels, origin top left) stroked in
    // opaque red, 6 pixels wide centred on its edges; null for no image.
    static KDImageRef drawOnImage(const KDImageRef& image, KDRect rect);

    // ---- width tables ----
    static std::vector<std::string> halfCharArray();
    static std::vector<std::string> fullCharArray();
    static std::string fullCharStringWithHalfCharString(const std::string& text);
    static std::string halfCharStringWithFullCharString(const std::string& text);

    // ---- collaborators ----
    RecognizeControllerDelegate* delegate() const { return delegate_.load(); }
    void setDelegate(RecognizeControllerDelegate* delegate) { delegate_.store(delegate); }
    // The current source language (none: no language); an empty provider gives none.
    void setSourceLanguageProvider(std::function<std::optional<std::string>()> provider);
    std::optional<std::string> sourceLanguage() const;
    // Replaces the bridge operations (tests); the OCR bridge's again with RecognitionBridge::OCRController().
    void setBridge(RecognitionBridge bridge);

private:
    ocr::ModeMask currentModeMask() const;

    std::atomic<RecognizeControllerDelegate*> delegate_{nullptr};
    std::atomic<int> queuedOperations_{0};
    mutable std::mutex mutex_;  // guards the two collaborators below
    std::function<std::optional<std::string>()> sourceLanguageProvider_;
    RecognitionBridge bridge_;
};

}  // namespace lexiscope::ui
