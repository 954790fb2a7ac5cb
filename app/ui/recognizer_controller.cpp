// The recognition controller: mode mask from the settings, the pen, click
// and calibration roads, the roads nothing starts, and the width tables.
#include "app/ui/recognizer_controller.h"

#include <algorithm>
#include <cctype>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/ui/preference_controller.h"
#include "platform/main_loop.h"

namespace lexiscope::ui {

namespace {

// The width tables: entry i of one corresponds to entry i of the other.
constexpr const char* kHalfChars[kWidthTableEntries] = {
    ",", ".", "?", ";", "'", "[", "]", "`", "<", ">", "/", ":", "\"", "{", "}",
    "~", "!", "@", "#", "$", "%", "^", "&", "*", "(", ")", "-", "=", "_", "+",
};
// Both arrays must keep the same order, because conversion pairs entries by index alone. Entries
// can be more than one character long: entry 28 (for "_") is two of the dashes that make up entry
// 22 (for "&"), which is why conversion needs an overlap rule. "@" stands for itself in both
// tables.
constexpr const char* kFullChars[kWidthTableEntries] = {
    "\uFF0C", "\u3002", "\uFF0F", "\uFF1B", "\u2018", "\uFF3B", "\uFF3D", "\uFF40", "\u300A", "\u300B",
    "\uFF1F", "\uFF1A", "\u201C", "\uFF5B", "\uFF5D", "\uFF5E", "\uFF01", "@", "\uFF03", "\u00A5",
    "\uFF05", "\u22EF\u22EF", "\u2014", "\uFF0A", "\uFF08", "\uFF09", "\uFF0D", "\uFF1D", "\u2014\u2014", "\uFF0B",
};

// The source languages that count as Asian.
constexpr const char* kAsianLanguages[] = {
    "MLS_ChineseTraditional", "MLS_ChineseSimplified", "MLS_ChineseHongKong", "MLS_Japanese", "MLS_Korean",
};

// Every entry of `from` found in `text` replaced by the entry of `to` at the same index.
std::string ConvertWidth(const std::string& text, const char* const (&from)[kWidthTableEntries],
                         const char* const (&to)[kWidthTableEntries]) {
    // One match, as a byte offset and byte length in the UTF-8 text, with the table index that
    // yields its replacement.
    struct Occurrence {
        size_t position;
        size_t length;
        size_t entry;
    };
    std::vector<Occurrence> found;
    for (size_t i = 0; i < kWidthTableEntries; ++i) {
        const std::string source = from[i];
        // The search resumes behind each match, so matches of one entry cannot overlap each other.
        // This relies on no table entry being empty: an empty string would match without moving
        // forward and the loop would not end.
        for (size_t at = text.find(source); at != std::string::npos; at = text.find(source, at + source.size()))
            found.push_back({at, source.size(), i});
    }
    // Overlaps: the longer entry, then the earlier entry, keeps its place.
    std::sort(found.begin(), found.end(), [](const Occurrence& a, const Occurrence& b) {
        // Equal elements here are matches of the same entry. These cannot overlap, so the
        // unspecified order that std::sort gives them does not change the result.
        return a.length != b.length ? a.length > b.length : a.entry < b.entry;
    });
    std::vector<Occurrence> chosen;
    for (const Occurrence& o : found) {
        // The ranges are half-open, so matches that merely touch are both kept. For three dashes
        // in a row (9 bytes), the double dash takes bytes 0 to 5, the single dashes at 0 and 3 are
        // rejected, the one at 6 stays, and the result is "_&".
        const bool overlaps = std::any_of(chosen.begin(), chosen.end(), [&](const Occurrence& c) {
            return o.position < c.position + c.length && c.position < o.position + o.length;
        });
        if (!overlaps) chosen.push_back(o);
    }
    // The matches were chosen by length and entry, but the copy below walks the text from front to
    // back. Out of order, o.position - copied would wrap around, as both are unsigned.
    std::sort(chosen.begin(), chosen.end(), [](const Occurrence& a, const Occurrence& b) { return a.position < b.position; });
    std::string out;
    size_t copied = 0;
    for (const Occurrence& o : chosen) {
        // Copies the untouched text between the previous match and this one; the length is 0 when
        // the two are adjacent.
        out.append(text, copied, o.position - copied);
        out += to[o.entry];
        copied = o.position + o.length;
    }
    // Adds what follows the last match. Without any match, copied is still 0 and the whole text
    // comes back unchanged.
    out.append(text, copied, std::string::npos);
    return out;
}

std::string LowerAscii(std::string text) {
    // The cast to unsigned char is required: std::tolower is undefined for negative values other
    // than EOF, which bytes of non-ASCII text can be where char is signed.
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

}  // namespace

// Wraps each OCR operation in a lambda that captures nothing, so copies of the bridge are
// independent and can be called without holding the controller's mutex.
RecognitionBridge RecognitionBridge::OCRController() {
    RecognitionBridge b;
    b.modeMaskFromString = [](const std::optional<std::string>& language) {
        return ocr::KDOCRController::modeMaskFromString(language);
    };
    b.snapwandAtPoint = [](const KDImageRef& still, ocr::ModeMask mask, KDPoint point) {
        return ocr::KDOCRController::snapwandRecognizeSinglePhraseFromImage(still, mask, point);
    };
    b.snapwand = [](const KDImageRef& still, ocr::ModeMask mask) {
        return ocr::KDOCRController::snapwandRecognizeSinglePhraseFromImage(still, mask);
    };
    // This operation takes the point before the mask, whereas snapwandAtPoint takes the mask
    // first.
    b.snapshotAtPoint = [](const KDImageRef& screenshot, KDPoint point, ocr::ModeMask mask) {
        return ocr::KDOCRController::snapshotRecognizeSinglePhraseFromImage(screenshot, point, mask);
    };
    b.snapshotLines = [](const KDImageRef& image, ocr::ModeMask mask) {
        return ocr::KDOCRController::snapshptRecognizeFromImage(image, mask);
    };
    b.scanPen = [](const KDImageRef& image, ocr::ModeMask mask, int orientation) {
        return ocr::KDOCRController::sharedInstance().recogSinglePhraseWithImage(image, mask, orientation, nullptr,
                                                                                 false, std::nullopt, std::nullopt);
    };
    return b;
}

// The default provider is a function rather than a stored language, so each road asks for the
// preference anew and a changed dictionary language applies from the next recognition.
RecognizerController::RecognizerController()
    : sourceLanguageProvider_([]() -> std::optional<std::string> {
          // The source language of the dictionary controller's dictionary preference.
          const auto preference = dictionary::KDDictionaryTranslationController::sharedInstance().dictionaryLanguagePreference();
          return preference ? preference->fromLanguage() : std::nullopt;
      }),
      bridge_(RecognitionBridge::OCRController()) {}
RecognizerController::~RecognizerController() = default;

RecognizerController& RecognizerController::sharedInstance() {
    // The object is never deleted, so its destructor does not run at exit and the reference stays
    // valid for background work and static destructors.
    static RecognizerController* shared = new RecognizerController();  // kept for the process
    return *shared;
}

// ---- class operations --------------------------------------------------------------

void RecognizerController::Class::setDelegate(RecognizeControllerDelegate* delegate) {
    // The delegate is kept as a plain pointer and not owned. Its owner must set another delegate
    // or null before destroying it, and no road may still be about to call it.
    sharedInstance().setDelegate(delegate);
}
void RecognizerController::Class::recognizeSinglePhraseFromSnapwandImage(const KDImageRef& still) {
    sharedInstance().recognizeSinglePhraseFromSnapwandImage(still);
}
void RecognizerController::Class::recognizeSinglePhraseFromSnapshotImage(const KDImageRef& screenshot, KDPoint point) {
    sharedInstance().recognizeSinglePhraseFromSnapshotImage(screenshot, point);
}
void RecognizerController::Class::getCalibrateCorrdinateFromSnapwandImage(const KDImageRef& still) {
    sharedInstance().getCalibrateCorrdinateFromSnapwandImage(still);
}
void RecognizerController::Class::recognizeSnapshotImage(const KDImageRef& screenshot) {
    sharedInstance().recognizeSnapshotImage(screenshot);
}
bool RecognizerController::Class::isCurrentOCRLanguageAsian() { return sharedInstance().isCurrentOCRLanguageAsian(); }
bool RecognizerController::Class::isCurrentOCRLanguageNeedToAppendSpace() {
    return sharedInstance().isCurrentOCRLanguageNeedToAppendSpace();
}

// ---- collaborators -------------------------------------------------------------------

void RecognizerController::setSourceLanguageProvider(std::function<std::optional<std::string>()> provider) {
    std::lock_guard<std::mutex> lock(mutex_);
    sourceLanguageProvider_ = std::move(provider);
}

std::optional<std::string> RecognizerController::sourceLanguage() const {
    std::function<std::optional<std::string>()> provider;
    {
        // Copies the provider under the lock and calls it after release. A provider that itself
        // calls setSourceLanguageProvider or setBridge would otherwise deadlock, since std::mutex
        // is not recursive.
        std::lock_guard<std::mutex> lock(mutex_);
        provider = sourceLanguageProvider_;
    }
    return provider ? provider() : std::nullopt;
}

void RecognizerController::setBridge(RecognitionBridge bridge) {
    // A road that has already copied its operation finishes with the old one; the replacement
    // counts from the next copy.
    std::lock_guard<std::mutex> lock(mutex_);
    bridge_ = std::move(bridge);
}

// ---- mode mask and pen point -------------------------------------------------------

ocr::ModeMask RecognizerController::modeMaskFronOCRLanguageAndUserSetting(const std::optional<std::string>& language) const {
    std::function<ocr::ModeMask(const std::optional<std::string>&)> maskOf;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        maskOf = bridge_.modeMaskFromString;
    }
    // An empty mask operation counts as an unknown language, so only the settings' bits remain.
    // With the Hong Kong setting 1, the left hand and vertical text, these give 0x30000 | 0x400000
    // | 0x2000 = 0x432000.
    ocr::ModeMask mask = maskOf ? maskOf(language) : 0;
    if (PreferenceController::useHongKongCharacter() != 0) mask |= kModeHongKongCharacters;
    // Tests for exactly 0, so a missing setting (-99) does not count as left-handed, while the
    // same -99 does switch on the Hong Kong bits above and the vertical bit below.
    if (PreferenceController::handType() == kHandTypeLeft) mask |= kModeLeftHand;
    mask |= PreferenceController::textDirection() != 0 ? kModeVertical : kModeHorizontal;
    return mask;
}

ocr::ModeMask RecognizerController::currentModeMask() const {
    return modeMaskFronOCRLanguageAndUserSetting(sourceLanguage());
}

KDPoint RecognizerController::penPoint() {
    const KDPoint stored = PreferenceController::calibratePoint();
    // Only the pair (0, 0) means "not calibrated"; a point such as (0, 50) is used as stored. A
    // failed calibration reports the same (0, 0), so storing that result leads back to the default
    // point.
    return stored.x == 0 && stored.y == 0 ? ocr::kDefaultPenPoint : stored;
}

// ---- roads ------------------------------------------------------------------------------

void RecognizerController::recognizeSinglePhraseFromSnapwandImage(const KDImageRef& still) {
    // The mask is built before the lock below is taken, because currentModeMask locks the same
    // non-recursive mutex itself, once for the provider and once for the bridge.
    const ocr::ModeMask mask = currentModeMask();
    const KDPoint point = penPoint();
    std::function<ocr::WordModelRef(const KDImageRef&, ocr::ModeMask, KDPoint)> recognize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recognize = bridge_.snapwandAtPoint;
    }
    const ocr::WordModelRef model = recognize ? recognize(still, mask, point) : nullptr;
    // Without a word the road ends silently: the delegate gets no call, so a caller cannot wait
    // for one as a sign of completion.
    if (!model || !model->word || model->word->empty()) return;
    const KDImageRef crop = still ? still->imageCroppedByRect(model->frame) : nullptr;
    // The pointer is loaded once, so the null test and the call use the same delegate even when
    // another thread replaces it in between.
    if (RecognizeControllerDelegate* d = delegate())
        d->didRecognizeControllerSnapwandRecognizeSinglePhraseResult(*this, *model->word, crop);
}

void RecognizerController::recognizeSinglePhraseFromSnapshotImage(const KDImageRef& screenshot, KDPoint point) {
    const ocr::ModeMask mask = currentModeMask();
    std::function<std::optional<std::string>(const KDImageRef&, KDPoint, ocr::ModeMask)> recognize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recognize = bridge_.snapshotAtPoint;
    }
    const std::optional<std::string> text = recognize ? recognize(screenshot, point, mask) : std::nullopt;
    // As on the pen road, no text or an empty text means no callback.
    if (!text || text->empty()) return;
    if (RecognizeControllerDelegate* d = delegate())
        d->didRecognizeControllerSnapshotRecognizedSinglePhraseResult(*this, *text, screenshot);
}

void RecognizerController::getCalibrateCorrdinateFromSnapwandImage(const KDImageRef& still) {
    std::function<ocr::WordModelRef(const KDImageRef&, ocr::ModeMask)> recognize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recognize = bridge_.snapwand;
    }
    // The user's language and settings are left out here, so the fixed English word is read the
    // same way whatever they are.
    const ocr::WordModelRef model = recognize ? recognize(still, kCalibrationModeMask) : nullptr;
    const KDRect frame = model ? model->frame : KDRect{};
    const KDImageRef crop = still ? still->imageCroppedByRect(frame) : nullptr;
    KDPoint point;
    // The whole recognised word must match apart from letter case: "Provide" passes, "provided"
    // does not.
    if (model && model->word && LowerAscii(*model->word) == kCalibrationWord) {
        // Horizontal centre of the word, and a fixed distance below its lower edge, with y growing
        // downwards. A frame at (600, 500) sized 80 by 20 gives x = 600 + 40 = 640 and y = 500 +
        // 20 + 60 = 580.
        point = KDPoint{frame.x + frame.width / 2, frame.y + frame.height + kCalibrationPenTipBelowWord};
    } else {
        // Counts both an unrecognised still and a different word; the point then stays at (0, 0).
        PreferenceController::setCalibrateErrorCount(PreferenceController::calibrateErrorCount() + 1);
    }
    // Unlike the pen road, this one reports failure too. The point is only handed over, not stored
    // here, so penPoint changes only once something calls setCalibratePoint.
    if (RecognizeControllerDelegate* d = delegate()) d->didRecognizeControllerGetCalibratedCorrindate(*this, point, crop);
}

void RecognizerController::recognizeSnapshotImage(const KDImageRef& screenshot) {
    const ocr::ModeMask mask = currentModeMask();
    std::function<std::optional<std::vector<ocr::LineModelRef>>(const KDImageRef&, ocr::ModeMask)> recognize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recognize = bridge_.snapshotLines;
    }
    const auto lines = recognize ? recognize(screenshot, mask) : std::nullopt;
    // The result is passed on unfiltered, so the delegate must handle both an absent list and an
    // empty one.
    if (RecognizeControllerDelegate* d = delegate()) d->didRecognizeControllerSnapshotRecognizedResult(*this, lines, screenshot);
}

void RecognizerController::recognizeScanPenImage(const KDImageRef& image) {
    const ocr::ModeMask mask = currentModeMask();
    std::function<std::optional<std::vector<ocr::KDPhraseInfo>>(const KDImageRef&, ocr::ModeMask, int)> recognize;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        recognize = bridge_.scanPen;
    }
    const auto phrases = recognize ? recognize(image, mask, kPenScanOrientation) : std::nullopt;
    if (RecognizeControllerDelegate* d = delegate()) d->didRecognizeControllerRecognizedResultArray(*this, phrases, image);
}

void RecognizerController::addRecognizeOperationWithImage(const KDImageRef& image) {
    int expected = 0;
    // The exchange tests for 0 and sets 1 in one atomic step, so of several threads calling at
    // once only one queues its image. The counter therefore only takes the values 0 and 1.
    if (!queuedOperations_.compare_exchange_strong(expected, 1)) return;  // one is waiting or running
    // The image reference is captured by value because the caller's reference may be gone when the
    // work runs. The controller is captured as a plain pointer and must outlive the queued work.
    auto run = [this, image] {
        recognizeScanPenImage(image);
        // Cleared only after the delegate has returned, so an image added from inside that
        // callback is dropped.
        queuedOperations_.store(0);
    };
    // Without a dispatcher the recognition runs on the calling thread and is finished when this
    // method returns.
    if (platform::Dispatcher* main = platform::MainDispatcher()) main->RunInBackground(platform::QueuePriority::kDefault, run);
    else run();
}

bool RecognizerController::isCurrentOCRLanguageAsian() const {
    const std::optional<std::string> language = sourceLanguage();
    // Compares the full identifier, case included; no language counts as not Asian.
    return language && std::any_of(std::begin(kAsianLanguages), std::end(kAsianLanguages),
                                   [&](const char* asian) { return *language == asian; });
}

bool RecognizerController::isCurrentOCRLanguageNeedToAppendSpace() const {
    // An Asian source language overrides the setting, which is then not read at all.
    if (isCurrentOCRLanguageAsian()) return false;
    return PreferenceController::insertSpaceAfterRecognize();
}

// ---- drawing ----------------------------------------------------------------------------

KDImageRef RecognizerController::drawOnImage(const KDImageRef& image, KDRect rect) {
    if (!image) return nullptr;
    const int width = image->pixelsWide(), height = image->pixelsHigh();
    std::vector<uint8_t> pixels = image->pixels();
    // A pixel is painted when its centre lies within half the line width of an edge of the box.
    const double half = kBoxLineWidth / 2;
    const double left = rect.x, top = rect.y, right = rect.x + rect.width, bottom = rect.y + rect.height;
    // The half-open range makes the line exactly 6 pixels wide on whole-number edges: for an edge
    // at 10 it covers 7 up to 13, so the centres 7.5 to 12.5 and the columns 7 to 12 are painted.
    auto near = [half](double value, double edge) { return value >= edge - half && value < edge + half; };
    for (int y = 0; y < height; ++y) {
        const double cy = y + 0.5;
        for (int x = 0; x < width; ++x) {
            const double cx = x + 0.5;
            // The span reaches half a line width beyond the box on both sides, so the strokes meet
            // in filled square corners.
            const bool withinX = cx >= left - half && cx < right + half;
            const bool withinY = cy >= top - half && cy < bottom + half;
            if (!((withinY && (near(cx, left) || near(cx, right))) || (withinX && (near(cy, top) || near(cy, bottom)))))
                continue;
            // Pixels are four bytes each, in rows without padding. Widening y to size_t first
            // keeps the product out of int range limits. Parts of the box outside the image are
            // never visited, so any rectangle is clipped to it.
            uint8_t* p = &pixels[(size_t(y) * width + x) * 4];
            p[0] = 255, p[1] = 0, p[2] = 0, p[3] = 255;
        }
    }
    return foundation::KDImage::imageWithPixels(width, height, std::move(pixels));
}

// ---- width tables --------------------------------------------------------------------

std::vector<std::string> RecognizerController::halfCharArray() {
    return std::vector<std::string>(std::begin(kHalfChars), std::end(kHalfChars));
}

std::vector<std::string> RecognizerController::fullCharArray() {
    return std::vector<std::string>(std::begin(kFullChars), std::end(kFullChars));
}

// Every half-width entry is a single distinct byte, so no overlaps arise in this direction. One
// byte may grow into several characters: "a_b" becomes "a——b". Letters and digits are in neither
// table and pass through unchanged.
std::string RecognizerController::fullCharStringWithHalfCharString(const std::string& text) {
    return ConvertWidth(text, kHalfChars, kFullChars);
}

// The overlap rule matters in this direction, as the dash entries share characters: "a——b" becomes
// "a_b", while "a—b" becomes "a&b".
std::string RecognizerController::halfCharStringWithFullCharString(const std::string& text) {
    return ConvertWidth(text, kFullChars, kHalfChars);
}

}  // namespace lexiscope::ui
