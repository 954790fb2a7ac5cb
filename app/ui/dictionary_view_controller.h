// DictionaryViewController: the dictionary mode's screen, the end of the main
// road. The pen's snapshot key asks the camera for a still; the still is saved
// in the photo folder and recognised on a background queue; the recognised
// word goes into the search field and is looked up on a background queue; the
// styled page is shown in the web view on the main queue. The hot key or the
// speak button reads the word aloud. Words picked on the screen by the click
// dictionary and words typed into the search field take the same lookup.
//
//   DictionaryViewControllerDelegate   what the view asks of the main window
//   DictionaryViewEnvironment          what the view runs on (toolkit, queues, pen, ...)
//   DictionaryViewController           loadView, viewWillAppear, viewWillDisappear,
//                                      clearUI, searchDictionaryAndRefreshWebViewWithSourceString,
//                                      refreshWebViewWithHTMLString, refreshDictionaryLabelWithType,
//                                      speech, screen-dictionary buttons, the delegate callbacks
//   StillFileNameForDate               the file name of a saved pen still
//
// Notes:
//  1. Saved stills are JPEG files (the camera's own JPEG bytes) named
//     "ForRecognizingTest_<yyyyMMdd_HHmmss>.jpg" in the local time zone; a
//     second still within the same second gets "_2", "_3", ... before ".jpg",
//     so no still replaces another. Each is written atomically.
//  2. A still of size zero by zero (or a still the camera could not encode)
//     writes no file and starts no recognition.
//  3. Controls are touched on the main thread only. The pen callback of the
//     recognition controller arrives on the recognising background thread:
//     there only the crop is stored (under a lock) before the work moves to
//     the main queue. Lookups in flight are neither ordered nor cancelled.
//  4. Work queued by the view finds it gone (and does nothing) once it is destroyed.
//  5. The engine, language and web-search controls are built and refreshed by
//     the menus (refreshLanguageButtonState, refreshSearchToolButtonState),
//     attached through setMenuRefreshers; without them those controls stay as made.
#pragma once

#include <functional>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "app/capture/global_camera_controller.h"
#include "app/capture/xu_device_manager.h"
#include "app/dictionary/engine_registry.h"
#include "app/foundation/kd_image.h"
#include "app/ui/recognizer_controller.h"
#include "platform/clock.h"
#include "platform/gui/gui.h"
#include "platform/main_loop.h"

namespace lexiscope::dictionary {
class KDDictionaryTranslationController;
}
namespace lexiscope::platform {
class Bundle;
}

namespace lexiscope::ui {

// The interface file's name, and the saved stills' name pattern (note 1).
inline constexpr const char* kDictionaryViewNibName = "DictionaryView";
inline constexpr const char* kStillFilePrefix = "ForRecognizingTest_";
inline constexpr const char* kStillFileDateFormat = "yyyyMMdd_HHmmss";
inline constexpr const char* kStillFileExtension = ".jpg";
// The no-result page: the image, then the localised text.
inline constexpr const char* kNoResultPageFormat = "<img src='problem.png'/>%@";
inline constexpr const char* kNoResultTextKey = "MLS_DictionaryNoResult";
// The search field's font.
inline constexpr const char* kSearchFieldFontName = "ArialUnicodeMS";
inline constexpr double kSearchFieldFontPoints = 12;
// The rounded background of the search, screen-dictionary and speak buttons.
inline constexpr const char* kRoundButtonColor = "#4BA6D1";
inline constexpr int kRoundButtonCornerRadius = 5;
// Speech-engine actions that end speech (finished, stopped, stopped).
inline constexpr int64_t kSpeechActionFinished = 1;
inline constexpr int64_t kSpeechActionStopped = 2;
inline constexpr int64_t kSpeechActionStoppedByUser = 4;
// Screen-dictionary mode types.
inline constexpr int kClickDictionaryModeType = 0;
inline constexpr int kFloatDictionaryModeType = 1;

class DictionaryViewController;

// The main window controller's part. Every callback is optional.
class DictionaryViewControllerDelegate {
public:
    virtual ~DictionaryViewControllerDelegate() = default;
    virtual void dictionaryViewControllerRequestShowStarDictSettingPanel(DictionaryViewController&) {}
    virtual void dictionaryViewControllerRequestShowLingoesSettingPanel(DictionaryViewController&) {}
    virtual void dictionaryViewControllerRequestShowRecognitionLanguageSettingPanel(DictionaryViewController&) {}
    virtual void dictionaryViewControllerRequestSwitchToClickDictionaryMode(DictionaryViewController&, int /*modeType*/) {}
    virtual void dictionaryViewControllerRequestCloseClickOrFloatDictionaryMode(DictionaryViewController&) {}
};

// What the view runs on. A null member means the process's own: the main
// dispatcher, the system clock, the shared camera controller, device manager,
// recognition controller and lookup controller, the main bundle, the stored
// photo folder, the system speech engine's language support.
struct DictionaryViewEnvironment {
    platform::gui::Gui* gui = nullptr;  // required
    platform::Dispatcher* dispatcher = nullptr;
    const platform::Clock* clock = nullptr;
    capture::GlobalCameraController* camera = nullptr;
    capture::XuDeviceManager* device = nullptr;
    RecognizerController* recognizer = nullptr;
    dictionary::KDDictionaryTranslationController* lookup = nullptr;
    const platform::Bundle* bundle = nullptr;
    std::function<std::optional<std::string>()> photoFolder;
    std::function<bool(const std::optional<std::string>& language)> supportsSpeech;
};

// "ForRecognizingTest_<date>.jpg" for `date` in the local time zone, with
// "_<n>" before ".jpg" for n > 1.
std::string StillFileNameForDate(platform::Date date, int n);

class DictionaryViewController : public capture::XuDeviceManagerDelegate,
                                 public capture::GlobalCameraControllerDelegate,
                                 public RecognizeControllerDelegate,
                                 public dictionary::TextToSpeechControllerDelegate {
public:
    // init: builds the view (loadView) on `environment.gui`.
    explicit DictionaryViewController(DictionaryViewEnvironment environment);
    // Gives up the delegate roles it still holds.
    ~DictionaryViewController() override;
    DictionaryViewController(const DictionaryViewController&) = delete;
    DictionaryViewController& operator=(const DictionaryViewController&) = delete;

    // The view's controls (the interface file's outlets).
    struct Outlets {
        platform::gui::Box* view = nullptr;  // the whole view
        platform::gui::PopupButton* dictTypePopupButton = nullptr;
        platform::gui::PopupButton* sourceLangButton = nullptr;
        platform::gui::PopupButton* destLangButton = nullptr;
        platform::gui::Button* floatDictionaryButton = nullptr;
        platform::gui::Button* clickDictionaryButton = nullptr;
        platform::gui::Button* exchangeButton = nullptr;
        platform::gui::Button* fontSizeBigButton = nullptr;
        platform::gui::Button* fontSizeSmallButton = nullptr;
        platform::gui::Button* googleButton = nullptr;
        platform::gui::Button* wikiButton = nullptr;
        platform::gui::Button* youtubeButton = nullptr;
        platform::gui::Button* baiduButton = nullptr;
        platform::gui::Button* sokuButton = nullptr;
        platform::gui::Button* neButton = nullptr;
        platform::gui::Label* fromDictinaryLabel = nullptr;
        platform::gui::TextField* searchField = nullptr;
        platform::gui::Button* ttsButton = nullptr;
        platform::gui::WebView* webView = nullptr;
        platform::gui::ImageView* imageShowView = nullptr;
    };
    const Outlets& outlets() const { return outlets_; }

    // ---- life cycle and refresh ----
    void viewWillAppear();
    void viewWillDisappear() { clearUI(); }
    void refreshUIWithPreferenceChange();
    void clearUI();
    void refreshUIWithClickDictionaryMode(bool on, int modeType);
    // The lookup: none or empty text is ignored.
    void searchDictionaryAndRefreshWebViewWithSourceString(const std::optional<std::string>& text);
    // The page with the resource folder as base; none shows the no-result page.
    void refreshWebViewWithHTMLString(const std::optional<std::string>& html);
    void refreshDictionaryLabelWithType(dictionary::DictionaryEngineType type);

    // ---- speech ----
    void refreshTTSButtonState();
    void startTTS();
    void cancelTTS();
    // Does nothing here: the help pages are for systems older than any this runs on.
    void showInstallTTSLanguagesTips() {}

    // ---- actions of the controls ----
    void searchWord();
    void startSpeaking();
    void clickDictionaryButtonClicked();
    void floatDictionaryButtonClicked();
    // Bound to nothing that acts: does nothing.
    void wikiSourceChanged() {}
    // A copy of `image` with `rect` (pixels, origin top left) stroked in red, 6
    // pixels wide (the recognition controller's drawing); nothing sends it.
    static KDImageRef drawOnImage(const KDImageRef& image, KDRect rect) {
        return RecognizerController::drawOnImage(image, rect);
    }

    // ---- callbacks ----
    void didXuDevicePressedSnapshotkey(capture::XuDeviceManager& manager) override;
    void didXuDevicePressedHotkey(capture::XuDeviceManager& manager) override;
    void globalCameraControllerCaptureStillimage(capture::GlobalCameraController& controller,
                                                 capture::CameraStillPtr still) override;
    void didRecognizeControllerSnapwandRecognizeSinglePhraseResult(RecognizerController& controller,
                                                                   const std::string& word,
                                                                   const KDImageRef& crop) override;
    void didRecognizeControllerSnapshotRecognizedSinglePhraseResult(RecognizerController& controller,
                                                                    const std::string& phrase,
                                                                    const KDImageRef& screenshot) override;
    void textToSpeechController(dictionary::BaseDictionaryTranslationEngine& engine, int64_t action) override;

    // ---- state ----
    DictionaryViewControllerDelegate* delegate() const { return delegate_; }
    void setDelegate(DictionaryViewControllerDelegate* delegate) { delegate_ = delegate; }
    bool isTTSSpeaking() const { return isTTSSpeaking_; }
    bool isInClickDictionaryMode() const { return isInClickDictionaryMode_; }
    void setIsInClickDictionaryMode(bool on) { isInClickDictionaryMode_ = on; }
    KDImageRef recognizedImage() const;
    // The last still file written (empty before the first).
    std::string lastStillPath() const { return lastStillPath_; }

    // The menus' refresh operations (note 5).
    void setMenuRefreshers(std::function<void()> refreshLanguageButtonState,
                           std::function<void()> refreshSearchToolButtonState);
    void refreshLanguageButtonState();
    void refreshSearchToolButtonState();

    // Collaborators (the environment's, or the process's).
    dictionary::KDDictionaryTranslationController& lookupController() const;
    platform::Dispatcher& dispatcher() const;

private:
    void loadView();
    void awakeFromNib();
    // Writes the still as a JPEG file under a free name; the path or "" on failure.
    std::string saveStill(const platform::camera::CameraStill& still);
    capture::GlobalCameraController& camera() const;
    capture::XuDeviceManager& device() const;
    RecognizerController& recognizer() const;
    const platform::Bundle& bundle() const;
    std::optional<std::string> sourceLanguage() const;
    std::optional<std::string> targetLanguage() const;
    dictionary::DictionaryEngineType engineType() const;
    bool supportsSpeech(const std::optional<std::string>& language) const;

    DictionaryViewEnvironment environment_;
    Outlets outlets_;
    DictionaryViewControllerDelegate* delegate_ = nullptr;
    bool isTTSSpeaking_ = false;
    bool isInClickDictionaryMode_ = false;
    mutable std::mutex imageMutex_;  // recognizedImage is set on a background thread
    KDImageRef recognizedImage_;
    std::string lastStillPath_;
    std::function<void()> refreshLanguageButtonState_, refreshSearchToolButtonState_;
    // Queued work holds a weak copy; the view's destructor drops it (note 4).
    std::shared_ptr<DictionaryViewController*> self_;
};

}  // namespace lexiscope::ui
