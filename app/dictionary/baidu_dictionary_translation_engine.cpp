// The Baidu engine's requests and the parser of its JSON answers.
//
// Fragments (values HTML-escaped, labels ours):
//   P1 phonetic-transcription [word symbol]     P2 [label][phonetic]
//   P3 phonic                                   P4 [label] <b>phonetic</b>
//   SPELL dictionary-spell, COMMENT dictionary-comment, PART <b>part</b>,
//   MEAN1 "<span>m</span>;&nbsp;", MEAN2 "<span>m</span>; &nbsp;",
//   EXCH dictionary-exchange spans, TITLE dictionary-title,
//   WRAP1 simple means with the credit line, WRAP2 "jp"/"th" entries.
#include "app/dictionary/baidu_dictionary_translation_engine.h"

#include <cmath>

#include "app/dictionary/online_engine_tools.h"
#include "app/foundation/kd_network_reachability_controller.h"
#include "platform/http_request.h"

namespace lexiscope::dictionary {
namespace {

using foundation::KDError;
using foundation::KDErrorRef;
using platform::JsonValue;

const char* const kClassName = "BaiduDictionaryTranslationEngine";
// The length limit handed to divideString by translationWithString. dictionaryWithString does not
// divide and sends its text whole.
constexpr int64_t kMaxPartLength = 200;

// Labels of phonetics and inflected forms.
struct Label {
    const char* key;
    const char* text;
};
// One table serves three places in the answer: the ph_ keys of a symbol, the phonic keys of a
// voice entry and the word_ keys of the exchange object.
const Label kLabels[] = {
    {"ph_en", "英"},         {"en_phonic", "英"},     {"ph_am", "美"},       {"us_phonic", "美"},
    {"phonic", ""},          {"word_third", "第三人称单数："}, {"word_done", "过去分词："}, {"word_pl", "复数："},
    {"word_est", "最高级："}, {"word_ing", "现在进行时："}, {"word_er", "比较级："}, {"word_past", "过去式："},
};

// An unknown key gives the empty text, so an inflected form the table lacks is still shown, just
// without a label.
std::string LabelOf(const std::string& key) {
    for (const Label& l : kLabels)
        if (key == l.key) return l.text;
    return std::string();
}

// A string or number value as raw text; none for other kinds.
std::optional<std::string> RawText(const JsonValue* value) {
    // Accepts null so that the result of Find can be passed straight in. Booleans, objects, arrays
    // and JSON null count as missing wherever this is used.
    if (!value) return std::nullopt;
    if (value->kind == JsonValue::Kind::kString) return value->string;
    if (value->kind == JsonValue::Kind::kNumber && std::isfinite(value->number)) {
        char buffer[32];
        // Whole numbers below 1e15 are printed without a decimal point or exponent, so 12 gives
        // "12" and fits the buffer easily. Others get six significant digits: 3.14159265 gives
        // "3.14159" and 2e15 gives "2e+15".
        if (value->number == std::floor(value->number) && std::fabs(value->number) < 1e15)
            snprintf(buffer, sizeof buffer, "%.0f", value->number);
        else
            snprintf(buffer, sizeof buffer, "%g", value->number);
        return std::string(buffer);
    }
    return std::nullopt;
}

// A value for a fragment: HTML-escaped, the empty text when missing.
std::string Html(const JsonValue* value) {
    // A missing value and an empty one look the same here; callers that must tell them apart test
    // RawText first.
    const std::optional<std::string> raw = RawText(value);
    return raw ? AnswerHTML(*raw) : std::string();
}

// A missing code counts as neither language.
bool IsJpOrTh(const std::optional<std::string>& code) { return code && (*code == "jp" || *code == "th"); }

// These builders insert their arguments unchanged, so callers must pass text that is already
// escaped or finished HTML.
std::string Spell(const std::string& inner) { return "<div class=\"dictionary-spell\">" + inner + "</div>"; }
std::string Comment(const std::string& inner) { return "<div class=\"dictionary-comment\">" + inner + "</div>"; }
std::string Part(const std::string& part) { return "<b>" + part + "</b>"; }
std::string Title(const std::string& headword, const std::string& phonetics) {
    return "<div class=\"dictionary-title clearfix\"><h3 class=\"strong\">" + headword + "</h3>" + phonetics + "</div>";
}

}  // namespace

// Parsing happens during construction, so both results are ready, or known to be missing, as soon
// as the object exists.
BaiduJSONParser::BaiduJSONParser(std::optional<std::string> jsonString) : jsonString_(std::move(jsonString)) {
    parse();
}

void BaiduJSONParser::parse() {
    // Cleared first, so a missing or unreadable answer leaves neither result set.
    translatedString_.reset();
    dictionaryString_.reset();
    if (!jsonString_) return;
    const std::optional<JsonValue> json = platform::ParseJson(*jsonString_, kBaiduJsonLimits);
    if (!json) return;

    // The translation and the dictionary entry are read independently; an answer may yield one,
    // both or neither.
    const JsonValue* data = json->AtPath("trans_result.data");
    if (data && data->IsArray()) {
        std::string joined;
        // Tracks whether a line was accepted, which the joined text cannot show when a line is
        // empty: "" followed by "b" gives a newline and "b", and a single "" gives a present but
        // empty translation.
        bool any = false;
        for (const JsonValue& line : data->array) {
            const std::optional<std::string> dst = RawText(line.Find("dst"));
            // A line without usable text is skipped before the separator is added, so it leaves no
            // blank line.
            if (!dst) continue;
            if (any) joined += "\n";
            joined += *dst;
            any = true;
        }
        if (any) translatedString_ = joined;
    }
    // The language codes are those stated in the answer, not those of the request; they decide
    // which of the two dictionary layouts is read.
    dictionaryString_ = stringByDictResult(json->Find("dict_result"), RawText(json->AtPath("trans_result.from")),
                                           RawText(json->AtPath("trans_result.to")));
}

std::optional<std::string> BaiduJSONParser::stringByDictResult(const JsonValue* dictResult,
                                                               const std::optional<std::string>& fromCode,
                                                               const std::optional<std::string>& toCode) const {
    // One side is enough: "jp" to "zh" reads the voice and content layout, while "en" to "zh" goes
    // on to simple_means.
    if (IsJpOrTh(fromCode) || IsJpOrTh(toCode)) return stringByDictResult(dictResult);
    return stringBySimpleMeans(dictResult ? dictResult->Find("simple_means") : nullptr);
}

std::optional<std::string> BaiduJSONParser::stringBySimpleMeans(const JsonValue* simpleMeans) const {
    if (!simpleMeans) return std::nullopt;
    const JsonValue* symbols = simpleMeans->Find("symbols");
    // The test for an empty array is also what makes back() below valid.
    if (!symbols || !symbols->IsArray() || symbols->array.empty()) return std::nullopt;
    // Every symbol is read in turn; the last one's fragments are the ones shown.
    const JsonValue* last = &symbols->array.back();
    const std::optional<std::string> phonetics = zhPhoneticHtmlBySimpleMeansSymbol(last);
    const std::string meanings = meaningHtmlBySimpleMeansSymbol(last);

    const JsonValue* wordName = simpleMeans->Find("word_name");
    std::string title;
    // The title appears when either the word or its phonetics exist; the missing half is left
    // empty.
    if (RawText(wordName) || phonetics) title = Title(Html(wordName), phonetics.value_or(""));
    const std::string exchanges = stringBySimpleMeansExchanges(simpleMeans->Find("exchange"));
    // Once there is a symbol, the result is never empty, even without any meanings.
    // dictionaryWithString then shows this block and does not turn to the plain translation.
    return "<div class=\"output-mod dictionary-wrap\"><div class=\"simple-dict\"><div class=\"output-bd\">"
           "<div class=\"dictionary-output\">" +
           title + meanings + "</div>" + exchanges +
           "</div><div class=\"output-hd clearfix\"><div class=\"output-tip\">以上结果来自<a href=\"" +
           kBaiduCreditedDictionaryAddress + "\">金山词霸</a></div></div></div></div>";
}

std::optional<std::string> BaiduJSONParser::zhPhoneticHtmlBySimpleMeansSymbol(const JsonValue* symbol) const {
    if (!symbol) return std::nullopt;
    std::string html;
    // Tests the text and not just the presence of the key, so a JSON null is left out, while an
    // empty string still prints its brackets.
    if (const JsonValue* wordSymbol = symbol->Find("word_symbol"); RawText(wordSymbol))
        html += "<span class=\"phonetic-transcription\"><span>[" + Html(wordSymbol) + "]</span></span>";
    // The fixed list sets the order, British before American, whatever the order in the answer. A
    // ph_en of "kæt" shows as [英] followed by a bold [kæt].
    for (const char* key : {"ph_en", "ph_am"}) {
        const JsonValue* value = symbol->Find(key);
        if (!RawText(value)) continue;
        html += "<span class=\"phonetic-transcription\"><span>[" + LabelOf(key) + "]</span><b>[" + Html(value) +
                "]</b></span>";
    }
    // None, rather than empty text, tells the caller that there are no phonetics, which can leave
    // out the title altogether.
    if (html.empty()) return std::nullopt;
    return Spell(html);
}

std::string BaiduJSONParser::meaningHtmlBySimpleMeansSymbol(const JsonValue* symbol) const {
    const JsonValue* parts = symbol ? symbol->Find("parts") : nullptr;
    if (!parts || !parts->IsArray()) return std::string();
    std::string html;
    for (const JsonValue& part : parts->array) {
        html += "<p>";
        const JsonValue* label = part.Find("part");
        // "part" is preferred and "part_name" is used when it has no text. With neither, the bold
        // element stays but is empty.
        html += Part(Html(RawText(label) ? label : part.Find("part_name")));
        if (const JsonValue* means = part.Find("means"); means && means->IsArray()) {
            for (const JsonValue& mean : means->array) {
                // A meaning may be a plain value or an object holding "word_mean"; both end up in
                // the same kind of span. One without text still adds an empty span and its
                // separator.
                const JsonValue* text = mean.IsObject() ? mean.Find("word_mean") : &mean;
                html += "<span>" + Html(text) + "</span>;&nbsp;";
            }
        }
        html += "</p>";
    }
    // An empty list of parts adds no comment block.
    if (html.empty()) return std::string();
    return Comment(html);
}

std::string BaiduJSONParser::stringBySimpleMeansExchanges(const JsonValue* exchange) const {
    if (!exchange || !exchange->IsObject()) return std::string();
    std::string html = "<div class=\"dictionary-exchange\">";
    for (const auto& [key, forms] : exchange->object) {
        // A value that is not an array carries no forms to list and is passed over, label
        // included.
        if (!forms.IsArray()) continue;
        const std::string label = AnswerHTML(LabelOf(key));
        // Each form repeats the label: "word_pl" with "cats" and "cat" gives two spans, 复数：cats
        // and 复数：cat.
        for (const JsonValue& form : forms.array) html += "<span>" + label + Html(&form) + "</span>";
    }
    // An exchange object without forms still yields the empty block; a missing exchange yields
    // nothing.
    return html + "</div>";
}

std::optional<std::string> BaiduJSONParser::stringByDictResult(const JsonValue* dictResult) const {
    // Lets through only an object with at least one member; everything else means there is no
    // entry.
    if (!dictResult || (dictResult->IsObject() && dictResult->object.empty()) ||
        (dictResult->IsArray() && dictResult->array.empty()) || !dictResult->IsObject())
        return std::nullopt;
    const std::optional<std::string> phonetics = phoneticHtmlByDictResultVoice(dictResult->Find("voice"));
    const std::string meanings = meaningHtmlByDictResultContent(dictResult->Find("content"));
    const JsonValue* src = dictResult->Find("src");
    std::string title;
    // The same title rule as in stringBySimpleMeans, with "src" as the headword.
    if (RawText(src) || phonetics) title = Title(Html(src), phonetics.value_or(""));
    // The credit area is kept in the layout but left empty, unlike in the simple_means block.
    return "<div class=\"output-mod dictionary-wrap\"><div class=\"simple-dict\"><div class=\"output-bd\">"
           "<div class=\"dictionary-output\">" +
           title + meanings + "</div></div><div class=\"output-hd clearfix\"></div></div></div>";
}

std::optional<std::string> BaiduJSONParser::phoneticHtmlByDictResultVoice(const JsonValue* voice) const {
    if (!voice || !voice->IsArray()) return std::nullopt;
    std::string html;
    for (const JsonValue& entry : voice->array) {
        if (!entry.IsObject()) continue;
        // Every key of an entry is shown, so one entry may give several phonetics.
        for (const auto& [key, value] : entry.object) {
            // "phonic" is printed bare, without label or brackets. Another key gets its label in
            // brackets and its value in bold, with no brackets added to the value; a key missing
            // from the label table shows an empty pair.
            if (key == "phonic")
                html += "<span class=\"phonetic-transcription\"><span>" + Html(&value) + "</span></span>";
            else
                html += "<span class=\"phonetic-transcription\"><span>[" + AnswerHTML(LabelOf(key)) + "]</span><b>" +
                        Html(&value) + "</b></span>";
        }
    }
    if (html.empty()) return std::nullopt;
    return Spell(html);
}

std::string BaiduJSONParser::meaningHtmlByDictResultContent(const JsonValue* content) const {
    if (!content || !content->IsArray()) return std::string();
    std::string html;
    for (const JsonValue& entry : content->array) {
        const JsonValue* means = entry.Find("mean");
        // An entry without a list of meanings is skipped; the others add their paragraphs to one
        // shared comment block.
        if (!means || !means->IsArray()) continue;
        for (const JsonValue& mean : means->array) {
            html += "<p>";
            // Here the bold part is left out when missing, whereas meaningHtmlBySimpleMeansSymbol
            // keeps it empty.
            if (const JsonValue* pre = mean.Find("pre"); RawText(pre)) html += Part(Html(pre));
            // The meanings are the member names of "cont", not their values, so the names are what
            // gets escaped and shown.
            if (const JsonValue* cont = mean.Find("cont"); cont && cont->IsObject())
                for (const auto& [meaning, unused] : cont->object) html += "<span>" + AnswerHTML(meaning) + "</span>; &nbsp;";
            html += "</p>";
        }
    }
    if (html.empty()) return std::string();
    return Comment(html);
}

BaiduDictionaryTranslationEngine& BaiduDictionaryTranslationEngine::sharedInstance() {
    // Made on first use, thread-safe as a local static. The static operations need this instance
    // for its language code lookup.
    static BaiduDictionaryTranslationEngine instance;
    return instance;
}

std::optional<std::string> BaiduDictionaryTranslationEngine::dictionaryTranslationURLWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromCode,
    const std::optional<std::string>& toCode, KDErrorRef* error) {
    // The codes are required as well as the text, so a language for which no code was found stops
    // here, before any network check.
    if (!text || !fromCode || !toCode) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeParameterInvalidity, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageParameterInvalidity);
        return std::nullopt;
    }
    const std::string host = ServiceHost(kBaiduHostSettingKey, kBaiduDefaultHost);
    // Checked before the address is built, so an unreachable host is reported as a network failure
    // with the host's detail, and no request is attempted.
    if (!foundation::KDNetworkReachabilityController::checkWithHostName(ReachabilityHostOf(host))) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeNetworkFailed, __LINE__, UnreachableDetail(host), true, true, "%s",
                           foundation::kKDErrorMessageNetworkFailed);
        return std::nullopt;
    }
    // The text and both codes are escaped one by one, so a & or = inside the text stays part of
    // its value and does not start another parameter.
    const std::string url = "http://" + host + "/v2transapi?from=" + EscapeQueryComponent(*fromCode) +
                            "&to=" + EscapeQueryComponent(*toCode) + "&query=" + EscapeQueryComponent(*text) +
                            "&translatetype=realtime";
    // Gives none without setting an error here; both callers then report a failed operation.
    if (!platform::IsHttpUrl(url)) return std::nullopt;
    return url;
}

namespace {

// One request: the answer text, or none (missing, empty or too long).
std::optional<std::string> Fetch(const std::string& url, KDErrorRef* error) {
    // The error is handed to the request itself. An empty or too long answer is turned into none
    // without adding an error.
    std::optional<std::string> answer = OnlineBaseDictionaryTranslationEngine::responseStringWithURL(
        url, kBaiduRequestTimeoutSeconds, error, kClassName);
    if (!answer || answer->empty() || answer->size() > kMaxOnlineAnswerBytes) return std::nullopt;
    return answer;
}

}  // namespace

std::optional<std::string> BaiduDictionaryTranslationEngine::dictionaryWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    if (!text || !fromLanguage || !toLanguage) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeParameterInvalidity, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageParameterInvalidity);
        return std::nullopt;
    }
    BaiduDictionaryTranslationEngine& engine = sharedInstance();
    // The same error reference goes to the inner call, which may report the precise cause before
    // the general failure is reported below.
    const std::optional<std::string> url = dictionaryTranslationURLWithString(
        text, engine.codeWithLanguage(fromLanguage), engine.codeWithLanguage(toLanguage), error);
    if (!url) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeOperationFailed, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageOperationFailed);
        return std::nullopt;
    }
    const std::optional<std::string> answer = Fetch(*url, error);
    // No further error is added here, unlike after a missing address.
    if (!answer) return std::nullopt;
    const BaiduJSONParser parser(answer);
    std::string result;
    // A dictionary entry wins over the translation. It is already HTML with its values escaped, so
    // only the plain translation is escaped here.
    if (parser.dictionaryString())
        result = *parser.dictionaryString();
    else if (parser.translatedString())
        result = AnswerHTML(*parser.translatedString());  // plain text into an HTML fragment
    // Tests the language id passed in, not the service's code, and works on the finished fragment.
    if (*toLanguage == "MLS_Arabic") result = *rtlHtmlTagWithHtml(result);
    if (result.empty()) return std::nullopt;
    return result;
}

std::optional<std::string> BaiduDictionaryTranslationEngine::translationWithString(
    const std::optional<std::string>& text, const std::optional<std::string>& fromLanguage,
    const std::optional<std::string>& toLanguage, KDErrorRef* error) {
    if (!text || !fromLanguage || !toLanguage) {
        KDError::makeError(error, kClassName, foundation::kKDErrorCodeParameterInvalidity, __LINE__, std::nullopt, true,
                           true, "%s", foundation::kKDErrorMessageParameterInvalidity);
        return std::nullopt;
    }
    BaiduDictionaryTranslationEngine& engine = sharedInstance();
    const std::optional<std::vector<std::string>> parts = divideString(text, fromLanguage, kMaxPartLength);
    std::string result;
    // A failed division gives no parts, so the loop is skipped and the result is none.
    for (const std::string& part : parts.value_or(std::vector<std::string>{})) {
        const std::optional<std::string> url = dictionaryTranslationURLWithString(
            part, engine.codeWithLanguage(fromLanguage), engine.codeWithLanguage(toLanguage), error);
        if (!url) {
            KDError::makeError(error, kClassName, foundation::kKDErrorCodeOperationFailed, __LINE__, std::nullopt, true,
                               true, "%s", foundation::kKDErrorMessageOperationFailed);
            // An address that cannot be built ends the loop, but parts already translated are
            // still returned, so a caller can receive text and an error together.
            break;
        }
        const std::optional<std::string> answer = Fetch(*url, error);
        // A part without a usable answer is only skipped: with three parts and the second one
        // failing, the result is the first followed directly by the third.
        if (!answer) continue;
        const BaiduJSONParser parser(answer);
        if (!parser.translatedString()) continue;
        const std::string translated = foundation::KDString::stringReplacingHtmlSpecialCharacters(*parser.translatedString());
        if (translated.empty()) continue;
        // Parts are joined in order with no separator added.
        result += translated;
        // Announces each part as soon as it is ready, before later requests are made. It passes
        // the part as it stands before the percent unescaping below.
        postSubStringTranslateFinished(translated);
    }
    // Tells callers that nothing was translated; an empty text is never returned from this check.
    if (result.empty()) return std::nullopt;
    return UnescapePercent(result);
}

}  // namespace lexiscope::dictionary
