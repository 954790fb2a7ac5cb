// Engine property lists, language queries and the styled result page.
#include "app/dictionary/base_dictionary_translation_engine.h"

#include <glib.h>

#include "app/foundation/kd_string.h"
#include "platform/bundle.h"
#include "platform/files.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;
using platform::PlistArray;
using platform::PlistDict;
using platform::PlistValue;

// Answers a pointer into `dict`, so the caller must keep that property list alive while using it.
// A missing key and a value of another kind both give null, so a malformed entry is handled like
// an absent one.
const PlistDict* DictAt(const PlistDict& dict, const std::string& key) {
    auto it = dict.find(key);
    return it == dict.end() ? nullptr : it->second.As<PlistDict>();
}

// The text elements of a list (other kinds are skipped).
std::vector<std::string> Texts(const PlistArray& list) {
    // Elements of other kinds are dropped without a trace, so the result can be shorter than the
    // list and its positions need not match.
    std::vector<std::string> texts;
    for (const PlistValue& v : list)
        if (const std::string* s = v.As<std::string>()) texts.push_back(*s);
    return texts;
}

// None means that the key is missing or holds no list. A list without text elements gives an empty
// vector instead, so callers can tell the two apart.
std::optional<std::vector<std::string>> ListAt(const PlistDict& dict, const std::string& key) {
    auto it = dict.find(key);
    if (it == dict.end()) return std::nullopt;
    const PlistArray* list = it->second.As<PlistArray>();
    if (!list) return std::nullopt;
    return Texts(*list);
}

// A bundle HTML fragment as UTF-8 text; none when missing, too large or not UTF-8.
std::optional<std::string> ReadFragment(const platform::Bundle& bundle, const std::string& name) {
    std::optional<std::string> path = bundle.PathForResource(name, "html");
    if (!path) return std::nullopt;
    std::string bytes;
    if (platform::ReadWholeFile(*path, kMaxHTMLFragmentBytes, &bytes) != platform::ReadStatus::kOk)
        return std::nullopt;
    // The length is passed because GLib would otherwise stop at the first zero byte; with a length
    // given, a zero byte inside the text is refused as well.
    if (!g_utf8_validate(bytes.data(), gssize(bytes.size()), nullptr)) return std::nullopt;
    return bytes;
}

// Empty text counts as no result, so an empty dictionary answer falls through to the translation
// and then to the no-result text.
bool Present(const std::optional<std::string>& text) { return text && !text->empty(); }

}  // namespace

// Scans the format once, from left to right, and appends the argument to the output alone, so a
// "%@" or "%%" inside the argument survives unchanged. The format "a%@b%%c%@" with "X" gives
// "aXb%c".
std::string FillFormat(const std::string& format, const std::string& argument) {
    std::string out;
    out.reserve(format.size() + argument.size());
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // A percent sign in the last position has no partner to test and falls through to the
        // plain copy below.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '@') {
                if (!used) out += argument;
                used = true;
                ++i;
                continue;
            }
            if (format[i + 1] == '%') {
                out += '%';
                ++i;
                continue;
            }
        }
        out += format[i];
    }
    return out;
}

// Call it once per plain text: the "&" it inserts is not looked at again within one call, but a
// second call would escape it, turning "&amp;" into "&amp;amp;".
std::string EscapeHTML(const std::string& text) {
    std::string out;
    out.reserve(text.size());
    const size_t n = text.size();
    for (size_t i = 0; i < n; ++i) {
        // A run of characters that need no escape is copied in one go.
        size_t end = i;
        while (end < n && text[end] != '&' && text[end] != '<' && text[end] != '>' && text[end] != '"' &&
               text[end] != '\'')
            ++end;
        if (end > i) {
            out.append(text, i, end - i);
            i = end;
            // The text ended inside a run. Going on would read the terminating zero at text[n] and
            // append it through the default case.
            if (i == n) break;
        }
        const char c = text[i];
        switch (c) {
            case '&': out += "&amp;"; break;
            case '<': out += "&lt;"; break;
            case '>': out += "&gt;"; break;
            case '"': out += "&quot;"; break;
            case '\'': out += "&#39;"; break;
            default: out += c;
        }
    }
    return out;
}

BaseDictionaryTranslationEngine& BaseDictionaryTranslationEngine::sharedInstance() {
    static BaseDictionaryTranslationEngine instance;
    return instance;
}

OfflineBaseDictionaryTranslationEngine& OfflineBaseDictionaryTranslationEngine::sharedInstance() {
    static OfflineBaseDictionaryTranslationEngine instance;
    return instance;
}

// The lock covers reading the pointer, not the use of the bundle, so a bundle passed to setBundle
// must outlive every reference handed out here.
const platform::Bundle& BaseDictionaryTranslationEngine::bundle() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return bundle_ ? *bundle_ : platform::Bundle::Main();
}

void BaseDictionaryTranslationEngine::setBundle(const platform::Bundle* bundle) {
    std::lock_guard<std::mutex> lock(mutex_);
    bundle_ = bundle;
    // The kept list came from the previous bundle, so it goes under the same lock that changes the
    // pointer. Callers already holding the shared pointer keep their list.
    engineDictionary_.reset();
}

std::shared_ptr<const PlistDict> BaseDictionaryTranslationEngine::engineDictionary() {
    // The virtual call comes before the lock, so an override may use bundle() without blocking on
    // mutex_.
    const std::optional<std::string> name = fileNameOfPlist();
    if (!name) return nullptr;
    std::lock_guard<std::mutex> lock(mutex_);
    if (engineDictionary_) return engineDictionary_;
    // Reads bundle_ directly: bundle() locks mutex_ itself, and a std::mutex must not be locked
    // twice by one thread.
    const platform::Bundle& from = bundle_ ? *bundle_ : platform::Bundle::Main();
    std::optional<PlistValue> value = from.PropertyList(*name);
    if (!value || !value->Is<PlistDict>()) return nullptr;  // tried again on the next call
    // The kind was checked above, so std::get cannot throw here; the move spares a copy of the
    // whole tree.
    engineDictionary_ = std::make_shared<const PlistDict>(std::get<PlistDict>(std::move(value->value)));
    return engineDictionary_;
}

// The values under the source ids are not checked: a source whose target list is missing is still
// listed here, and TargetsOf then answers none for it.
std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::KeysOf(const char* key) {
    std::shared_ptr<const PlistDict> plist = engineDictionary();
    if (!plist) return std::nullopt;
    const PlistDict* sources = DictAt(*plist, key);
    if (!sources) return std::nullopt;
    std::vector<std::string> keys;
    for (const auto& [source, unused] : *sources) keys.push_back(source);
    return keys;
}

// Walks sourcesKey, then the source id, then targetsKey. The inner pointers stay valid because
// `plist` holds the list until the return, and ListAt copies the texts out, so the answer does not
// depend on a later setBundle.
std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::TargetsOf(const char* sourcesKey,
                                                                                   const char* targetsKey,
                                                                                   const std::string& from) {
    std::shared_ptr<const PlistDict> plist = engineDictionary();
    if (!plist) return std::nullopt;
    const PlistDict* sources = DictAt(*plist, sourcesKey);
    if (!sources) return std::nullopt;
    const PlistDict* source = DictAt(*sources, from);
    if (!source) return std::nullopt;
    return ListAt(*source, targetsKey);
}

std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::supportDictionaryFromLanguages() {
    return KeysOf(kEngineKeyDictionaryFromLanguages);
}

std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::supportDictionaryToLanguagesWithFromLanguage(
    const std::string& from) {
    return TargetsOf(kEngineKeyDictionaryFromLanguages, kEngineKeyDictionaryToLanguages, from);
}

std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::supportTranslationFromLanguages() {
    return KeysOf(kEngineKeyTranslationFromLanguages);
}

std::optional<std::vector<std::string>>
BaseDictionaryTranslationEngine::supportTranslationToLanguagesWithFromLanguage(const std::string& from) {
    return TargetsOf(kEngineKeyTranslationFromLanguages, kEngineKeyTranslationToLanguages, from);
}

std::optional<std::vector<std::string>> BaseDictionaryTranslationEngine::supportTextToSpeechLanguages() {
    std::shared_ptr<const PlistDict> plist = engineDictionary();
    if (!plist) return std::nullopt;
    // This list sits at the top level of the property list, not below a source id like the target
    // lists.
    return ListAt(*plist, kEngineKeyTextToSpeechLanguages);
}

// None covers a missing language, an unreadable property list, an id without an entry and a code
// that is not text; callers cannot tell these apart.
std::optional<std::string> BaseDictionaryTranslationEngine::codeWithLanguage(
    const std::optional<std::string>& language) {
    if (!language) return std::nullopt;
    std::shared_ptr<const PlistDict> plist = engineDictionary();
    if (!plist) return std::nullopt;
    const PlistDict* codes = DictAt(*plist, kEngineKeyCode);
    if (!codes) return std::nullopt;
    auto it = codes->find(*language);
    if (it == codes->end()) return std::nullopt;
    if (const std::string* code = it->second.As<std::string>()) return *code;
    return std::nullopt;
}

// Chooses the result first, then reads header, body and footer in page order and stops at the
// first one missing, so the error names that fragment and no partial page is returned.
std::optional<std::string> BaseDictionaryTranslationEngine::styledHTMLResultWithDictionaryResult(
    const std::optional<std::string>& dictionaryResult, const std::optional<std::string>& translationResult,
    const std::optional<std::string>& fromLanguage, const std::optional<std::string>& toLanguage,
    KDErrorRef* error) {
    (void)fromLanguage;
    (void)toLanguage;
    // Taken once, so the fragments and the no-result text come from one bundle even if setBundle
    // runs on another thread meanwhile.
    const platform::Bundle& resources = bundle();

    // The dictionary result is HTML; the translation result is plain text
    // unless the engine answers fragments to both requests; the no-result
    // text is plain text.
    std::string resultHTML;
    if (Present(dictionaryResult))
        resultHTML = *dictionaryResult;
    else if (Present(translationResult))
        resultHTML = translationResultIsHTML() ? *translationResult : EscapeHTML(*translationResult);
    else
        resultHTML = EscapeHTML(foundation::KDString::localizedFromTable(kNoResultKey, kNoResultTable, resources));

    const std::optional<std::string> header = ReadFragment(resources, dictionaryHTMLHeaderFileName());
    if (!header) {
        KDError::makeError(error, className(), foundation::kKDErrorCodeOperationFailed, __LINE__,
                           std::string("headerHTML not found"), false, true, "%s",
                           foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    const std::optional<std::string> body = ReadFragment(resources, dictionaryHTMLBodyFileName());
    if (!body) {
        KDError::makeError(error, className(), foundation::kKDErrorCodeOperationFailed, __LINE__,
                           std::string("bodyDictionaryName.html not found"), false, true, "%s",
                           foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    const std::optional<std::string> footer = ReadFragment(resources, kHTMLFooterFileName);
    if (!footer) {
        KDError::makeError(error, className(), foundation::kKDErrorCodeOperationFailed, __LINE__,
                           std::string("footer html not found"), false, true, "%s",
                           foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    // The header is no format text and goes in untouched. The footer has nothing to insert, but
    // still passes through FillFormat so that its "%%" becomes "%" and a "%@" disappears.
    return "<html>" + *header + FillFormat(*body, resultHTML) + FillFormat(*footer, std::string()) + "</html>";
}

}  // namespace lexiscope::dictionary
