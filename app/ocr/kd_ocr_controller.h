// KDOCRController: the OCR bridge, the one object through which the
// application reaches the OCR engine. It exists once per process, hands the
// engine its data folder when it is made, serialises every engine call (and
// the temporary image file the live roads write) behind one recursive lock,
// turns images into what the engine reads and the engine's result buffers
// into result models.
//
//   sharedInstance, setEngineDataDirectory               the bridge and the engine's data folder
//   imageFilePathStringFromNSImage                       a still -> the private temporary JPEG
//   snapwandRecognizeSinglePhraseFromImage(FilePath)     the pen road: still + pen point -> WordModel
//   snapshotRecognizeSinglePhraseFromImage(File),
//   snapshptRecognizeSinglePhraseFromImageFile           the click road: screenshot + point -> text
//   stringConvertedToSurrogateFromWord                   one engine code -> text
//   dictionaryOfAvailableOCRLanguages, arrayOfAvailableOCRLanguages,
//   modeMaskFromString, modeMaskFromLanguageID, stringFromModeMask,
//   documentAnalysisLanguageByModeMask                   the OCR language table (ocr_languages.cpp)
//   recogPhraseWithImage, snapshptRecognizeFromImageFile, snapshptRecognizeFromImage,
//   contextModelWithImage, recogSinglePhraseWithImage,
//   extractLineRectDataFromImage                         recognition services (kd_ocr_services.cpp)
//   prototypeWordFromString, prefixStringWithString      word services (kd_ocr_word_services.cpp)
//   convertStarDictIdxFile, openStarDictFileMappingWithIdxFile, closeStarDictFileMapping,
//   dictionaryResultFromStarDictWithSourcePhrase,
//   dictionaryResultArrayFromStarDictWithSourcePhrase    the sorted StarDict index (kd_ocr_stardict.cpp)
//   recognizeImage (barcode), getBinarizationBitmap, freeBinarizationBitmap,
//   versionNumber, saveImageToFile, imageMemoryFromImageData   utilities (kd_ocr_utilities.cpp)
//
// Class forms: the image-taking live roads are static (they write the file,
// add the path bit and call the file form on the shared instance); the other
// operations are reached as KDOCRController::sharedInstance().operation(...).
//
// Notes
//  1. The temporary image file lives in a private per-user folder
//     ("<temp>/lexiscope-<uid>", mode 0700, owned by the user, not a link)
//     and is written with O_NOFOLLOW. When the folder or the write fails the
//     file is removed and the road answers no word without calling the
//     engine, so a road never reads the previous still.
//  2. A file-based road holds the lock from writing the file until the engine
//     has returned, so no other road can overwrite the file in between.
#pragma once

#include <any>
#include <cstdint>
#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "app/foundation/kd_error.h"
#include "app/foundation/kd_image.h"
#include "app/ocr/ocr_buffers.h"
#include "app/ocr/ocr_models.h"
#include "engine/api/point_request.h"
#include "engine/base/bitmap.h"
#include "engine/base/mode_mask.h"

namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::ocr {

using base::ModeMask;
using foundation::KDImageRef;

// Name of the temporary image file in the bridge's private folder.
inline constexpr const char* kTemporaryImageFileName = "tempImage.jpg";
// Units of the live roads' PhraseBuffer (3,060 bytes).
inline constexpr int32_t kLiveRoadBufferUnits = 1530;
// The pen point used when none is given.
inline constexpr KDPoint kDefaultPenPoint{640, 580};
// The second x that asks the engine for the line near the point.
inline constexpr int kSecondXNearPoint = api::kNearPointX2;
// The notification of the full-page road's progress and its keys.
inline constexpr const char* kRecognizeImageProcessNotification = "KDOCRController_RecognizeImageProcessNotification";
inline constexpr const char* kUserInfoKey_RectType = "UserInfoKey_RectType";
inline constexpr const char* kUserInfoKey_RectInfo = "UserInfoKey_RectInfo";
inline constexpr const char* kRectType_Block = "RectType_Block";
inline constexpr const char* kRectType_Line = "RectType_Line";
// The client tag the page road passes so that the engine reports blocks and lines.
inline constexpr const char* kProgressClientTag = "kandrel";

// What the engine answered on a live road, for callers that show it whole
// (the command line): the result code and every phrase record in order.
struct KDOCRRoadAnswer {
    bool engineCalled = false;  // false when the temporary file could not be written
    int status = 0;             // the line height (0 or more) or a negative engine status
    std::vector<KDPhraseInfo> phrases;
    // Why a negative status came about (base::StatusCause), when the engine named it.
    int cause = 0;
    // 2 when the engine read the image at double size: the line height in the
    // status is then twice the caller's pixels. 1 otherwise.
    int analysisScale = 1;
};

class KDOCRController {
public:
    // The bridge, made on first use (thread-safe) and kept for the process.
    // Making it hands the engine the main bundle's resource folder.
    static KDOCRController& sharedInstance();

    // Hands the engine another data folder (under the lock); false when the
    // engine refuses the path (too long).
    bool setEngineDataDirectory(const std::string& folder);

    // The private folder of the temporary image file (tests point it elsewhere).
    std::string temporaryFolder();
    void setTemporaryFolder(const std::string& folder);

    // ---- live roads ------------------------------------------------------

    // Writes the image as JPEG to the temporary file; the path, or none when
    // the folder cannot be made private or the write fails (the file is then removed).
    static std::optional<std::string> imageFilePathStringFromNSImage(const KDImageRef& image);

    // The pen road: writes the still, adds the pen-camera bit 0x100000, and
    // reads the word at the point. Never null: no word and a zero frame when
    // nothing was found.
    static WordModelRef snapwandRecognizeSinglePhraseFromImage(const KDImageRef& still, ModeMask mask, KDPoint point);
    static WordModelRef snapwandRecognizeSinglePhraseFromImage(const KDImageRef& still, ModeMask mask);
    // The pen road proper over a file (the mask passed unchanged); `answer`,
    // when given, receives the engine's result code and every record.
    WordModelRef snapwandRecognizeSinglePhraseFromImageFilePath(const std::string& path, ModeMask mask, KDPoint point,
                                                                KDOCRRoadAnswer* answer = nullptr);
    WordModelRef snapwandRecognizeSinglePhraseFromImageFilePath(const std::string& path, ModeMask mask);

    // The click road: writes the screenshot, adds the screen bit 0x200000;
    // the first phrase's text ("" for an empty text) or none.
    static std::optional<std::string> snapshotRecognizeSinglePhraseFromImage(const KDImageRef& screenshot,
                                                                             KDPoint point, ModeMask mask);
    // Adds 0x200000 to the mask and calls the file form.
    static std::optional<std::string> snapshotRecognizeSinglePhraseFromImageFile(const std::string& path,
                                                                                 KDPoint point, ModeMask mask);
    // The click road proper over a file (the mask passed unchanged).
    std::optional<std::string> snapshptRecognizeSinglePhraseFromImageFile(const std::string& path, KDPoint point,
                                                                          ModeMask mask,
                                                                          KDOCRRoadAnswer* answer = nullptr);

    // The live road over a file whose format is taken from its signature (a
    // BMP named .jpg is read as a BMP), with the mask passed unchanged: the
    // command line's road. `answer` gets the whole answer.
    void recognizePhraseInImageFileBySignature(const std::string& path, KDPoint point, ModeMask mask,
                                               KDOCRRoadAnswer* answer);

    // One engine code as text: supplementary private-use codes become their
    // character (high surrogate first); code 0 gives ""; none when the engine
    // writes no unit.
    std::optional<std::string> stringConvertedToSurrogateFromWord(const uint16_t* code);

    // ---- the OCR language table (no engine call, no lock) -----------------

    // The 36 offered OCR languages and their masks (one map for the process).
    static const std::map<std::string, uint32_t>& dictionaryOfAvailableOCRLanguages();
    // Their keys sorted by plain comparison (one list for the process).
    static const std::vector<std::string>& arrayOfAvailableOCRLanguages();
    // The mask of a language identifier or of its localised name; 0 when none matches.
    static ModeMask modeMaskFromString(const std::optional<std::string>& name);
    static ModeMask modeMaskFromString(const std::optional<std::string>& name, const platform::Bundle& bundle);
    // The table's value of an identifier; 5 (English) when it is not there.
    static ModeMask modeMaskFromLanguageID(const std::string& identifier);
    // An identifier of the conversion table for a mask: the first key whose
    // mask equals it, else the first whose language number equals the
    // mask's; none when no key has that language.
    static std::optional<std::string> stringFromModeMask(ModeMask mask);
    // 2 for masks whose low 8 bits are below 5, 1 otherwise.
    static uint16_t documentAnalysisLanguageByModeMask(ModeMask mask);

    // ---- recognition services ----------------------------------------------

    // The phrase at point 1 (one-point engine call when x1 > 0 and x2 <= 0)
    // or between the two points; none for no image or a failed call.
    std::optional<std::vector<KDPhraseInfo>> recogPhraseWithImage(const KDImageRef& image, KDPoint point1,
                                                                  KDPoint point2, ModeMask mask,
                                                                  bool enableInterpolation, uint64_t* lineHeight,
                                                                  KDRect* firstWordRect);
    // Every text line of the image's pixels; none unless the engine answers 0.
    std::optional<std::vector<KDPhraseInfo>> recogPhraseWithImage(const KDImageRef& image, ModeMask mask,
                                                                  bool enableInterpolation);
    // Every text line of an image file as line models of one-character
    // words (empty on failure); none only for no path.
    std::optional<std::vector<LineModelRef>> snapshptRecognizeFromImageFile(const std::optional<std::string>& path,
                                                                           ModeMask mask);
    // Writes the temporary file and reads its lines with 0x200000 added.
    static std::optional<std::vector<LineModelRef>> snapshptRecognizeFromImage(const KDImageRef& image,
                                                                              ModeMask mask);
    // The whole page; none for no image or a clip that is not empty and not
    // inside the image. Progress is posted as notifications on the calling thread.
    ContextModelRef contextModelWithImage(const KDImageRef& image, ModeMask mask, KDRect clipRect);
    ContextModelRef contextModelWithImage(const KDImageRef& image, ModeMask mask) {
        return contextModelWithImage(image, mask, KDRect{});
    }
    // The characters of a pen-scan image; none for no image or a failed call.
    // With saveToFiles, the RGBA bytes and the whole result buffer are written
    // to the two paths (each written only when given).
    std::optional<std::vector<KDPhraseInfo>> recogSinglePhraseWithImage(
        const KDImageRef& image, ModeMask mask, int orientation, std::optional<std::string>* parameterDetail,
        bool saveToFiles, const std::optional<std::string>& pathOfImageRaw,
        const std::optional<std::string>& pathOfSDKResult);
    // Line boxes of word boxes recognised elsewhere; none for no image or
    // record, empty on an engine failure.
    std::optional<std::vector<KDPhraseInfo>> extractLineRectDataFromImage(const KDImageRef& image, int orientation,
                                                                          ModeMask mask, const void* abbyyResult);

    // ---- word services -----------------------------------------------------

    // The base form of a word in the mask's language; none when the engine
    // has none (or cannot load the language), or for text that is not UTF-8.
    std::optional<std::string> prototypeWordFromString(const std::string& word, ModeMask mask);
    // At most maxPredictionCount words (capped at 32,767, the engine's limit)
    // that start with the prefix, in the engine's order; none when the engine
    // fails, for a count below 1 or for text that is not UTF-8; an empty list
    // when nothing is predicted.
    std::optional<std::vector<std::string>> prefixStringWithString(const std::string& prefix, ModeMask mask,
                                                                   int64_t maxPredictionCount);

    // ---- the sorted StarDict index -------------------------------------------
    // Failures return false or none and, when an error slot is given, put an
    // error there (replacing what it holds): domain "KDOCRController", code 2,
    // the message as failure reason. Paths go to the engine as UTF-8 bytes.

    // Converts a StarDict ".idx" into the engine's sorted index at targetPath.
    bool convertStarDictIdxFile(const std::optional<std::string>& sourceIdxFilePath,
                                const std::optional<std::string>& targetIdxFilePath, foundation::KDErrorRef* error);
    // Maps a sorted index and its ".dict" text as the open dictionary; false
    // without an error when the engine cannot map them (a damaged index).
    bool openStarDictFileMappingWithIdxFile(const std::optional<std::string>& idxFilePath,
                                            const std::optional<std::string>& dictFilePath,
                                            foundation::KDErrorRef* error);
    void closeStarDictFileMapping();
    // The definition of a phrase in the open dictionary (0 bytes in it become
    // line feeds); none when absent, or when the definition is not UTF-8.
    std::optional<std::string> dictionaryResultFromStarDictWithSourcePhrase(const std::optional<std::string>& phrase,
                                                                           foundation::KDErrorRef* error);
    // The definitions of up to three index entries equal to the phrase, in
    // index order; a definition that is not UTF-8 comes with U+FFFD in place
    // of each bad sequence.
    std::optional<std::vector<std::string>> dictionaryResultArrayFromStarDictWithSourcePhrase(
        const std::optional<std::string>& phrase, foundation::KDErrorRef* error);

    // ---- utilities -------------------------------------------------------------

    // The text of a 1-D barcode in the image, trying the symbologies of the
    // mask (bit 0 Code 128 ... bit 10 POSTNET); none when no image record can
    // be made or nothing is read.
    std::optional<std::string> recognizeImage(const KDImageRef& image, uint16_t barcodeMode);
    // Binarises a clip (pixels, origin top left) of the image into a new
    // 1-bit record at *bitmap (doubled with interpolation). False for a
    // missing record address or image, an empty clip or one not inside the
    // image, or a failed binarisation; the caller frees whatever record it
    // received, also with false.
    bool getBinarizationBitmap(base::BITMAPPTR* bitmap, const KDImageRef& image, KDRect clipRect,
                               bool interpolation);
    // The same over RGBA bytes of an image of imageSize pixels (rows bottom-up,
    // width x 4 bytes each); false as well when the bytes are fewer than that.
    bool getBinarizationBitmap(base::BITMAPPTR* bitmap, const std::vector<uint8_t>* rgbaData, KDSize imageSize,
                               KDRect clipRect, bool interpolation);
    // Releases a record made by the binarisation.
    void freeBinarizationBitmap(base::BITMAPPTR* bitmap);
    // The engine's version text ("OcrEngine Version : ...").
    std::string versionNumber();
    // Does nothing: takes the bridge lock and releases it.
    void saveImageToFile(const KDImageRef& image, const std::any& phraseInfo, const std::any& optionInfo);
    // An image record pointing into the bytes of a whole BMP file (header at
    // byte 14, palette after it, bits at the file's bits offset); rows stored
    // top-down are turned bottom-up in place and the height made positive.
    // None when the bytes do not hold the headers, the palette and every row.
    // The header pointer is only 2-byte aligned: read its fields with memcpy.
    std::optional<base::BITMAPPTR> imageMemoryFromImageData(std::vector<uint8_t>* bmpFileBytes);

    // The bridge lock (recursive), for the services in other files.
    std::recursive_mutex& lock() { return lock_; }

private:
    KDOCRController();
    // The engine call of both live roads: the first record, or none when the
    // engine failed or found nothing; `answer` (when given) gets the whole answer.
    std::optional<PhraseRecord> recognizeAtPointInFile(const std::string& path, KDPoint point, ModeMask mask,
                                                       KDOCRRoadAnswer* answer, bool bySignature = false);
    // Writes the image to the private temporary file (lock held).
    std::optional<std::string> writeTemporaryImage(const KDImageRef& image);
    // The temporary folder, chosen at its first use (lock held).
    const std::string& temporaryFolderLocked();

    std::recursive_mutex lock_;
    std::optional<std::string> temporaryFolder_;  // none until first used or set
};

// The private per-user folder below a temporary folder ("<temp>/lexiscope-<uid>").
std::string DefaultTemporaryFolder();

// A point coordinate as the engine takes it: truncated toward zero and kept
// in the signed 16-bit range (NaN gives 0).
int EngineCoordinate(double value);

}  // namespace lexiscope::ocr
