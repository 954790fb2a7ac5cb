// DictionaryViewController: pen still -> saved JPEG -> recognition on a
// background queue -> word in the search field -> lookup on a background
// queue -> page in the web view on the main queue.
#include "app/ui/dictionary_view_controller.h"

#include <sys/stat.h>

#include "app/dictionary/apple_text_to_speech_engine.h"
#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/dictionary/default_online_dictionary_translation_engine.h"
#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/dictionary/language_ids.h"
#include "app/foundation/kd_small_additions.h"
#include "app/foundation/kd_string.h"
#include "app/ui/preference_controller.h"
#include "platform/bundle.h"
#include "platform/camera/frame_convert.h"
#include "platform/files.h"

namespace lexiscope::ui {

namespace {

using dictionary::DictionaryEngineType;
using foundation::KDString;
namespace gui = platform::gui;

// The Hong Kong setting's value that selects the Hong Kong voice for Traditional Chinese.
constexpr int64_t kUseHongKongCharacterOn = 1;
constexpr const char* kTraditionalChinese = "MLS_ChineseTraditional";
constexpr const char* kHongKongChinese = "MLS_ChineseHongKong";
// More stills than this within one second is not a pen: the last name is reused.
constexpr int kMaxStillsPerSecond = 1000;
// The image view's size in pixels.
constexpr int kImageViewWidth = 240, kImageViewHeight = 60;

// The label text of each engine type that names its dictionary.
std::string LabelKeyOfEngineType(DictionaryEngineType type) {
    // An empty key means "no dictionary to name" and ends up as an empty label. The default online
    // type falls there too, which is why refreshDictionaryLabelWithType resolves it to a concrete
    // engine first.
    switch (type) {
        case dictionary::kEngineTypeGoogle: return "MLS_DictionaryFromGoogle";
        case dictionary::kEngineTypeYahoo: return "MLS_DictionaryFromYahoo";
        case dictionary::kEngineTypeBaidu: return "MLS_DictionaryFromBaidu";
        case dictionary::kEngineTypeStarDict: return "MLS_DictionaryFromStarDict";
        case dictionary::kEngineTypeLingoes: return "MLS_DictionaryFromLingoes";
        default: return "";
    }
}

// "%@" in `format` replaced by `text` (the first one).
std::string Fill(const std::string& format, const std::string& text) {
    // For "No %@ here" and "word", `at` is 3, so the result joins "No ", "word" and the text from
    // index 5, " here". A format without the mark comes back unchanged and `text` is dropped.
    const size_t at = format.find("%@");
    if (at == std::string::npos) return format;
    return format.substr(0, at) + text + format.substr(at + 2);
}

// The still's pixels as an application image (BGRA -> premultiplied RGBA).
KDImageRef ImageOfStill(const platform::camera::CameraStill& still) {
    const auto& bgra = still.image;
    // The loop below reads four bytes a pixel, so a buffer that does not match width times height
    // is refused with null. The casts to size_t come before the multiplication to keep large sizes
    // from overflowing int.
    if (bgra.empty() || bgra.pixels.size() != size_t(bgra.width) * size_t(bgra.height) * 4) return nullptr;
    std::vector<uint8_t> rgba(bgra.pixels.size());
    for (size_t i = 0; i + 3 < rgba.size(); i += 4) {
        // Adding 127 before dividing by 255 rounds to the nearest value instead of down. A channel
        // of 201 with alpha 128 gives (25728 + 127) / 255 = 101, where plain division would give
        // 100. The largest case, 255 with alpha 255, gives 255 and still fits a byte. Source index
        // 2 is red and index 0 is blue, hence the crossed indexes.
        const unsigned a = bgra.pixels[i + 3];
        rgba[i + 0] = uint8_t((bgra.pixels[i + 2] * a + 127) / 255);
        rgba[i + 1] = uint8_t((bgra.pixels[i + 1] * a + 127) / 255);
        rgba[i + 2] = uint8_t((bgra.pixels[i + 0] * a + 127) / 255);
        rgba[i + 3] = uint8_t(a);
    }
    return foundation::KDImage::imageWithPixels(bgra.width, bgra.height, std::move(rgba));
}

// A null image becomes nullopt, the same value clearUI passes to empty the image view.
std::optional<gui::Picture> PictureOf(const KDImageRef& image) {
    if (!image) return std::nullopt;
    return gui::Picture{image->pixelsWide(), image->pixelsHigh(), image->pixels()};
}

bool FileExists(const std::string& path) {
    struct stat info;
    // Any stat failure counts as "not there", including a folder that cannot be searched; in that
    // case it is the write that reports the problem.
    return ::stat(path.c_str(), &info) == 0;
}

}  // namespace

// The first still of a given date text gets the plain name, and later ones get a number before the
// extension: n = 1 adds nothing, n = 2 adds "_2". If the date cannot be formatted, the name is
// just the prefix, the number if there is one, and the extension.
std::string StillFileNameForDate(platform::Date date, int n) {
    std::string name = std::string(kStillFilePrefix) +
                       foundation::KDDate::stringWithFormat(date, std::string(kStillFileDateFormat)).value_or("");
    if (n > 1) name += "_" + std::to_string(n);
    return name + kStillFileExtension;
}

// The widgets must exist before awakeFromNib styles them. The pen, camera and recognition roles
// are not taken here but in viewWillAppear. Work sent to other queues holds self_ weakly, which is
// how it learns that the view is gone.
DictionaryViewController::DictionaryViewController(DictionaryViewEnvironment environment)
    : environment_(std::move(environment)), self_(std::make_shared<DictionaryViewController*>(this)) {
    loadView();
    awakeFromNib();
}

// The pointer behind self_ is cleared first, so a speech callback triggered by cancelTTS below, or
// a task still waiting on the main queue, finds null and returns. Those tasks check the pointer
// and then use the view without a lock, so the view has to be destroyed on the main thread, where
// they run.
DictionaryViewController::~DictionaryViewController() {
    *self_ = nullptr;
    // Give up the roles this view still holds, so no callback finds it gone.
    if (recognizer().delegate() == this) recognizer().setDelegate(nullptr);
    if (environment_.camera && environment_.camera->delegate() == this) environment_.camera->setDelegate(nullptr);
    if (environment_.device && environment_.device->delegate() == this) environment_.device->setDelegate(nullptr);
    // The speech engine holds this view as its delegate while it speaks.
    if (isTTSSpeaking_) cancelTTS();
}

// ---- the view ----------------------------------------------------------------------

// The view's layout, built in code: a tool row (engine and language menus,
// exchange, screen dictionaries, text size), a search row (search field,
// speak button, the web searches), the picture of the last pen word, the
// dictionary label and the result page.
void DictionaryViewController::loadView() {
    // Unlike the other collaborators, the toolkit has no shared fallback: environment_.gui must
    // not be null. The outlets are plain pointers to widgets the toolkit made, and this view does
    // not delete them.
    gui::Gui& ui = *environment_.gui;
    Outlets& o = outlets_;
    o.view = &ui.NewBox(gui::Orientation::kVertical, 6);

    gui::Box& tools = ui.NewBox(gui::Orientation::kHorizontal, 6);
    o.dictTypePopupButton = &ui.NewPopupButton();
    o.sourceLangButton = &ui.NewPopupButton();
    o.exchangeButton = &ui.NewButton("\xE2\x87\x84");  // U+21C4
    o.destLangButton = &ui.NewPopupButton();
    o.clickDictionaryButton = &ui.NewButton("Click");
    o.floatDictionaryButton = &ui.NewButton("Float");
    o.fontSizeBigButton = &ui.NewButton("A+");
    o.fontSizeSmallButton = &ui.NewButton("A-");
    for (gui::Widget* w : std::initializer_list<gui::Widget*>{o.dictTypePopupButton, o.sourceLangButton, o.exchangeButton,
                                                              o.destLangButton, o.clickDictionaryButton,
                                                              o.floatDictionaryButton, o.fontSizeBigButton,
                                                              o.fontSizeSmallButton})
        tools.Add(*w, false);

    gui::Box& search = ui.NewBox(gui::Orientation::kHorizontal, 6);
    o.searchField = &ui.NewTextField();
    o.ttsButton = &ui.NewButton("Speak");
    o.googleButton = &ui.NewButton("Google");
    o.wikiButton = &ui.NewButton("Wikipedia");
    o.youtubeButton = &ui.NewButton("YouTube");
    o.baiduButton = &ui.NewButton("Baidu");
    o.sokuButton = &ui.NewButton("Soku");
    o.neButton = &ui.NewButton("NE");
    search.Add(*o.searchField, true);
    for (gui::Widget* w : std::initializer_list<gui::Widget*>{o.ttsButton, o.googleButton, o.wikiButton, o.youtubeButton,
                                                              o.baiduButton, o.sokuButton, o.neButton})
        search.Add(*w, false);

    o.imageShowView = &ui.NewImageView(kImageViewWidth, kImageViewHeight);
    o.fromDictinaryLabel = &ui.NewLabel("");
    o.webView = &ui.NewWebView();

    o.view->Add(tools, false);
    o.view->Add(search, false);
    o.view->Add(*o.imageShowView, false);
    o.view->Add(*o.fromDictinaryLabel, false);
    o.view->Add(*o.webView, true);

    // Actions bound to the controls.
    o.searchField->SetOnActivate([this] { searchWord(); });
    // The button goes through the start/stop toggle, while the pen's hot key calls startTTS
    // directly.
    o.ttsButton->SetOnClicked([this] { startSpeaking(); });
    o.clickDictionaryButton->SetOnClicked([this] { clickDictionaryButtonClicked(); });
    o.floatDictionaryButton->SetOnClicked([this] { floatDictionaryButtonClicked(); });
}

void DictionaryViewController::awakeFromNib() {
    const Outlets& o = outlets_;
    for (gui::Button* b : {o.clickDictionaryButton, o.floatDictionaryButton, o.googleButton, o.wikiButton,
                           o.youtubeButton, o.neButton, o.sokuButton, o.baiduButton, o.ttsButton})
        b->SetBackground(kRoundButtonColor, kRoundButtonCornerRadius);
    // Each tip is stored as a string key and looked up in the loop below, so the text shown
    // follows the localisation in force when the view is built.
    const std::pair<gui::Widget*, const char*> tips[] = {
        {o.googleButton, "MLS_SearchTip_GOOGLE"},   {o.wikiButton, "MLS_SearchTip_WIKI"},
        {o.youtubeButton, "MLS_SearchTip_YOUTUBE"}, {o.baiduButton, "MLS_SearchTip_BAIDU"},
        {o.neButton, "MLS_SearchTip_NE"},           {o.sokuButton, "MLS_SearchTip_SOKU"},
        {o.floatDictionaryButton, "MLS_FloatDictionary"}, {o.clickDictionaryButton, "MLS_ClickDictionary"},
        {o.exchangeButton, "MLS_SwitchLanguage"},   {o.ttsButton, "MLS_TTS"},
        {o.fontSizeBigButton, "MLS_Bigger"},        {o.fontSizeSmallButton, "MLS_Smaller"},
    };
    for (const auto& [widget, key] : tips) widget->SetToolTip(KDString::localized(key));
}

// Taking the roles on every appearance, not once at construction, lets the view win them back
// after another object has held them.
void DictionaryViewController::viewWillAppear() {
    recognizer().setDelegate(this);
    refreshSearchToolButtonState();
    refreshLanguageButtonState();
    refreshTTSButtonState();
    outlets_.searchField->SetFont(kSearchFieldFontName, kSearchFieldFontPoints);
    camera().setDelegate(this);
    device().setDelegate(this);
}

void DictionaryViewController::refreshUIWithPreferenceChange() {
    // The word, picture and page on show belong to the old settings, so they go before the menus
    // and search tools are refreshed.
    clearUI();
    refreshSearchToolButtonState();
    refreshLanguageButtonState();
}

void DictionaryViewController::clearUI() {
    outlets_.imageShowView->SetPicture(std::nullopt);
    outlets_.searchField->SetText("");
    outlets_.ttsButton->SetEnabled(false);
    // Comes after the search field is emptied: when the stop is reported, refreshTTSButtonState
    // finds no text and keeps the speak button disabled.
    cancelTTS();
    outlets_.webView->LoadHtml("", "");
    outlets_.fromDictinaryLabel->SetText("");
}

// Lets the owner of the menus supply the refresh work. Either function may be empty, and the
// matching refresh then does nothing.
void DictionaryViewController::setMenuRefreshers(std::function<void()> refreshLanguageButtonState,
                                                 std::function<void()> refreshSearchToolButtonState) {
    refreshLanguageButtonState_ = std::move(refreshLanguageButtonState);
    refreshSearchToolButtonState_ = std::move(refreshSearchToolButtonState);
}

void DictionaryViewController::refreshLanguageButtonState() {
    if (refreshLanguageButtonState_) refreshLanguageButtonState_();
}

void DictionaryViewController::refreshSearchToolButtonState() {
    if (refreshSearchToolButtonState_) refreshSearchToolButtonState_();
}

// ---- lookup --------------------------------------------------------------------------

void DictionaryViewController::searchWord() {
    searchDictionaryAndRefreshWebViewWithSourceString(outlets_.searchField->Text());
}

void DictionaryViewController::searchDictionaryAndRefreshWebViewWithSourceString(
    const std::optional<std::string>& text) {
    // With nothing to look up, the current page, label and button state stay as they are.
    if (!text || text->empty()) return;
    std::weak_ptr<DictionaryViewController*> weak = self_;
    // Both pointers are fetched here, on the calling thread, so the background task never has to
    // touch the view. The lookup controller and the dispatcher must therefore outlive any task
    // that is queued.
    dictionary::KDDictionaryTranslationController* lookup = &lookupController();
    platform::Dispatcher* queues = &dispatcher();
    queues->RunInBackground(platform::QueuePriority::kDefault, [weak, lookup, queues, text = *text] {
        lookup->styledHTMLResultWithOriginal(
            text, nullptr,
            [weak, queues](bool, const dictionary::OptionalText& page, const dictionary::OptionalText& dictionaryResult,
                           const dictionary::OptionalText& translationResult) {
                // The success flag is ignored. A page counts only when a dictionary entry or a
                // translation came with it; otherwise nullopt is passed on and
                // refreshWebViewWithHTMLString shows its "no result" page.
                const bool found = dictionaryResult.has_value() || translationResult.has_value();
                const std::optional<std::string> html = found ? page : std::nullopt;
                // The result is delivered off the view's control, so all widget work is moved to
                // the main queue. The weak pointer is checked only there, because the view may go
                // away while the lookup runs.
                queues->RunOnMain([weak, html] {
                    auto self = weak.lock();
                    if (!self || !*self) return;
                    DictionaryViewController& view = **self;
                    view.refreshWebViewWithHTMLString(html);
                    view.refreshDictionaryLabelWithType(view.engineType());
                    view.refreshTTSButtonState();
                });
            });
    });
}

void DictionaryViewController::refreshWebViewWithHTMLString(const std::optional<std::string>& html) {
    std::string root = bundle().root();
    if (!root.empty() && root.back() != '/') root += '/';
    const std::string base = "file://" + root;
    // The localised text is escaped before it goes into the format, since characters such as "<"
    // or "&" would otherwise be read as markup.
    const std::string page =
        html ? *html
             : Fill(kNoResultPageFormat, KDString::stringReplacingHtmlSpecialCharacters(KDString::localizedFromTable(
                                             kNoResultTextKey, dictionary::kNoResultTable, bundle())));
    outlets_.webView->LoadHtml(page, base);
}

void DictionaryViewController::refreshDictionaryLabelWithType(DictionaryEngineType type) {
    // The default online type only says that an engine is picked by language pair. Asking for the
    // engine of the current pair gives a type that can have a label of its own.
    if (type == dictionary::kEngineTypeDefaultOnline)
        type = dictionary::DefaultOnlineDictionaryTranslationEngine::engineTypeOfDefaultOnlineEngineWithFromLanguage(
            sourceLanguage(), targetLanguage());
    const std::string key = LabelKeyOfEngineType(type);
    outlets_.fromDictinaryLabel->SetText(key.empty() ? "" : KDString::localized(key));
}

// ---- speech --------------------------------------------------------------------------

void DictionaryViewController::refreshTTSButtonState() {
    // Needs both some text and a source language that can be spoken. It is called after a lookup
    // and after speech ends, as either may change the answer.
    outlets_.ttsButton->SetEnabled(!outlets_.searchField->Text().empty() && supportsSpeech(sourceLanguage()));
}

void DictionaryViewController::startTTS() {
    const std::optional<std::string> source = sourceLanguage();
    // Leaves before isTTSSpeaking_ is set, so an unsupported language only brings up the install
    // tip and the next click tries to start again.
    if (!supportsSpeech(source)) {
        showInstallTTSLanguagesTips();
        return;
    }
    // The button and the flag are set before the engine is called. If the engine reported an end
    // during the call, setting them afterwards would leave the view marked as speaking with
    // nothing to reset it.
    outlets_.ttsButton->SetEnabled(false);
    isTTSSpeaking_ = true;
    std::optional<std::string> language = source;
    // The Hong Kong voice is chosen only when the source language maps to Traditional Chinese and
    // the preference equals 1. In every other case the source language goes through as it is.
    if (dictionary::UniversalLanguageIDTranslateController::protoLanguageCodeFromMLSLanguageID(source) ==
            kTraditionalChinese &&
        PreferenceController::useHongKongCharacter() == kUseHongKongCharacterOn)
        language = kHongKongChinese;
    lookupController().textToSpeechWithString(outlets_.searchField->Text(), language, this, nullptr);
}

void DictionaryViewController::startSpeaking() {
    if (isTTSSpeaking_) cancelTTS();
    else startTTS();
}

// Only asks the engine to stop. The flag and the button are reset in textToSpeechController when
// the stop is reported, so isTTSSpeaking_ may still be true when this returns.
void DictionaryViewController::cancelTTS() { lookupController().textToSpeechStopWithError(nullptr); }

void DictionaryViewController::textToSpeechController(dictionary::BaseDictionaryTranslationEngine&, int64_t action) {
    // Only the three ways speech can end reset the state; other actions, such as progress reports,
    // pass without effect.
    if (action != kSpeechActionFinished && action != kSpeechActionStopped && action != kSpeechActionStoppedByUser)
        return;
    // Holds the view weakly because it may be queued for the main thread and run after the view is
    // destroyed.
    auto finish = [weak = std::weak_ptr<DictionaryViewController*>(self_)] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->refreshTTSButtonState();
        (*self)->isTTSSpeaking_ = false;
    };
    // Controls are touched on the main thread only.
    if (dispatcher().IsMainThread()) finish();
    else dispatcher().RunOnMain(finish);
}

// ---- screen dictionaries ------------------------------------------------------------------

void DictionaryViewController::clickDictionaryButtonClicked() {
    // One flag serves both screen modes. While a mode is on, the other mode's button is disabled,
    // so a click that finds the flag set comes from the button that started the mode. The controls
    // change before the delegate is told, and without a delegate only the controls change.
    if (isInClickDictionaryMode_) {
        refreshUIWithClickDictionaryMode(false, kClickDictionaryModeType);
        if (delegate_) delegate_->dictionaryViewControllerRequestCloseClickOrFloatDictionaryMode(*this);
    } else {
        refreshUIWithClickDictionaryMode(true, kClickDictionaryModeType);
        if (delegate_) delegate_->dictionaryViewControllerRequestSwitchToClickDictionaryMode(*this, kClickDictionaryModeType);
    }
}

void DictionaryViewController::floatDictionaryButtonClicked() {
    if (isInClickDictionaryMode_) {
        // When switching off, the mode type has no effect, as both mode buttons are enabled again
        // whichever mode was running.
        refreshUIWithClickDictionaryMode(false, kFloatDictionaryModeType);
        if (delegate_) delegate_->dictionaryViewControllerRequestCloseClickOrFloatDictionaryMode(*this);
    } else {
        refreshUIWithClickDictionaryMode(true, kFloatDictionaryModeType);
        if (delegate_) delegate_->dictionaryViewControllerRequestSwitchToClickDictionaryMode(*this, kFloatDictionaryModeType);
    }
}

// Switching on locks what would change the languages or engine under the running mode, along with
// three of the web searches and the other mode's button. The active mode's own button stays
// enabled, since it is the way out. Switching off undoes this.
void DictionaryViewController::refreshUIWithClickDictionaryMode(bool on, int modeType) {
    const Outlets& o = outlets_;
    if (on) {
        isInClickDictionaryMode_ = true;
        (modeType == kClickDictionaryModeType ? o.floatDictionaryButton : o.clickDictionaryButton)->SetEnabled(false);
        for (gui::Widget* w : std::initializer_list<gui::Widget*>{o.sourceLangButton, o.destLangButton, o.googleButton,
                                                                  o.youtubeButton, o.wikiButton, o.exchangeButton,
                                                                  o.dictTypePopupButton})
            w->SetEnabled(false);
        return;
    }
    isInClickDictionaryMode_ = false;
    o.clickDictionaryButton->SetEnabled(true);
    o.floatDictionaryButton->SetEnabled(true);
    o.sourceLangButton->SetEnabled(true);
    // An empty target menu offers nothing to choose, so its button keeps the state it has.
    if (!o.destLangButton->Menu().empty()) o.destLangButton->SetEnabled(true);
    for (gui::Widget* w : std::initializer_list<gui::Widget*>{o.googleButton, o.youtubeButton, o.wikiButton,
                                                              o.exchangeButton, o.dictTypePopupButton})
        w->SetEnabled(true);
    // Runs last so that the menu owner's rules have the final say over the blanket enabling above.
    refreshLanguageButtonState();
}

// ---- the pen road -------------------------------------------------------------------------

void DictionaryViewController::didXuDevicePressedSnapshotkey(capture::XuDeviceManager&) { camera().captureStillImage(); }

void DictionaryViewController::didXuDevicePressedHotkey(capture::XuDeviceManager&) { startTTS(); }

void DictionaryViewController::globalCameraControllerCaptureStillimage(capture::GlobalCameraController&,
                                                                       capture::CameraStillPtr still) {
    // No still, or one of size zero by zero: no file, no recognition.
    if (!still || (still->image.width == 0 && still->image.height == 0)) return;
    // A still whose pixels cannot be read cannot be recognised either.
    KDImageRef image = ImageOfStill(*still);
    if (!image) return;
    // Saving comes before recognition and does not decide it: the word is still looked up when the
    // photo folder is missing or full.
    saveStill(*still);  // a failed write is ignored
    // The task gets the recogniser and its own reference to the image, not the view, so it can run
    // after the view is gone. The answer comes back through the delegate call
    // didRecognizeControllerSnapwandRecognizeSinglePhraseResult.
    RecognizerController* recognizer = &this->recognizer();
    dispatcher().RunInBackground(platform::QueuePriority::kDefault,
                                 [recognizer, image] { recognizer->recognizeSinglePhraseFromSnapwandImage(image); });
}

// Returns the path written, or an empty string when there is no folder, no JPEG data or the write
// fails. When environment_.photoFolder is set it decides alone: an empty answer from it means "do
// not save", not "use the preference".
std::string DictionaryViewController::saveStill(const platform::camera::CameraStill& still) {
    const std::optional<std::string> folder =
        environment_.photoFolder ? environment_.photoFolder() : PreferenceController::defaultPhotoLocation();
    if (!folder || folder->empty()) return "";
    std::string dir = *folder;
    if (dir.back() != '/') dir += '/';
    // The result is not checked here; if the folder could not be made, the write below fails and
    // the method returns an empty string.
    platform::MakeDirectories(dir);
    std::vector<uint8_t> jpeg = still.jpeg;
    // The camera's own JPEG is kept byte for byte when there is one. Encoding from the pixels is
    // the fallback for a still that came without it.
    if (jpeg.empty()) jpeg = platform::camera::BgraToJpeg(still.image, platform::camera::kStillJpegQuality);
    if (jpeg.empty()) return "";
    const platform::Clock& clock = environment_.clock ? *environment_.clock : platform::SystemClock();
    // The time is read once, so every name tried in the loop has the same date part and only the
    // number differs.
    const platform::Date now = clock.Now();
    std::string path;
    // Stops at the first free name. If the plain name and "_2" are taken, the third pass finds
    // "_3" free and that file is written.
    for (int n = 1; n <= kMaxStillsPerSecond; ++n) {
        path = dir + StillFileNameForDate(now, n);
        if (!FileExists(path)) break;
    }
    if (!platform::AtomicWriteFile(path, std::string_view(reinterpret_cast<const char*>(jpeg.data()), jpeg.size())))
        return "";
    // Set only after a successful write, so a failed save leaves the path of the last still that
    // did reach the disk.
    lastStillPath_ = path;
    return path;
}

void DictionaryViewController::didRecognizeControllerSnapwandRecognizeSinglePhraseResult(RecognizerController&,
                                                                                         const std::string& word,
                                                                                         const KDImageRef& crop) {
    {
        // Recognition runs on a background queue while the main thread reads the image, so both
        // sides go through imageMutex_. The lock is released before the task is queued.
        std::lock_guard<std::mutex> lock(imageMutex_);
        recognizedImage_ = crop;
    }
    dispatcher().RunOnMain([weak = std::weak_ptr<DictionaryViewController*>(self_), word] {
        auto self = weak.lock();
        if (!self || !*self) return;
        DictionaryViewController& view = **self;
        // The field is filled before the search starts, because the speak button's state and the
        // text to be spoken are both taken from the field, not from the lookup.
        view.outlets_.searchField->SetText(word);
        view.outlets_.imageShowView->SetPicture(PictureOf(view.recognizedImage()));
        view.searchDictionaryAndRefreshWebViewWithSourceString(word);
    });
}

void DictionaryViewController::didRecognizeControllerSnapshotRecognizedSinglePhraseResult(RecognizerController&,
                                                                                          const std::string& phrase,
                                                                                          const KDImageRef&) {
    {
        std::lock_guard<std::mutex> lock(imageMutex_);
        // This kind of result shows no crop, so the parameter is ignored and the stored image
        // dropped. Otherwise recognizedImage() would go on returning the crop of an earlier pen
        // word.
        recognizedImage_ = nullptr;
    }
    dispatcher().RunOnMain([weak = std::weak_ptr<DictionaryViewController*>(self_), phrase] {
        auto self = weak.lock();
        if (!self || !*self) return;
        (*self)->outlets_.searchField->SetText(phrase);
        (*self)->searchDictionaryAndRefreshWebViewWithSourceString(phrase);
    });
}

// Returns a copy of the reference taken under the lock, so the caller can use the image after a
// newer result has replaced the stored one.
KDImageRef DictionaryViewController::recognizedImage() const {
    std::lock_guard<std::mutex> lock(imageMutex_);
    return recognizedImage_;
}

// ---- collaborators ----------------------------------------------------------------------

dictionary::KDDictionaryTranslationController& DictionaryViewController::lookupController() const {
    // The environment may leave this null, and the shared controller is used then. The dispatcher,
    // camera, pen, recogniser and bundle follow the same pattern. The choice is made on each call,
    // so nothing is cached in the view.
    return environment_.lookup ? *environment_.lookup : dictionary::KDDictionaryTranslationController::sharedInstance();
}

platform::Dispatcher& DictionaryViewController::dispatcher() const {
    return environment_.dispatcher ? *environment_.dispatcher : *platform::MainDispatcher();
}

capture::GlobalCameraController& DictionaryViewController::camera() const {
    return environment_.camera ? *environment_.camera : capture::GlobalCameraController::sharedInstance();
}

capture::XuDeviceManager& DictionaryViewController::device() const {
    return environment_.device ? *environment_.device : capture::XuDeviceManager::sharedInstance();
}

RecognizerController& DictionaryViewController::recognizer() const {
    return environment_.recognizer ? *environment_.recognizer : RecognizerController::sharedInstance();
}

const platform::Bundle& DictionaryViewController::bundle() const {
    return environment_.bundle ? *environment_.bundle : platform::Bundle::Main();
}

std::optional<std::string> DictionaryViewController::sourceLanguage() const {
    // A missing preference is passed on as "no language" rather than treated as an error; the
    // callers take an optional for this reason.
    auto preference = lookupController().dictionaryLanguagePreference();
    return preference ? preference->fromLanguage() : std::nullopt;
}

std::optional<std::string> DictionaryViewController::targetLanguage() const {
    auto preference = lookupController().dictionaryLanguagePreference();
    return preference ? preference->toLanguage() : std::nullopt;
}

DictionaryEngineType DictionaryViewController::engineType() const {
    auto preference = lookupController().dictionaryLanguagePreference();
    // Without a preference the type is unknown, which has no label key, so the dictionary label
    // stays empty.
    return preference ? preference->engineType : dictionary::kEngineTypeUnknown;
}

bool DictionaryViewController::supportsSpeech(const std::optional<std::string>& language) const {
    // A check given in the environment replaces the engine's own completely; the two are not
    // combined.
    if (environment_.supportsSpeech) return environment_.supportsSpeech(language);
    return dictionary::AppleTextToSpeechEngine::Class::supportTTSWithMLSLanguage(language);
}

}  // namespace lexiscope::ui
