// The parent of the web engines (Google, Yahoo, Baidu, default online) and
// the tools they share: cutting long text into parts for translation,
// cutting marked sections out of web pages, one synchronous HTTP GET through
// the platform's request service, and the right-to-left wrapper.
//
//   divideString                   parts of at most about maxPartLength UTF-16 units, cut at sentence ends or spaces
//   parsingString                  the section between a start and an end tag (optionally an additional tag)
//   removeString                   the text with its first tagged section taken out
//   responseStringWithURL          the body of a GET as UTF-8 text
//   rtlHtmlTagWithHtml             HTML wrapped in a right-to-left block
//   postSubStringTranslateFinished the notification after each translated part
//
// Notes:
//  1. Lengths, indices and ranges are UTF-16 code units; texts go in and out
//     as UTF-8. A part never ends between the two halves of a surrogate pair.
//  2. Tag searches ignore letter case; a range is clipped to the text.
//  3. The GET sends the fixed browser User-Agent and no cookies. An answer
//     with a status outside 200-299 is a network failure (code 3 "Network
//     Failed"); a transport failure (time-out, no connection, body too large)
//     is reported as the request service's own error (domain
//     "NSURLErrorDomain", -1001 timed out, -1004 cannot connect, ...).
//  4. Errors are written only into an error slot that is given and still empty.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/base_dictionary_translation_engine.h"
#include "app/foundation/kd_string.h"

namespace lexiscope::dictionary {

inline constexpr const char* kOnlineBaseSubStringTranslateFinishedNotification =
    "OnlineBaseDictionaryTranslationEngine_SubStringTranslateFinishedNotifaction";
inline constexpr const char* kOnlineBaseTranslatedSubStringKey = "TranslatedSubString";
inline constexpr const char* kOnlineBaseUserAgent =
    "Mozilla/5.0 (Macintosh; Intel Mac OS X 10.9; rv:25.0) Gecko/20100101 Firefox/25.0";
// The domain of the request service's transport errors.
inline constexpr const char* kURLErrorDomain = "NSURLErrorDomain";

class OnlineBaseDictionaryTranslationEngine : public BaseDictionaryTranslationEngine {
public:
    static OnlineBaseDictionaryTranslationEngine& sharedInstance();
    std::string className() const override { return "OnlineBaseDictionaryTranslationEngine"; }

    // `text` cut into parts for translation (see the notes in the source);
    // none for a missing or empty text. A maximum below 1 counts as 1.
    static std::optional<std::vector<std::string>> divideString(const std::optional<std::string>& text,
                                                                 const std::optional<std::string>& language,
                                                                 int64_t maxPartLength);

    // The first section of `text` from `startTag` to `endTag` whose start tag
    // lies inside `*remainRange`. With `ignoreTag` the tags are left out and
    // the range becomes [end tag, end of text); without it the tags are kept
    // and the range becomes [after the end tag, end of text). None (range
    // unchanged) when an argument is missing or a tag is not found; none for
    // an empty section (range moved).
    static std::optional<std::string> parsingString(const std::optional<std::string>& text,
                                                    const std::optional<std::string>& startTag,
                                                    const std::optional<std::string>& endTag,
                                                    foundation::KDRange* remainRange, bool ignoreTag);
    // The same with `additionalTag` searched after the start tag and the end
    // tag after it; with `ignoreTag` the section lies between the additional
    // and the end tag. An empty section is answered as it is. A missing
    // additional tag gives the plain form.
    static std::optional<std::string> parsingString(const std::optional<std::string>& text,
                                                    const std::optional<std::string>& startTag,
                                                    const std::optional<std::string>& additionalTag,
                                                    const std::optional<std::string>& endTag,
                                                    foundation::KDRange* remainRange, bool ignoreTag);

    // `text` without its first section from `startTag` to the next `endTag`
    // (without the tags themselves when `ignoreTag`); unchanged when a tag or
    // an argument is missing; none for a missing text.
    static std::optional<std::string> removeString(const std::optional<std::string>& text,
                                                   const std::optional<std::string>& startTag,
                                                   const std::optional<std::string>& endTag, bool ignoreTag);

    // GET `url` through the platform's request service with the time-out in
    // seconds; the body as UTF-8 text, or none with an error in `*error`
    // (code 2 missing address; 1 no request, no data or not UTF-8; 3 a status
    // outside 200-299; the request service's error for transport failures).
    // `domain` names the reporting class.
    static std::optional<std::string> responseStringWithURL(
        const std::optional<std::string>& url, double timeoutInterval, foundation::KDErrorRef* error,
        const std::string& domain = "OnlineBaseDictionaryTranslationEngine");

    // "<div dir='rtl'>" + html + "</div>"; none for none.
    static std::optional<std::string> rtlHtmlTagWithHtml(const std::optional<std::string>& html);

    // Posts the part-translated notification on the default centre with
    // `part` under kOnlineBaseTranslatedSubStringKey and no object.
    static void postSubStringTranslateFinished(const std::string& part);
};

}  // namespace lexiscope::dictionary
