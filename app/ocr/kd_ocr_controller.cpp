// KDOCRController: the bridge object, its temporary image file and its two
// live roads (pen still -> WordModel, screenshot click -> text), and the one
// engine code -> text conversion. See kd_ocr_controller.h.
//
// Road: image -> private temporary JPEG -> engine (phrase at the point) ->
// PhraseBuffer -> first record -> WordModel / text.
#include "app/ocr/kd_ocr_controller.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstring>
#include <vector>

#include <glib.h>

#include "app/ocr/ocr_buffers.h"
#include "engine/base/code_tables.h"
#include "engine/base/engine_state.h"
#include "engine/api/phrase_at_point.h"
#include "engine/base/phrase_buffer.h"
#include "platform/bundle.h"
#include "platform/log.h"
#include "platform/standard_folders.h"

namespace lexiscope::ocr {
namespace {

// JPEG quality factor of the temporary file (the encoder's usual default).
constexpr double kTemporaryJpegQuality = 0.75;
// The system log's domain (debug level: shown when G_MESSAGES_DEBUG names it).
constexpr const char* kSystemLogDomain = "lexiscope";

// Makes `folder` (mode 0700) or checks the one there: a real folder, owned by
// this user, closed to everyone else. False otherwise.
bool EnsurePrivateFolder(const std::string& folder) {
    // An empty name would make the picture's path start at the root folder.
    if (folder.empty()) return false;
    // Creates the last level only, so the parent must exist. A folder already there is no error
    // yet; the checks below decide.
    if (mkdir(folder.c_str(), 0700) != 0 && errno != EEXIST) return false;
    struct stat st {};
    // lstat looks at the entry itself, so a link to a folder is seen as a link and fails S_ISDIR,
    // where stat would have followed it.
    if (lstat(folder.c_str(), &st) != 0) return false;
    // 077 covers every right of group and others: mode 0700 leaves 0 and passes, 0750 leaves 050
    // and is refused.
    return S_ISDIR(st.st_mode) && st.st_uid == geteuid() && (st.st_mode & 077) == 0;
}

// Writes all bytes to `path` without following a link there; false on any
// failure (the caller then removes whatever is at the path, a link included).
bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes) {
    // O_TRUNC drops an older, longer picture whose tail would otherwise remain behind the new one.
    // O_NOFOLLOW makes the open fail if the last part of the path is a link. The mode 0600 takes
    // effect only when the file is created.
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) return false;
    size_t done = 0;
    bool ok = true;
    while (done < bytes.size()) {
        const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
        // A signal interrupted the call before anything was written, so the same bytes are tried
        // again.
        if (n < 0 && errno == EINTR) continue;
        // Zero counts as a failure too, since going on without progress could loop forever.
        if (n <= 0) {
            ok = false;
            break;
        }
        // write may take only a part: of 10000 bytes, 4096 may go first, and the next turn starts
        // at 4096 with 5904 left.
        done += size_t(n);
    }
    // Some file systems report a failed write only on closing, so this result counts as well.
    if (close(fd) != 0) ok = false;
    return ok;
}

}  // namespace

// The user id keeps the users of one machine in separate folders. The parts are joined without a
// slash, so the temp folder must end in one: "/tmp/" and id 1000 give "/tmp/lexiscope-1000".
std::string DefaultTemporaryFolder() {
    return platform::StandardFolders::FromSystem().temp + "lexiscope-" + std::to_string(geteuid());
}

// Cuts the fraction towards zero and clamps to the 16-bit range: 12.9 gives 12, -3.7 gives -3, 1e9
// gives 32767. The clamp comes before the cast because converting a double that does not fit an
// int is undefined.
int EngineCoordinate(double value) {
    // Must come first: NaN compares false with both bounds and would reach the cast.
    if (std::isnan(value)) return 0;
    const double t = std::trunc(value);
    if (t < INT16_MIN) return INT16_MIN;
    if (t > INT16_MAX) return INT16_MAX;
    return int(t);
}

KDOCRController::KDOCRController() {
    // The bundle's root is the starting value, with a slash appended; setEngineDataDirectory()
    // passes its folder on exactly as given.
    base::SetEngineDataDirectory((platform::Bundle::Main().root() + "/").c_str());
}

KDOCRController& KDOCRController::sharedInstance() {
    static KDOCRController* instance = new KDOCRController();  // made once, thread-safe; lives for the process
    return *instance;
}

bool KDOCRController::setEngineDataDirectory(const std::string& folder) {
    // The recognitions hold the same lock, so the directory cannot change through this call while
    // one is running.
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return base::SetEngineDataDirectory(folder.c_str());
}

// The caller must hold lock_. The reference points at the member itself, which
// setTemporaryFolder() overwrites, so it must not be kept after the lock is released;
// temporaryFolder() returns a copy for that reason.
const std::string& KDOCRController::temporaryFolderLocked() {
    // Chosen on first use: a query on an image file never needs it.
    if (!temporaryFolder_) temporaryFolder_ = DefaultTemporaryFolder();
    return *temporaryFolder_;
}

std::string KDOCRController::temporaryFolder() {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    return temporaryFolderLocked();
}

void KDOCRController::setTemporaryFolder(const std::string& folder) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // Taken without any check; writeTemporaryImage() tests the folder each time it writes.
    temporaryFolder_ = folder;
}

// The file name is fixed, so each picture replaces the one before. A caller that hands the path to
// the engine must hold lock_ from this call until the engine returns; the lock is recursive, so
// taking it again here is fine.
std::optional<std::string> KDOCRController::writeTemporaryImage(const KDImageRef& image) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::string& folder = temporaryFolderLocked();
    const std::string path = folder + "/" + kTemporaryImageFileName;
    // Comes before the unlink below, so nothing is written or removed in a folder that fails the
    // check.
    if (!EnsurePrivateFolder(folder)) {
        platform::LogWarning("OCR bridge: the temporary folder " + folder + " is not private; no recognition");
        return std::nullopt;
    }
    std::optional<std::vector<uint8_t>> jpeg;
    // A null image leaves jpeg empty and ends in the same removal as a failed encoding or write.
    if (image) jpeg = image->jpegRepresentationWithCompressQuality(kTemporaryJpegQuality);
    if (!jpeg || !WritePrivateFile(path, *jpeg)) {
        unlink(path.c_str());  // never leave the previous still (nor a planted link) for the engine
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> KDOCRController::imageFilePathStringFromNSImage(const KDImageRef& image) {
    // The lock is released on return, so the file behind the path may be replaced by the next
    // picture written.
    return sharedInstance().writeTemporaryImage(image);
}

// All roads meet here. The point is narrowed to engine coordinates, one of two engine calls fills
// the buffer, and a negative status means failure. The mask is used as given; the public entry
// points add their own mode bits.
std::optional<PhraseRecord> KDOCRController::recognizeAtPointInFile(const std::string& path, KDPoint point,
                                                                  ModeMask mask, KDOCRRoadAnswer* answer,
                                                                  bool bySignature) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    std::vector<uint16_t> buffer(kLiveRoadBufferUnits, 0);  // allocated per call, released on return
    base::FirstWordRect rect{};
    const int x = EngineCoordinate(point.x), y = EngineCoordinate(point.y);
    const int status =
        bySignature ? api::RecognizePhraseFromImageFileBySignature(path.c_str(), 0, x, y, kSecondXNearPoint, mask,
                                                                   buffer.data(), kLiveRoadBufferUnits, &rect)
                    : api::RecognizePhraseFromImageFile(path.c_str(), 0, x, y, kSecondXNearPoint, 0, mask,
                                                        buffer.data(), kLiveRoadBufferUnits, &rect);
    // Cause and scale are read from the engine's own state, so they must be fetched before another
    // call into it; the lock held here keeps the other roads out.
    if (answer) {
        answer->engineCalled = true;
        answer->status = status;
        answer->cause = static_cast<int>(base::LastStatusCause());
        answer->analysisScale = base::LastAnalysisScale();
        // Cleared even on failure, so an answer object used again does not show the phrases of an
        // earlier call.
        answer->phrases.clear();
        if (status >= 0) answer->phrases = PhraseInfosFromPhraseBuffer(buffer.data(), kLiveRoadBufferUnits);
    }
    if (status < 0) return std::nullopt;
    return FirstPhraseRecord(buffer.data(), kLiveRoadBufferUnits);
}

// Never returns null: without a phrase the model is a fresh, default one, so callers test its
// content, not the pointer.
WordModelRef KDOCRController::snapwandRecognizeSinglePhraseFromImageFilePath(const std::string& path, ModeMask mask,
                                                                             KDPoint point, KDOCRRoadAnswer* answer) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<PhraseRecord> first = recognizeAtPointInFile(path, point, mask, answer);
    auto model = std::make_shared<WordModel>();
    if (first) {
        model->word = first->text;
        // Turns edges into origin and size: left 10, top 20, right 50, bottom 35 give 10, 20, 40,
        // 15.
        model->frame = KDRect{double(first->left), double(first->top), double(first->right - first->left),
                              double(first->bottom - first->top)};
    }
    g_log(kSystemLogDomain, G_LOG_LEVEL_DEBUG, "resultWordModel:%s", model->description().c_str());
    return model;
}

// Adds no mode bit to the mask; only the version that starts from an image sets the pen camera
// bit.
WordModelRef KDOCRController::snapwandRecognizeSinglePhraseFromImageFilePath(const std::string& path, ModeMask mask) {
    return snapwandRecognizeSinglePhraseFromImageFilePath(path, mask, kDefaultPenPoint);
}

WordModelRef KDOCRController::snapwandRecognizeSinglePhraseFromImage(const KDImageRef& still, ModeMask mask,
                                                                     KDPoint point) {
    KDOCRController& bridge = sharedInstance();
    // Must be a recursive lock, because the write and the recognition called below take it again
    // on the same thread.
    std::lock_guard<std::recursive_mutex> hold(bridge.lock_);  // from the write until the engine has returned
    const std::optional<std::string> path = bridge.writeTemporaryImage(still);
    // A picture that could not be written looks to the caller just like one without a phrase: a
    // default model.
    if (!path) return std::make_shared<WordModel>();
    return bridge.snapwandRecognizeSinglePhraseFromImageFilePath(*path, mask | base::kModePenCamera, point);
}

WordModelRef KDOCRController::snapwandRecognizeSinglePhraseFromImage(const KDImageRef& still, ModeMask mask) {
    return snapwandRecognizeSinglePhraseFromImage(still, mask, kDefaultPenPoint);
}

// Unlike the pen road, this one reports "no phrase" as nullopt. The mask passes through unchanged;
// the two static callers below set the screenshot bit.
std::optional<std::string> KDOCRController::snapshptRecognizeSinglePhraseFromImageFile(const std::string& path,
                                                                                      KDPoint point, ModeMask mask,
                                                                                      KDOCRRoadAnswer* answer) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    const std::optional<PhraseRecord> first = recognizeAtPointInFile(path, point, mask, answer);
    if (!first) return std::nullopt;
    return first->text;
}

void KDOCRController::recognizePhraseInImageFileBySignature(const std::string& path, KDPoint point, ModeMask mask,
                                                            KDOCRRoadAnswer* answer) {
    std::lock_guard<std::recursive_mutex> hold(lock_);
    // The record returned is dropped, so the outcome reaches the caller only through answer.
    recognizeAtPointInFile(path, point, mask, answer, true);
}

// Works on the caller's own file, so the temporary folder is neither needed nor checked.
std::optional<std::string> KDOCRController::snapshotRecognizeSinglePhraseFromImageFile(const std::string& path,
                                                                                      KDPoint point, ModeMask mask) {
    return sharedInstance().snapshptRecognizeSinglePhraseFromImageFile(path, point, mask | base::kModeScreenshot);
}

std::optional<std::string> KDOCRController::snapshotRecognizeSinglePhraseFromImage(const KDImageRef& screenshot,
                                                                                  KDPoint point, ModeMask mask) {
    KDOCRController& bridge = sharedInstance();
    // Held across the write and the recognition, so that another thread's picture cannot replace
    // this one under the shared name.
    std::lock_guard<std::recursive_mutex> hold(bridge.lock_);
    const std::optional<std::string> path = bridge.writeTemporaryImage(screenshot);
    if (!path) return std::nullopt;
    return bridge.snapshptRecognizeSinglePhraseFromImageFile(*path, point, mask | base::kModeScreenshot);
}

// Converts one engine code in three steps: code to code point, code point to UTF-16 units, units
// to UTF-8. A null pointer or a conversion that yields no units gives nullopt.
std::optional<std::string> KDOCRController::stringConvertedToSurrogateFromWord(const uint16_t* code) {
    if (code == nullptr) return std::nullopt;
    std::lock_guard<std::recursive_mutex> hold(lock_);
    uint32_t codePoint = 0;
    base::MapToSupplementary(0, code, &codePoint, 1);
    uint16_t units[4] = {0, 0, 0, 0};
    if (base::CodePointsToUtf16(0, &codePoint, units, 1) <= 0) return std::nullopt;
    // The engine stores a pair low surrogate first: take the units last first.
    std::vector<uint16_t> ordered;
    // For U+20000 the engine leaves DC00 in units[0] and D840 in units[1]; reading backwards gives
    // D840, DC00, the order UTF-16 requires. Unused slots are zero and are skipped, so a single
    // unit passes through alone.
    for (int i = 3; i >= 0; --i)
        if (units[i] != 0) ordered.push_back(units[i]);
    return Utf16UnitsToUtf8(ordered.data(), ordered.size());
}

}  // namespace lexiscope::ocr
