// The Yahoo engine: routing, page addresses and the two page readers.
#include "app/dictionary/yahoo_dictionary_translation_engine.h"

#include <glib.h>

#include <utility>

#include "app/dictionary/online_engine_tools.h"
#include "app/foundation/kd_network_reachability_controller.h"
#include "platform/html_document.h"
#include "platform/http_request.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;
using foundation::KDRange;
using Pair = std::pair<const char*, const char*>;

const char* const kClassName = "YahooDictionaryTranslationEngine";

// Rows are source then target, compared exactly, so each layout variant of a name needs its own
// row. English is a source in both tables and the target decides the page.
const Pair kJapanesePairs[] = {
    {"MLS_English", "MLS_Japanese"},
    {"MLS_Japanese", "MLS_English"},
    {"MLS_Japanese(Landscape)", "MLS_English"},
    {"MLS_Japanese(Portrait)", "MLS_English"},
    {"MLS_Japanese", "MLS_Japanese"},
    {"MLS_Japanese(Landscape)", "MLS_Japanese"},
    {"MLS_Japanese(Portrait)", "MLS_Japanese"},
};
// The table is not symmetric: English to Traditional Chinese is listed, but English to
// MLS_ChineseHongKong is not and ends as an unsupported language.
const Pair kTaiwanesePairs[] = {
    {"MLS_ChineseHongKong", "MLS_English"},
    {"MLS_ChineseHongKong(Landscape)", "MLS_English"},
    {"MLS_ChineseHongKong(Portrait)", "MLS_English"},
    {"MLS_ChineseTraditional", "MLS_English"},
    {"MLS_ChineseTraditional(Landscape)", "MLS_English"},
    {"MLS_ChineseTraditional(Portrait)", "MLS_English"},
    {"MLS_English", "MLS_ChineseTraditional"},
};
// Service codes that choose the Japanese page.
const Pair kJapaneseCodePairs[] = {
    {"MLS_Japanese", "MLS_English"},
    {"MLS_English", "MLS_Japanese"},
    {"MLS_Japanese", "MLS_Japanese"},
};

// Markers of the pages.
const char* const kJapaneseNoResult = "<div class=\"noRes\">";
// Found sections are joined in this order, whatever their order of importance on the page. The
// names are wrapped in full comment markers before searching, so "<!-- DSm1 -->" cannot match the
// start of "<!-- DSm11 -->".
const char* const kJapaneseSections[] = {"DSm1", "DSm11", "DSm12", "DSm13", "DSm2", "DSm3",
                                         "DSm4", "DSm5",  "DSm6",  "DSm7",  "DSm8"};
const char* const kTaiwaneseNoResult = "無法找到符合";
// Start and end must appear in the page exactly as written, including the absence of whitespace
// between tags; otherwise no entry is found.
const char* const kTaiwaneseEntryStart = "<div id=\"cols\"><div id=\"left\">";
const char* const kTaiwaneseEntryEnd = "</div><div id=\"right\">";
const Pair kTaiwaneseRemovedBlocks[] = {
    {"<ol class=\" reg searchCenterBottom\">", "</li></ol>"},
    {"<ol class=\" reg searchBottom\">", "</li></ol>"},
};

// The array size is deduced, so rows can be added to a table without changing a count.
template <size_t N>
bool Matches(const Pair (&pairs)[N], const std::string& from, const std::string& to) {
    for (const Pair& p : pairs)
        if (from == p.first && to == p.second) return true;
    return false;
}

// Case-insensitive containment (ASCII letters fold).
bool ContainsFolded(const std::string& text, const std::string& needle) {
    // Both sides are folded in copies. Bytes outside A to Z stay as they are, so UTF-8 text such
    // as the Chinese marker is still compared byte for byte, while a page with "<DIV
    // CLASS=\"NORES\">" matches the Japanese one.
    std::string a = text, b = needle;
    for (char& c : a) c = g_ascii_tolower(c);
    for (char& c : b) c = g_ascii_tolower(c);
    return a.find(b) != std::string::npos;
}

// The detail becomes the error's info value; without it the error carries only the general
// message. The line is passed in so that the error points to the caller's check.
void ParameterError(KDErrorRef* error, const std::optional<std::string>& detail, unsigned long line) {
    std::optional<foundation::KDErrorInfoValue> object;
    if (detail) object = *detail;
    KDError::makeError(error, kClassName, foundation::kKDErrorCodeParameterInvalidity, line, object, true, true, "%s",
                       foundation::kKDErrorMessageParameterInvalidity);
}

// Codes, address and answer shared by both pages; none ends the lookup.
std::optional<std::string> FetchPage(const std::optional<std::string>& text, const std::optional<std::string>& from,
                                     const std::optional<std::string>& to, KDErrorRef* error) {
    // The first test for missing text on the way from dictionaryWithString, which checks only the
    // languages.
    if (!text || !from || !to) {
        ParameterError(error, std::nullopt, __LINE__);
        return std::nullopt;
    }
    YahooDictionaryTranslationEngine& engine = YahooDictionaryTranslationEngine::sharedInstance();
    // Language names are turned into service codes here, because the address builder chooses its
    // host by code.
    const std::optional<std::string> url = YahooDictionaryTranslationEngine::dictionaryURLWithString(
        text, engine.codeWithLanguage(from), engine.codeWithLanguage(to), error);
    if (!url) {
        // An address refused by IsHttpUrl sets no error of its own, so this report covers that
        // case.
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeOperationFailed, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    std::optional<std::string> answer = OnlineBaseDictionaryTranslationEngine::responseStringWithURL(
        url, kYahooRequestTimeoutSeconds, error, kClassName);
    // An empty or oversized answer ends the lookup without a new error. Callers must therefore
    // test the returned value, not the error.
    if (!answer || answer->empty() || answer->size() > kMaxOnlineAnswerBytes) return std::nullopt;
    return answer;
}

// Entities replaced, percent escapes undone, then rewritten as safe markup; none when nothing is left.
std::optional<std::string> FinishEntry(const std::string& html) {
    // Decoding has to come first: "&lt;b&gt;" turns into a tag only once its entities are
    // replaced, and markup produced that way must still pass through the sanitizer.
    const std::string safe = platform::SanitizeHtmlFragment(AnswerText(html));
    if (safe.empty()) return std::nullopt;
    return safe;
}

}  // namespace

// Built on first use and shared by all lookups; FetchPage asks it for the language codes.
YahooDictionaryTranslationEngine& YahooDictionaryTranslationEngine::sharedInstance() {
    static YahooDictionaryTranslationEngine instance;
    return instance;
}

std::optional<std::string> YahooDictionaryTranslationEngine::dictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    // A missing language becomes an empty string, which matches no row and so gets the unsupported
    // language error. The two tables share no pair, so the order of the tests does not affect the
    // result. For example, English to MLS_ChineseTraditional fails the first and is routed by the
    // second.
    const std::string from = fromLanguage.value_or(""), to = toLanguage.value_or("");
    if (Matches(kJapanesePairs, from, to)) return jpDictionaryWithString(text, fromLanguage, toLanguage, error);
    if (Matches(kTaiwanesePairs, from, to)) return twDictionaryWithString(text, fromLanguage, toLanguage, error);
    ParameterError(error, std::string("unsupported language"), __LINE__);
    return std::nullopt;
}

std::optional<std::string> YahooDictionaryTranslationEngine::dictionaryURLWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromCode,
    const std::optional<std::string>& toCode, KDErrorRef* error) {
    if (!text || !fromCode || !toCode) {
        ParameterError(error, std::nullopt, __LINE__);
        return std::nullopt;
    }
    // Every pair outside the Japanese code table goes to the Taiwanese host, even an unsupported
    // one. Refusing such pairs is left to dictionaryWithString, so a direct caller must check them
    // itself.
    const bool japanese = Matches(kJapaneseCodePairs, *fromCode, *toCode);
    const std::string host = japanese ? ServiceHost(kYahooJapaneseHostSettingKey, kYahooJapaneseDefaultHost)
                                      : ServiceHost(kYahooTaiwaneseHostSettingKey, kYahooTaiwaneseDefaultHost);
    // Building an address also depends on the network: it fails with a network error when the
    // host's reachability check does, before any request is made.
    if (!foundation::KDNetworkReachabilityController::checkWithHostName(ReachabilityHostOf(host))) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeNetworkFailed, __LINE__, UnreachableDetail(host), true, true, "%s",
                           foundation::kKDErrorMessageNetworkFailed);
        return std::nullopt;
    }
    // The text is escaped on its own before joining, so an "&" or "=" inside a phrase cannot end
    // the p parameter or start another.
    const std::string query = EscapeQueryComponent(*text);
    const std::string url = japanese ? "http://" + host + "/search?ei=UTF-8&p=" + query
                                     : "http://" + host + "/search?p=" + query + "&ei=UTF-8&nojs=1";
    // The host comes from a setting, so the finished address is checked as a whole. Refusal
    // returns none without setting an error.
    if (!platform::IsHttpUrl(url)) return std::nullopt;
    return url;
}

std::optional<std::string> YahooDictionaryTranslationEngine::entryOfJapanesePage(const std::string& page) {
    // The no-result marker is tested first, so nothing is extracted from a page that carries it,
    // even if section markers are present.
    if (ContainsFolded(page, kJapaneseNoResult)) return std::nullopt;
    const std::optional<std::string> answer(page);
    // One range is handed to every section search in turn, so it must be declared outside the
    // loop.
    KDRange range{0, kWholeText};
    std::string joined;
    for (const char* section : kJapaneseSections) {
        const std::string start = std::string("<!-- ") + section + " -->";
        const std::string end = std::string("<!-- /") + section + " -->";
        // A section that is absent is simply passed over; the entry fails only when none of them
        // contributes any text.
        const std::optional<std::string> found = parsingString(answer, start, end, &range, false);
        if (found) joined += *found;
    }
    if (joined.empty()) return std::nullopt;
    return FinishEntry(joined);
}

std::optional<std::string> YahooDictionaryTranslationEngine::entryOfTaiwanesePage(const std::string& page) {
    if (ContainsFolded(page, kTaiwaneseNoResult)) return std::nullopt;
    KDRange range{0, kWholeText};
    // Unlike the Japanese page, the entry is a single block, so a missing marker ends the reading
    // at once.
    std::optional<std::string> entry =
        parsingString(std::optional<std::string>(page), kTaiwaneseEntryStart, kTaiwaneseEntryEnd, &range, true);
    if (!entry) return std::nullopt;
    // Each pass works on the result of the one before, and removeString both takes and returns an
    // optional, so one check after the loop covers both passes.
    for (const Pair& block : kTaiwaneseRemovedBlocks)
        entry = removeString(entry, std::string(block.first), std::string(block.second), false);
    if (!entry) return std::nullopt;
    return FinishEntry(*entry);
}

// None can mean a failed fetch or a page without an entry; in the second case this method sets no
// error.
std::optional<std::string> YahooDictionaryTranslationEngine::jpDictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    const std::optional<std::string> answer = FetchPage(text, fromLanguage, toLanguage, error);
    if (!answer) return std::nullopt;
    std::optional<std::string> entry = entryOfJapanesePage(*answer);
    // The right-to-left wrapper goes around the finished entry, after sanitizing, so its markup is
    // not itself rewritten by the sanitizer.
    if (entry && toLanguage == std::optional<std::string>("MLS_Arabic")) entry = rtlHtmlTagWithHtml(entry);
    return entry;
}

// Fetches like the Japanese lookup and differs in the page reader; the entry is returned with no
// direction wrapper.
std::optional<std::string> YahooDictionaryTranslationEngine::twDictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    const std::optional<std::string> answer = FetchPage(text, fromLanguage, toLanguage, error);
    if (!answer) return std::nullopt;
    return entryOfTaiwanesePage(*answer);
}

}  // namespace lexiscope::dictionary
