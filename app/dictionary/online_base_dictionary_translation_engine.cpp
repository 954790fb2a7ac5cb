// Text division, section cutting, the synchronous GET and the right-to-left
// wrapper shared by the web engines.
//
// Dividing text for translation (divideString), text S of N units, maximum M:
//  1. N <= M: S alone.
//  2. From start 0, while start < N: when fewer than M units remain the rest
//     is the last part; otherwise the window of M units from start is scanned
//     from its last unit down. Chinese and Japanese ids stop at the first
//     break character met (the last one in the window: 。.；;！!？?，,);
//     other languages scan the whole window and keep the last "." met (the
//     earliest one). The last space of the window is remembered either way.
//  3. The part ends after the break character, else after the space, else it
//     is the window and the unit after it (M + 1 units, cut at the end of S,
//     and one unit longer when it would end between a surrogate pair's halves).
#include "app/dictionary/online_base_dictionary_translation_engine.h"

#include <glib.h>

#include <algorithm>
#include <any>
#include <string_view>

#include "platform/http_request.h"
#include "platform/notification_center.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;
using foundation::KDRange;
using foundation::KDString;

constexpr size_t kNotFound = std::u16string::npos;

// Language ids whose text is cut at the Chinese and Japanese break characters.
const char* const kCJKLanguageIds[] = {
    "MLS_ChineseHongKong",    "MLS_ChineseHongKong(Landscape)",    "MLS_ChineseHongKong(Portrait)",
    "MLS_ChineseSimplified",  "MLS_ChineseSimplified(Landscape)",  "MLS_ChineseSimplified(Portrait)",
    "MLS_ChineseTraditional", "MLS_ChineseTraditional(Landscape)", "MLS_ChineseTraditional(Portrait)",
    "MLS_Japanese",           "MLS_Japanese(Landscape)",           "MLS_Japanese(Portrait)",
};
constexpr std::u16string_view kCJKBreakCharacters = u"\u3002.\uFF1B;\uFF01!\uFF1F?\uFF0C,";

bool IsCJKLanguage(const std::optional<std::string>& language) {
    if (!language) return false;
    return std::any_of(std::begin(kCJKLanguageIds), std::end(kCJKLanguageIds),
                       [&](const char* id) { return *language == id; });
}

bool IsHighSurrogate(char16_t u) { return u >= 0xD800 && u <= 0xDBFF; }
bool IsLowSurrogate(char16_t u) { return u >= 0xDC00 && u <= 0xDFFF; }

// UTF-8 to UTF-16 and back, keeping NUL characters (web pages may hold them;
// the C-string based converters would stop there). Invalid input gives nullopt.
std::optional<std::u16string> ToUtf16(std::string_view utf8) {
    std::u16string out;
    out.reserve(utf8.size());
    size_t i = 0;
    while (i < utf8.size()) {
        const size_t nul = utf8.find('\0', i);
        const size_t end = nul == std::string_view::npos ? utf8.size() : nul;
        if (end > i) {
            const std::string_view run = utf8.substr(i, end - i);
            if (!g_utf8_validate(run.data(), gssize(run.size()), nullptr)) return std::nullopt;
            out += KDString::Utf16(run);
        }
        if (nul == std::string_view::npos) break;
        out += u'\0';
        i = nul + 1;
    }
    return out;
}

std::string ToUtf8(std::u16string_view utf16) {
    std::string out;
    size_t i = 0;
    while (i < utf16.size()) {
        const size_t nul = utf16.find(u'\0', i);
        const size_t end = nul == std::u16string_view::npos ? utf16.size() : nul;
        if (end > i) out += KDString::Utf8(utf16.substr(i, end - i));
        if (nul == std::u16string_view::npos) break;
        out += '\0';
        i = nul + 1;
    }
    return out;
}

// Lower case unit by unit, so indices in the folded text are those of the original.
std::u16string Fold(std::u16string_view text) {
    std::u16string out(text);
    for (char16_t& u : out) {
        if (u < 0x80) {
            if (u >= 'A' && u <= 'Z') u = char16_t(u + ('a' - 'A'));
        } else if (!IsHighSurrogate(u) && !IsLowSurrogate(u)) {
            const gunichar lower = g_unichar_tolower(u);
            if (lower <= 0xFFFF && !IsHighSurrogate(char16_t(lower)) && !IsLowSurrogate(char16_t(lower)))
                u = char16_t(lower);
        }
    }
    return out;
}

// The first match of `needle` lying wholly inside [from, to) of `hay`; kNotFound for none or an empty needle.
size_t Find(std::u16string_view hay, std::u16string_view needle, size_t from, size_t to) {
    to = std::min(to, hay.size());
    if (needle.empty() || from > to || to - from < needle.size()) return kNotFound;
    const size_t at = hay.substr(from, to - from).find(needle);
    return at == std::u16string_view::npos ? kNotFound : from + at;
}

// A text and its folded form, for case-insensitive searches by UTF-16 index.
struct SearchText {
    std::u16string text;
    std::u16string folded;
    explicit SearchText(const std::string& utf8) : text(ToUtf16(utf8).value_or(u"")), folded(Fold(text)) {}
    size_t size() const { return text.size(); }
};

std::u16string FoldedTag(const std::string& tag) { return Fold(ToUtf16(tag).value_or(u"")); }

// The range clipped to a text of `size` units.
KDRange Clip(const KDRange* range, size_t size) {
    if (!range) return {0, size};
    const size_t location = std::min(range->location, size);
    return {location, std::min(range->length, size - location)};
}

void SetRange(KDRange* range, size_t from, size_t size) {
    if (range) *range = {from, size - from};
}

}  // namespace

OnlineBaseDictionaryTranslationEngine& OnlineBaseDictionaryTranslationEngine::sharedInstance() {
    static OnlineBaseDictionaryTranslationEngine instance;
    return instance;
}

std::optional<std::vector<std::string>> OnlineBaseDictionaryTranslationEngine::divideString(
    const std::optional<std::string>& text, const std::optional<std::string>& language, int64_t maxPartLength) {
    if (!text || text->empty()) return std::nullopt;
    const std::optional<std::u16string> utf16 = ToUtf16(*text);
    if (!utf16) return std::nullopt;  // not UTF-8
    const std::u16string& s = *utf16;
    const size_t n = s.size();
    const size_t m = size_t(std::max<int64_t>(maxPartLength, 1));
    if (n <= m) return std::vector<std::string>{*text};

    const bool cjk = IsCJKLanguage(language);
    std::vector<std::string> parts;
    size_t start = 0;
    while (start < n) {
        if (n - start < m) {
            parts.push_back(ToUtf8(std::u16string_view(s).substr(start)));
            break;
        }
        size_t breakAt = kNotFound, spaceAt = kNotFound;
        for (size_t k = start + m; k-- > start;) {
            const char16_t u = s[k];
            if (u == u' ' && spaceAt == kNotFound) spaceAt = k;
            if (cjk) {
                if (kCJKBreakCharacters.find(u) != std::u16string_view::npos) {
                    breakAt = k;
                    break;
                }
            } else if (u == u'.') {
                breakAt = k;
            }
        }
        size_t end;
        if (breakAt != kNotFound) {
            end = breakAt + 1;
        } else if (spaceAt != kNotFound) {
            end = spaceAt + 1;
        } else {
            end = std::min(start + m + 1, n);
            if (end < n && IsHighSurrogate(s[end - 1]) && IsLowSurrogate(s[end])) ++end;
        }
        parts.push_back(ToUtf8(std::u16string_view(s).substr(start, end - start)));
        start = end;
    }
    return parts;
}

std::optional<std::string> OnlineBaseDictionaryTranslationEngine::parsingString(
    const std::optional<std::string>& text, const std::optional<std::string>& startTag,
    const std::optional<std::string>& endTag, KDRange* remainRange, bool ignoreTag) {
    if (!text || !startTag || !endTag) return std::nullopt;
    const SearchText t(*text);
    const std::u16string start = FoldedTag(*startTag), end = FoldedTag(*endTag);
    const KDRange range = Clip(remainRange, t.size());
    const size_t s = Find(t.folded, start, range.location, range.location + range.length);
    if (s == kNotFound) return std::nullopt;
    const size_t e = Find(t.folded, end, s + start.size(), t.size());
    if (e == kNotFound) return std::nullopt;
    std::u16string section;
    if (ignoreTag) {
        section = t.text.substr(s + start.size(), e - s - start.size());
        SetRange(remainRange, e, t.size());
    } else {
        section = t.text.substr(s, e + end.size() - s);
        SetRange(remainRange, e + end.size(), t.size());
    }
    if (section.empty()) return std::nullopt;
    return ToUtf8(section);
}

std::optional<std::string> OnlineBaseDictionaryTranslationEngine::parsingString(
    const std::optional<std::string>& text, const std::optional<std::string>& startTag,
    const std::optional<std::string>& additionalTag, const std::optional<std::string>& endTag, KDRange* remainRange,
    bool ignoreTag) {
    if (!additionalTag) return parsingString(text, startTag, endTag, remainRange, ignoreTag);
    if (!text || !startTag || !endTag) return std::nullopt;
    const SearchText t(*text);
    const std::u16string start = FoldedTag(*startTag), additional = FoldedTag(*additionalTag),
                         end = FoldedTag(*endTag);
    const KDRange range = Clip(remainRange, t.size());
    const size_t s = Find(t.folded, start, range.location, range.location + range.length);
    if (s == kNotFound) return std::nullopt;
    const size_t a = Find(t.folded, additional, s + start.size(), t.size());
    if (a == kNotFound) return std::nullopt;
    const size_t e = Find(t.folded, end, a + additional.size(), t.size());
    if (e == kNotFound) return std::nullopt;
    std::u16string section;
    if (ignoreTag) {
        section = t.text.substr(a + additional.size(), e - a - additional.size());
        SetRange(remainRange, e, t.size());
    } else {
        section = t.text.substr(s, e + end.size() - s);
        SetRange(remainRange, e + end.size(), t.size());
    }
    return ToUtf8(section);
}

std::optional<std::string> OnlineBaseDictionaryTranslationEngine::removeString(
    const std::optional<std::string>& text, const std::optional<std::string>& startTag,
    const std::optional<std::string>& endTag, bool ignoreTag) {
    if (!text) return std::nullopt;
    if (!startTag || !endTag) return text;
    const SearchText t(*text);
    const std::u16string start = FoldedTag(*startTag), end = FoldedTag(*endTag);
    const size_t s = Find(t.folded, start, 0, t.size());
    if (s == kNotFound) return text;
    const size_t e = Find(t.folded, end, s + start.size(), t.size());
    if (e == kNotFound) return text;
    std::u16string out = t.text;
    if (ignoreTag)
        out.erase(s + start.size(), e - s - start.size());
    else
        out.erase(s, e + end.size() - s);
    return ToUtf8(out);
}

std::optional<std::string> OnlineBaseDictionaryTranslationEngine::responseStringWithURL(
    const std::optional<std::string>& url, double timeoutInterval, KDErrorRef* error, const std::string& domain) {
    if (!url) {
        KDError::makeError(error, domain, foundation::kKDErrorCodeParameterInvalidity, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageParameterInvalidity);
        return std::nullopt;
    }
    if (!platform::IsHttpUrl(*url)) {  // no request can be made for it
        KDError::makeError(error, domain, foundation::kKDErrorCodeOperationFailed, __LINE__,
                           foundation::KDErrorInfoValue(*url), true, true, "%s",
                           foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    platform::HttpRequest request;
    request.url = *url;
    request.timeoutSeconds = timeoutInterval;
    request.headers = {{"User-Agent", kOnlineBaseUserAgent}};
    const platform::HttpResult result = platform::DefaultHttpClient().Get(request);

    if (result.error == platform::HttpErrorKind::kHttpStatus) {
        KDError::makeError(error, domain, foundation::kKDErrorCodeNetworkFailed, __LINE__,
                           foundation::KDErrorInfoValue(result.message), true, true, "%s",
                           foundation::kKDErrorMessageNetworkFailed);
        return std::nullopt;
    }
    if (!result.ok()) {
        if (error && !*error)
            *error = KDError::errorWithDomain(kURLErrorDomain, platform::UrlErrorCode(result.error), __LINE__,
                                              result.message, foundation::KDErrorInfoValue(*url));
        return std::nullopt;
    }
    if (!g_utf8_validate(result.body.data(), gssize(result.body.size()), nullptr)) {
        KDError::makeError(error, domain, foundation::kKDErrorCodeOperationFailed, __LINE__,
                           foundation::KDErrorInfoValue(std::string("response is not UTF-8")), true, true, "%s",
                           foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    return result.body;
}

std::optional<std::string> OnlineBaseDictionaryTranslationEngine::rtlHtmlTagWithHtml(
    const std::optional<std::string>& html) {
    if (!html) return std::nullopt;
    return "<div dir='rtl'>" + *html + "</div>";
}

void OnlineBaseDictionaryTranslationEngine::postSubStringTranslateFinished(const std::string& part) {
    platform::Notification notification;
    notification.name = kOnlineBaseSubStringTranslateFinishedNotification;
    notification.userInfo[kOnlineBaseTranslatedSubStringKey] = std::any(part);
    platform::NotificationCenter::DefaultCenter().Post(notification);
}

}  // namespace lexiscope::dictionary
