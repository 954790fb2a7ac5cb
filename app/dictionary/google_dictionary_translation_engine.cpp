// The Google engine: the dictionary card through the page loader, the
// translation spans of the translation page, and the addresses.
#include "app/dictionary/google_dictionary_translation_engine.h"

#include <glib.h>

#include "app/dictionary/online_engine_tools.h"
#include "app/foundation/kd_network_reachability_controller.h"
#include "app/foundation/kd_support_controller.h"
#include "platform/html_document.h"
#include "platform/http_request.h"
#include "platform/page_loader.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;
using foundation::KDRange;

// Names this engine as the source of the errors raised through Error, and is also handed to
// responseStringWithURL for the translation requests.
const char* const kClassName = "GoogleDictionaryTranslationEngine";
const char* const kMissingArgumentsDetail = "string, fromLangCode, toLangCode cannot be nil.";
// Length limit handed to divideString; each part that comes back costs one page request in
// translationWithString.
constexpr int64_t kMaxPartLength = 200;

// Translation page markers: "<span title=" ... "\">" text "</span>", else the result box.
const char* const kTitleSpanStart = "<span title=";
// The closing quote of the last attribute together with the end of the tag. In <span title="a"
// class="b">Hi</span> the first match after the title is the one behind b, so the text starts at
// Hi.
const char* const kTitleSpanTextStart = "\">";
const char* const kSpanEnd = "</span>";
const char* const kResultBoxStart = "<span id=result_box";
const char* const kResultBoxTextStart = ">";

// The search under way, which the next lookup cancels.
std::mutex gSearchMutex;
// Read and replaced under gSearchMutex. Shared ownership keeps the operation alive while one
// thread runs it and another cancels it.
std::shared_ptr<GoogleDictionarySearchOperation> gCurrentSearch;

// Passes the message as an argument of "%s", so a percent sign in it is not read as a format. The
// caller hands in its own __LINE__, because one taken here would be the same for every error.
void Error(KDErrorRef* error, int64_t code, const char* message, const std::optional<std::string>& detail,
           unsigned long line) {
    std::optional<foundation::KDErrorInfoValue> object;
    if (detail) object = *detail;
    KDError::makeError(error, kClassName, code, line, object, true, true, "%s", message);
}

// Resumes behind the inserted text, so a replacement that contains the searched text is not
// replaced again. The searched text must not be empty, or the loop would not end.
std::string ReplaceAll(std::string text, const std::string& from, const std::string& to) {
    for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size()))
        text.replace(at, from.size(), to);
    return text;
}

// Changes single bytes in place and leaves those outside ASCII alone, so an offset found in the
// folded copy is valid in the original.
std::string FoldAscii(const std::string& text) {
    std::string out = text;
    for (char& c : out) c = g_ascii_tolower(c);
    return out;
}

// The texts of the "<span title=" sections from the start of the page, in
// order, up to the first incomplete one (letter case ignored in the tags).
// One pass over the page, however many sections it holds.
std::vector<std::string> TitleSpanTexts(const std::string& page) {
    // Searches run on the folded copy, while the texts are cut from the page itself and so keep
    // their letter case.
    const std::string folded = FoldAscii(page);
    const std::string start = FoldAscii(kTitleSpanStart), textStart = kTitleSpanTextStart, end = FoldAscii(kSpanEnd);
    std::vector<std::string> texts;
    size_t from = 0;
    for (;;) {
        const size_t s = folded.find(start, from);
        if (s == std::string::npos) break;
        const size_t a = folded.find(textStart, s + start.size());
        if (a == std::string::npos) break;
        const size_t e = folded.find(end, a + textStart.size());
        if (e == std::string::npos) break;
        // For <span title="a">Hi</span> the text marker is found at 14 and the end tag at 18; the
        // text starts at 14 + 2 = 16 and is 18 - 14 - 2 = 2 bytes long.
        texts.push_back(page.substr(a + textStart.size(), e - a - textStart.size()));
        from = e;  // the next search starts at the end tag
    }
    return texts;
}

}  // namespace

std::optional<std::string> GoogleDictionaryTranslationEngine::translatedTextOfPage(const std::string& answer) {
    const std::vector<std::string> sections = TitleSpanTexts(answer);
    // One complete section is enough to pass over the result box, even if its text is empty.
    // Sections are joined without a separator, so line breaks come from the <br> tags inside them.
    if (!sections.empty()) {
        std::string text;
        for (const std::string& section : sections)
            text += ReplaceAll(foundation::KDString::stringReplacingHtmlSpecialCharacters(section), "<br>", "\n");
        return text;
    }
    KDRange range{0, kWholeText};
    const std::optional<std::string> box = OnlineBaseDictionaryTranslationEngine::parsingString(
        answer, std::string(kResultBoxStart), std::string(kResultBoxTextStart), std::string(kSpanEnd), &range, true);
    if (!box) return std::nullopt;
    return foundation::KDString::stringReplacingHtmlSpecialCharacters(ReplaceAll(*box, "<br>", "\n"));
}

// An operation cancelled before it starts goes straight to finished: it never counts as executing
// and loads nothing.
void GoogleDictionarySearchOperation::start() {
    if (internalCancel()) {
        setFinished(true);
        return;
    }
    setExecuting(true);
    loadHtmlResponseWithURLRequest();
}

void GoogleDictionarySearchOperation::loadHtmlResponseWithURLRequest() {
    didFinishLoad_ = false;
    if (internalCancel()) return;
    // The loader receives the cancel flag as a callback, through which a cancel() on another
    // thread can reach a load under way.
    const platform::PageLoadResult page = platform::DefaultPageLoader().LoadUnlessCancelled(
        url_, timeoutSeconds_, [this] { return internalCancel(); });
    // After a cancel neither the page nor the load's error is stored, whichever of them came back.
    if (internalCancel()) {
        completion();
        return;
    }
    if (!page.ok) {
        // Error and result change under one lock, and the result is cleared so that a failed load
        // cannot leave an old one beside the new error.
        std::lock_guard<std::mutex> lock(mutex_);
        error_ = KDError::errorWithDomain(kURLErrorDomain, page.errorCode, __LINE__, page.message,
                                          foundation::KDErrorInfoValue(url_));
        result_.reset();
    } else {
        std::optional<std::string> result;
        // Parsing happens before the lock is taken, so readers of the result do not wait for it. A
        // page that does not parse gives no result, but sets no error either.
        if (const auto document = platform::HtmlDocument::Parse(page.html)) {
            // The card's text only decides whether there is an answer; the markup returned comes
            // from the content class. A card that is missing or empty gives none.
            const std::optional<std::string> card = document->TextOfFirstElementWithClass(kGoogleCardClass);
            if (card && !card->empty()) result = document->SafeInnerHtmlOfFirstElementWithClass(kGoogleCardContentClass);
        }
        std::lock_guard<std::mutex> lock(mutex_);
        // cancel() does not take mutex_, so it may strike during parsing; the flag is therefore
        // tested once more before the result is stored.
        if (!internalCancel()) result_ = std::move(result);
    }
    // Set after the result or error is stored, so code that sees the flag from a completed load
    // finds the outcome in place.
    didFinishLoad_ = true;
    completion();
}

// Does not wait for the loading thread. The flag is set before completion() runs, so a reader
// called from there already gets no result.
void GoogleDictionarySearchOperation::cancel() {
    setInternalCancel(true);
    didFinishLoad_ = true;
    completion();
}

std::optional<std::string> GoogleDictionarySearchOperation::resultOfLoadHTML() const {
    std::lock_guard<std::mutex> lock(mutex_);
    // Hides a result that was stored before the cancel came in.
    if (internalCancel()) return std::nullopt;
    return result_;
}

KDErrorRef GoogleDictionarySearchOperation::errorForLoadHTML() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return error_;
}

// Built on the first call; the language makes that initialization safe when several threads arrive
// together.
GoogleDictionaryTranslationEngine& GoogleDictionaryTranslationEngine::sharedInstance() {
    static GoogleDictionaryTranslationEngine instance;
    return instance;
}

// Evaluated on each call, so a changed locale or host setting takes effect with the next address
// built.
std::string GoogleDictionaryTranslationEngine::translationHost() {
    return foundation::KDSystemInfoController::isLocaleCountryCodeCN()
               ? ServiceHost(kGoogleTranslationHostCNSettingKey, kGoogleTranslationCNDefaultHost)
               : ServiceHost(kGoogleTranslationHostSettingKey, kGoogleTranslationDefaultHost);
}

std::optional<std::string> GoogleDictionaryTranslationEngine::dictionaryURLWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromCode,
    const std::optional<std::string>& toCode, KDErrorRef* error) {
    if (!text || !fromCode || !toCode) {
        Error(error, foundation::kKDErrorCodeParameterInvalidity, foundation::kKDErrorMessageParameterInvalidity,
              kMissingArgumentsDetail, __LINE__);
        return std::nullopt;
    }
    // For en, fr and cat the address ends in /m/translate?hl=fr#en/fr/cat. What follows the # is a
    // fragment, which HTTP does not send to the server; it stays with the page loader.
    const std::string host = ServiceHost(kGoogleDictionaryHostSettingKey, kGoogleDictionaryDefaultHost);
    const std::string url = "https://" + host + "/m/translate?hl=" + EscapeQueryComponent(*toCode) + "#" +
                            EscapeQueryComponent(*fromCode) + "/" + EscapeQueryComponent(*toCode) + "/" +
                            EscapeQueryComponent(*text);
    // Gives none without touching the error; dictionaryWithString reports that case itself.
    if (!platform::IsHttpUrl(url)) return std::nullopt;
    return url;
}

std::optional<std::string> GoogleDictionaryTranslationEngine::translationURLWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromCode,
    const std::optional<std::string>& toCode, KDErrorRef* error) {
    if (!text || !fromCode || !toCode) {
        Error(error, foundation::kKDErrorCodeParameterInvalidity, foundation::kKDErrorMessageParameterInvalidity,
              std::nullopt, __LINE__);
        return std::nullopt;
    }
    // For en, fr and cat the query ends in sl=en&tl=fr&q=cat. Escaping the text keeps an & or #
    // inside it from ending the q value early.
    const std::string url = "http://" + translationHost() + "/translate_t?hl=zh-tw&oe=UTF8&sl=" +
                            EscapeQueryComponent(*fromCode) + "&tl=" + EscapeQueryComponent(*toCode) +
                            "&q=" + EscapeQueryComponent(*text);
    if (!platform::IsHttpUrl(url)) return std::nullopt;
    return url;
}

std::optional<std::string> GoogleDictionaryTranslationEngine::textToSpeechURLWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& languageCode) {
    // There is no error argument here, so none is the sole sign of a missing value or an unusable
    // address.
    if (!text || !languageCode) return std::nullopt;
    const std::string url = "http://" + ServiceHost(kGoogleSpeechHostSettingKey, kGoogleSpeechDefaultHost) +
                            "/translate_tts?ie=UTF8&client=t&tl=" + EscapeQueryComponent(*languageCode) +
                            "&q=" + EscapeQueryComponent(*text);
    if (!platform::IsHttpUrl(url)) return std::nullopt;
    return url;
}

std::optional<std::string> GoogleDictionaryTranslationEngine::dictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    if (!text || !fromLanguage || !toLanguage) {
        Error(error, foundation::kKDErrorCodeParameterInvalidity, foundation::kKDErrorMessageParameterInvalidity,
              kMissingArgumentsDetail, __LINE__);
        return std::nullopt;
    }
    const std::string host = ServiceHost(kGoogleDictionaryHostSettingKey, kGoogleDictionaryDefaultHost);
    if (!foundation::KDNetworkReachabilityController::checkWithHostName(ReachabilityHostOf(host))) {
        Error(error, foundation::kKDErrorCodeNetworkFailed, foundation::kKDErrorMessageNetworkFailed, UnreachableDetail(host), __LINE__);
        return std::nullopt;
    }
    GoogleDictionaryTranslationEngine& engine = sharedInstance();
    const std::optional<std::string> url = dictionaryURLWithString(text, engine.codeWithLanguage(fromLanguage),
                                                                   engine.codeWithLanguage(toLanguage), error);
    if (!url) {
        Error(error, foundation::kKDErrorCodeOperationFailed, foundation::kKDErrorMessageOperationFailed,
              std::string("dictionaryURL is nil"), __LINE__);
        return std::nullopt;
    }
    auto search = std::make_shared<GoogleDictionarySearchOperation>(*url, kGoogleDictionaryTimeoutSeconds);
    {
        std::lock_guard<std::mutex> lock(gSearchMutex);
        // Cancelling the old search and registering the new one under one lock keeps two
        // simultaneous lookups from missing each other. cancel() calls completion() with this lock
        // held, so nothing reached from there may start a lookup.
        if (gCurrentSearch) gCurrentSearch->cancel();
        gCurrentSearch = search;
    }
    // Runs without the lock because it blocks until the page is loaded; holding it would make the
    // next lookup wait instead of cancelling this one.
    search->start();
    {
        std::lock_guard<std::mutex> lock(gSearchMutex);
        // A later lookup may have registered itself meanwhile; clearing its entry would leave it
        // beyond the reach of the lookup after it.
        if (gCurrentSearch == search) gCurrentSearch.reset();
    }
    return search->resultOfLoadHTML();
}

std::optional<std::string> GoogleDictionaryTranslationEngine::translationWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    if (!text || !fromLanguage || !toLanguage) {
        Error(error, foundation::kKDErrorCodeParameterInvalidity, foundation::kKDErrorMessageParameterInvalidity,
              std::nullopt, __LINE__);
        return std::nullopt;
    }
    if (!foundation::KDNetworkReachabilityController::checkWithHostName(ReachabilityHostOf(translationHost()))) {
        Error(error, foundation::kKDErrorCodeNetworkFailed, foundation::kKDErrorMessageNetworkFailed, UnreachableDetail(translationHost()),
              __LINE__);
        return std::nullopt;
    }
    const std::optional<std::vector<std::string>> parts = divideString(text, fromLanguage, kMaxPartLength);
    if (!parts) return std::nullopt;
    GoogleDictionaryTranslationEngine& engine = sharedInstance();
    std::string result;
    for (const std::string& part : *parts) {
        const std::optional<std::string> url = translationURLWithString(
            part, engine.codeWithLanguage(fromLanguage), engine.codeWithLanguage(toLanguage), error);
        // One part without an address ends the whole translation with none, although earlier parts
        // may already have been posted.
        if (!url) {
            Error(error, foundation::kKDErrorCodeOperationFailed, foundation::kKDErrorMessageOperationFailed,
                  std::nullopt, __LINE__);
            return std::nullopt;
        }
        const std::optional<std::string> answer =
            responseStringWithURL(url, kGoogleTranslationTimeoutSeconds, error, kClassName);
        // A part that failed, came back empty or is too long is left out and the loop goes on:
        // with three parts and the second failing, the result is the first and third joined.
        if (!answer || answer->empty() || answer->size() > kMaxOnlineAnswerBytes) continue;
        const std::optional<std::string> translated = translatedTextOfPage(*answer);
        if (!translated) continue;
        result += *translated;
        // Posts the part as cut from the page; UnescapePercent is applied later, to the joined
        // result alone.
        postSubStringTranslateFinished(*translated);
    }
    if (result.empty()) return std::nullopt;
    return UnescapePercent(result);
}

}  // namespace lexiscope::dictionary
