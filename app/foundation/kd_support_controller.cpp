// Support mail, language and region indexes.
#include "app/foundation/kd_support_controller.h"

#include <glib.h>

#include <array>
#include <cinttypes>
#include <mutex>

#include "app/foundation/kd_small_additions.h"
#include "platform/bundle.h"
#include "platform/system_facts.h"
#include "platform/user_defaults.h"

namespace lexiscope::foundation {
namespace {

// What a missing object prints as.
constexpr const char* kMissingText = "(null)";
// The line around a block of caller lines: 39 hyphens.
constexpr const char* kBlockRule = "---------------------------------------";
// Keeps the literal and the 39 in its description in step, so an edit to the hyphens that changes
// their number stops the build.
static_assert(std::char_traits<char>::length(kBlockRule) == 39);

// The position is the language index, so the order must match the header's constants: "en" 0,
// "zh-Hant" 1, "ja" 3, "zh-Hans" 8. Inserting or sorting entries would shift every later index. A
// list shorter than the count still compiles and leaves null pointers at its end, which the string
// comparison in languageIndexOf cannot take.
constexpr std::array<const char*, KDSystemInfoController::kLanguageCount> kLanguageCodes = {
    "en", "zh-Hant", "ko", "ja", "es", "de", "pt", "it", "zh-Hans", "nl", "fr",
    "da", "fi", "nb", "sv", "ru", "pl", "tr", "uk", "ar", "hr", "cs",
    "el", "he", "ro", "sk", "th", "id", "ms", "ca", "hu", "vi", "hi",
};

// The position is the region index, under the same rule as the languages: "SG" must stay at 43,
// "US" at 45, "HK" at 85 and "CN" at 98. Entries are not only two-letter codes; "001", "419" and
// "150" are matched as text too.
constexpr std::array<const char*, KDSystemInfoController::kRegionCount> kRegionCodes = {
    "BA", "CM", "RW", "SZ", "IL", "PN", "NF", "TZ", "TW", "LI", "TH", "IN", "EA", "GF", "001", "TR", "CH",
    "TG", "NG", "SC", "HN", "AG", "KZ", "ET", "MO", "BE", "KH", "MM", "MZ", "GH", "EC", "GB", "ME", "MK",
    "MR", "BM", "AI", "ES", "PR", "ML", "MG", "TL", "LC", "SG", "LV", "US", "PT", "LR", "NL", "CA", "UG",
    "MH", "TO", "ZA", "MA", "KM", "AL", "BJ", "VU", "DE", "CD", "RE", "KE", "GL", "TN", "PA", "PL", "NE",
    "GQ", "GN", "PW", "NO", "RS", "FR", "ZW", "BO", "AF", "BS", "CX", "ZM", "HT", "GP", "GR", "CY", "GT",
    "HK", "UY", "NR", "PE", "SN", "CZ", "BT", "JO", "CF", "TD", "BW", "AS", "BN", "CN", "AM", "CG", "MP",
    "SA", "FI", "LY", "AT", "NA", "NU", "PH", "KI", "JE", "AU", "IR", "UZ", "PF", "IT", "BZ", "KW", "GW",
    "VC", "DJ", "SV", "MS", "ST", "SD", "IQ", "MT", "GE", "SR", "DO", "419", "MU", "EE", "IE", "CL", "CV",
    "CI", "NZ", "KG", "KN", "SJ", "RU", "AX", "VG", "BF", "MW", "LS", "NC", "IS", "FO", "LT", "QA", "CO",
    "AZ", "BI", "VI", "MY", "LU", "SY", "JM", "PM", "MD", "IM", "NI", "SX", "TC", "EG", "MC", "CR", "EH",
    "GD", "BL", "SB", "PK", "SO", "MF", "WS", "CU", "JP", "IO", "GG", "AO", "RO", "UM", "SE", "KY", "GI",
    "BR", "TJ", "PY", "SS", "TK", "LK", "DZ", "AD", "AR", "SK", "SH", "ER", "BQ", "SI", "GM", "CW", "HR",
    "FJ", "BY", "FK", "SL", "BH", "LA", "NP", "IC", "XK", "HU", "AE", "FM", "KP", "150", "MQ", "VE", "WF",
    "UA", "TM", "MN", "KR", "DG", "CC", "SM", "TT", "OM", "MX", "GU", "LB", "TV", "AW", "PS", "BB", "PG",
    "BD", "DK", "YT", "YE", "ID", "GY", "DM", "GA", "VN", "CK", "BG",
};

// Guards the two hooks below, which the setters may change while another thread builds a mail.
std::mutex gHookMutex;
// Empty means the main bundle's dictionary is used; a set but empty dictionary still counts as an
// override, and then every key is missing.
std::optional<platform::PlistDict> gInfoOverride;
// Borrowed, not owned: a clock set here must live until it is replaced and no mailTitle() call is
// still using it.
const platform::Clock* gClock = nullptr;

// Asks the source anew on each call, so code that needs several facts to belong together keeps one
// result instead of calling this repeatedly.
platform::SystemFacts Facts() { return platform::CurrentSystemFactsSource()->Facts(); }

// Returns a copy, so callers read their keys without holding the lock and a later
// setInfoDictionary() does not disturb them.
platform::PlistDict InfoDictionary() {
    {
        // The inner scope ends the lock before the bundle is asked, so the mutex covers nothing
        // but the override.
        std::lock_guard lock(gHookMutex);
        if (gInfoOverride) return *gInfoOverride;
    }
    return platform::Bundle::Main().InfoDictionary();
}

// A key that is there but holds something other than a string counts as missing, so callers have
// one case to handle. An empty string is returned as it is; callers that want a fallback for it
// test for that themselves.
std::optional<std::string> InfoString(const platform::PlistDict& info, const char* key) {
    auto it = info.find(key);
    if (it == info.end()) return std::nullopt;
    if (const auto* s = it->second.As<std::string>()) return *s;
    return std::nullopt;
}

// g_utf8_strdown needs valid UTF-8, so the text is validated first. Other bytes take the ASCII
// version, which changes only A to Z and leaves the rest alone.
std::string Lower(const std::string& text) {
    gchar* lowered = g_utf8_validate(text.data(), gssize(text.size()), nullptr)
                         ? g_utf8_strdown(text.data(), gssize(text.size()))
                         : g_ascii_strdown(text.data(), gssize(text.size()));
    std::string out(lowered);
    // GLib allocated the result, so it goes back through g_free, after the copy into the string
    // has been made.
    g_free(lowered);
    return out;
}

// Only a missing value becomes "(null)"; an empty string stays empty, which leaves nothing after
// the "=" in the mail.
std::string OrMissing(const std::optional<std::string>& value) { return value ? *value : kMissingText; }
std::string LowerOrMissing(const std::optional<std::string>& value) { return value ? Lower(*value) : kMissingText; }

// The product name: "KDSupportProductName" when not empty, else "CFBundleName".
std::optional<std::string> ProductName(const platform::PlistDict& info) {
    // A name of the wrong type arrives here as missing, so it falls back to the bundle name just
    // as an empty one does.
    auto name = InfoString(info, "KDSupportProductName");
    if (name && !name->empty()) return name;
    return InfoString(info, "CFBundleName");
}

// The subject format filled with the date: the first "%@" takes it, "%%" is "%".
std::string FillTitle(const std::string& format, const std::string& date) {
    std::string out;
    bool used = false;
    for (size_t i = 0; i < format.size(); ++i) {
        // The bound check lets a "%" at the very end fall through and be copied as it is, without
        // reading past the format.
        if (format[i] == '%' && i + 1 < format.size()) {
            if (format[i + 1] == '%') {
                out += '%';
                // Steps over the second character of the pair; without it the second "%" of "%%@"
                // would be taken as the start of a "%@".
                ++i;
                continue;
            }
            if (format[i + 1] == '@' && !used) {
                out += date;
                used = true;
                ++i;
                continue;
            }
        }
        // Reached for ordinary characters and for a "%" with no meaning here: "%d" is copied as
        // "%" now and "d" on the next turn.
        out += format[i];
    }
    return out;
}

// The map yields its keys sorted, so the lines come out in key order, not in the order the caller
// added them. Each has the form tab, key, ": ", value.
void AppendBlockLines(std::string& body, const KDSupportInfoLines& lines) {
    for (const auto& [key, value] : lines) body += "\t" + key + ": " + value + "\n";
}

// The result points into the caller's infos and is valid only as long as they are. An absent block
// and an empty one both give null, so the body never shows two rules with nothing between them.
const KDSupportInfoLines* Block(const std::optional<KDSupportAdditionalInfos>& infos, const char* key) {
    if (!infos) return nullptr;
    auto it = infos->find(key);
    if (it == infos->end() || it->second.empty()) return nullptr;
    return &it->second;
}

// The language code of the facts' language index.
std::optional<std::string> stringWithLanguageOfFacts(const platform::SystemFacts& facts) {
    // languageIndexOf answers only indexes within the table, so the optional returned here always
    // holds a code; an unknown language yields "en".
    return KDSystemInfoController::stringWithLanguage(
        KDSystemInfoController::languageIndexOf(facts.languageCode, facts.scriptCode, facts.countryCode));
}

std::string EscapeQueryValue(const std::string& value) {
    // No reserved characters are allowed through, and FALSE has bytes beyond ASCII encoded as
    // well. "a b&c" becomes "a%20b%26c".
    gchar* escaped = g_uri_escape_string(value.c_str(), nullptr, FALSE);
    std::string out(escaped);
    g_free(escaped);
    return out;
}

}  // namespace

// ---- KDSystemInfoController ----

std::optional<std::string> KDSystemInfoController::localeString() { return Facts().countryCode; }

// Compared as optionals, so a missing country is simply unequal and gives false. The match is
// exact, upper case included.
bool KDSystemInfoController::isLocaleCountryCodeCN() { return localeString() == std::optional<std::string>("CN"); }

// A script decides before the country does: "zh" with "Hans" and "TW" becomes "zh-Hans" and gives
// 8. Only "zh" without a script looks at the country, where "CN" gives 8 and anything else, a
// missing country included, gives 1.
int KDSystemInfoController::languageIndexOf(const std::optional<std::string>& languageCode,
                                            const std::optional<std::string>& scriptCode,
                                            const std::optional<std::string>& countryCode) {
    if (!languageCode) return kLanguageEnglish;
    std::string text = *languageCode;
    // Only Chinese has the script joined on, because the other table entries are bare language
    // codes; a script added to them would never match.
    if (text == "zh" && scriptCode && !scriptCode->empty()) text += "-" + *scriptCode;
    if (text == "en") return kLanguageEnglish;
    if (text == "zh") {
        if (countryCode == std::optional<std::string>("CN")) return kLanguageSimplifiedChinese;
        return kLanguageTraditionalChinese;  // "TW", "HK" and every other country
    }
    // Finds the joined Chinese codes as well as the plain ones, by exact text: "ja" gives 3,
    // "zh-Hant" gives 1.
    for (int i = 0; i < kLanguageCount; ++i) {
        if (text == kLanguageCodes[size_t(i)]) return i;
    }
    // English also answers for a language or a Chinese script the table lacks, so the result
    // always fits stringWithLanguage().
    return kLanguageEnglish;
}

int KDSystemInfoController::language() {
    // One snapshot supplies all three parts, so language, script and country come from the same
    // reading.
    const auto facts = Facts();
    return languageIndexOf(facts.languageCode, facts.scriptCode, facts.countryCode);
}

std::optional<std::string> KDSystemInfoController::stringWithLanguage(int64_t index) {
    // The check is made on the signed 64-bit value before the cast; a negative index cast to
    // size_t would become a huge one.
    if (index < 0 || index >= kLanguageCount) return std::nullopt;
    return kLanguageCodes[size_t(index)];
}

// A linear search, since the table is not sorted. A caller cannot tell a real "US" from a missing
// or unknown country, as all of them give 45.
int KDSystemInfoController::regionIndexOf(const std::optional<std::string>& countryCode) {
    if (!countryCode) return kRegionUS;
    for (int i = 0; i < kRegionCount; ++i) {
        if (*countryCode == kRegionCodes[size_t(i)]) return i;
    }
    return kRegionUS;
}

int KDSystemInfoController::locale() { return regionIndexOf(Facts().countryCode); }

// ---- KDMailComposeWindowController ----

void KDMailComposeWindowController::addAttachmentFileURL(std::string path) {
    // The list stays nullopt until a path is added, so attachFileURLs() can tell "none given" from
    // a list.
    if (!attachFileURLs_) attachFileURLs_.emplace();
    attachFileURLs_->push_back(std::move(path));
}

// Copies the fields into a message and leaves the controller unchanged. The handler is fetched and
// tested again here, so the call also works without an earlier canSendMail().
bool KDMailComposeWindowController::openComposeWindow() const {
    auto handler = platform::DefaultMailHandler();
    if (!handler || !handler->CanCompose()) return false;
    platform::MailMessage message;
    if (!mailSubject_.empty()) message.subject = mailSubject_;
    if (!mailToRecipients_.empty()) message.recipients = mailToRecipients_;
    // Unlike the subject and the recipients, the body is handed over even when empty.
    message.body = mailMessageBody_;
    if (attachFileURLs_) message.attachments = *attachFileURLs_;
    return handler->Compose(message);
}

bool KDMailComposeWindowController::canSendMail() {
    auto handler = platform::DefaultMailHandler();
    return handler && handler->CanCompose();
}

// ---- KDSupportController ----

std::string KDSupportController::osType() { return Facts().osName; }

std::optional<std::string> KDSupportController::deviceModel() { return Facts().hardwareModel; }

std::optional<std::string> KDSupportController::systemUUID() { return Facts().platformUuid; }

std::string KDSupportController::systemVersion() {
    const auto facts = Facts();
    // Room for the longest case: three 64-bit numbers of up to 20 characters, two dots and the
    // closing zero make 63.
    char text[80];
    snprintf(text, sizeof text, "%" PRId64 ".%" PRId64 ".%" PRId64, facts.osMajor, facts.osMinor, facts.osPatch);
    return text;
}

std::string KDSupportController::mailTitle() {
    const platform::PlistDict info = InfoDictionary();
    std::string format = kKDSupportDefaultMailTitle;
    // A missing, empty or non-string title leaves the default format in place.
    if (auto title = InfoString(info, "KDSupportEmailTitle"); title && !title->empty()) format = *title;
    const platform::Clock* clock;
    {
        // Only the choice of clock is made under the lock; Now() runs after it is released.
        std::lock_guard lock(gHookMutex);
        clock = gClock ? gClock : &platform::SystemClock();
    }
    const auto date = KDDate::stringWithFormat(clock->Now(), std::string(kKDSupportMailDatePattern));
    // A date that cannot be formatted shows as "(null)", so a subject still comes out.
    return FillTitle(format, date.value_or(kMissingText));
}

// The labels, their order and their spacing form the mail's fixed layout. Absent facts keep their
// line and print "(null)"; only the identifier line and the two caller blocks disappear.
std::string KDSupportController::mailBodyWithAdditionalInfos(
    const std::optional<KDSupportAdditionalInfos>& additionalInfos) {
    const platform::PlistDict info = InfoDictionary();
    const platform::SystemFacts facts = Facts();
    std::string body;

    // The first block is closed by a blank line, while the last one is opened by a blank line, so
    // without blocks the body has no stray gaps at its ends.
    if (const KDSupportInfoLines* prev = Block(additionalInfos, kKDSupportControllerAdditionalInfoKey_PrevMessage)) {
        body += std::string(kBlockRule) + "\n";
        AppendBlockLines(body, *prev);
        body += std::string(kBlockRule) + "\n";
        body += "\n";
    }

    body += "Your Question: \n";
    body += "\n";
    body += "OSType = " + facts.osName + "\n";
    body += "OSV = " + systemVersion() + "\n";
    body += "OSLang = " + LowerOrMissing(stringWithLanguageOfFacts(facts)) + "\n";
    body += "Product = " + LowerOrMissing(ProductName(info)) + "\n";
    std::string version = OrMissing(InfoString(info, "CFBundleShortVersionString"));
    if (auto defaults = platform::StandardUserDefaults()) {
        if (auto old = defaults->ObjectForKey("KDOldAppVersion")) {
            // The old version is added in brackets: "3.2" with a stored "3.1" gives "SWV = 3.2
            // (3.1)". A value that is empty or not a string is passed over.
            if (const auto* text = old->As<std::string>(); text && !text->empty()) version += " (" + *text + ")";
        }
    }
    body += "SWV = " + version + "\n";
    body += "Build = " + OrMissing(InfoString(info, "CFBundleVersion")) + "\n";
    body += "AppLang = " + OrMissing(InfoString(info, "KDAppLang")) + "\n";
    body += "Regional = " + LowerOrMissing(facts.countryCode) + "\n";
    body += "HWV = " + OrMissing(facts.hardwareModel) + "\n";
    // Left out entirely when missing or empty, and written without the " = " of the other lines.
    if (facts.platformUuid && !facts.platformUuid->empty()) body += "UID:" + *facts.platformUuid + "\n";

    if (const KDSupportInfoLines* post = Block(additionalInfos, kKDSupportControllerAdditionalInfoKey_PostMessage)) {
        body += "\n";
        body += std::string(kBlockRule) + "\n";
        AppendBlockLines(body, *post);
        body += std::string(kBlockRule) + "\n";
    }
    return body;
}

bool KDSupportController::reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients,
                                                   const std::optional<std::vector<std::string>>& attachmentFilePaths,
                                                   const std::optional<KDSupportAdditionalInfos>& additionalInfos) {
    // Tested first, so no subject or body is built when nothing could show them.
    if (!KDMailComposeWindowController::canSendMail()) return false;
    auto compose = std::make_unique<KDMailComposeWindowController>();
    compose->setSubject(mailTitle());
    compose->setMessageBody(mailBodyWithAdditionalInfos(additionalInfos));
    if (recipients && !recipients->empty()) {
        compose->setToRecipients(*recipients);
    } else {
        // Used for a missing list and for an empty one. Entries that are not strings are skipped;
        // if none remain, the window opens without recipients.
        std::vector<std::string> fallback;
        const platform::PlistDict info = InfoDictionary();
        if (auto it = info.find("KDSupportEMails"); it != info.end()) {
            if (const auto* list = it->second.As<platform::PlistArray>()) {
                for (const auto& entry : *list) {
                    if (const auto* text = entry.As<std::string>()) fallback.push_back(*text);
                }
            }
        }
        compose->setToRecipients(std::move(fallback));
    }
    if (attachmentFilePaths) {
        const std::string home = g_get_home_dir();
        for (const std::string& path : *attachmentFilePaths) {
            // Only "~" alone or "~/" at the start is expanded: with the home "/home/u", "~/a.log"
            // becomes "/home/u/a.log". A path such as "~name/a.log" is passed on unchanged.
            if (!path.empty() && path[0] == '~' && (path.size() == 1 || path[1] == '/')) {
                compose->addAttachmentFileURL(home + path.substr(1));
            } else {
                compose->addAttachmentFileURL(path);
            }
        }
    }
    // A mail program that fails to start is reported, not taken for an opened window.
    return compose->openComposeWindow();
}

// The shorter forms all pass nullopt for what they lack, so the fallbacks live only in the full
// version.
bool KDSupportController::reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients,
                                                   const std::optional<std::vector<std::string>>& attachmentFilePaths) {
    return reportMailWithRecipients(recipients, attachmentFilePaths, std::nullopt);
}
bool KDSupportController::reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients) {
    return reportMailWithRecipients(recipients, std::nullopt, std::nullopt);
}
bool KDSupportController::reportMail() { return reportMailWithRecipients(std::nullopt, std::nullopt, std::nullopt); }

KDSupportAdditionalInfos KDSupportController::additionalInfosDictionaryWithPrevDictionary(
    const std::optional<KDSupportInfoLines>& prev, const std::optional<KDSupportInfoLines>& post) {
    KDSupportAdditionalInfos infos;
    // A missing block gets no key at all. An empty one is stored, but the body leaves it out just
    // the same.
    if (prev) infos[kKDSupportControllerAdditionalInfoKey_PrevMessage] = *prev;
    if (post) infos[kKDSupportControllerAdditionalInfoKey_PostMessage] = *post;
    return infos;
}

// Every value except the hardware model is lowered, unlike in the mail body, where the version and
// AppLang keep their case. A missing value is encoded too and arrives as "%28null%29".
std::string KDSupportController::moreAppsURLParamsWithProductName(const std::optional<std::string>& productName) {
    const platform::PlistDict info = InfoDictionary();
    const platform::SystemFacts facts = Facts();
    // The two fixed parameters come first, so each added one can begin with "&".
    std::string params = "WebVer=2&OSType=iOS";
    auto add = [&](const char* name, const std::string& value) {
        params += std::string("&") + name + "=" + EscapeQueryValue(value);
    };
    add("OSV", systemVersion());
    add("OSLang", LowerOrMissing(stringWithLanguageOfFacts(facts)));
    add("Product", LowerOrMissing(productName));
    add("SWV", LowerOrMissing(InfoString(info, "CFBundleShortVersionString")));
    add("AppLang", LowerOrMissing(InfoString(info, "KDAppLang")));
    add("Regional", LowerOrMissing(facts.countryCode));
    add("HWV", OrMissing(facts.hardwareModel));
    return params;
}

std::string KDSupportController::moreAppsURLParams() {
    // Takes "CFBundleName" directly, without the "KDSupportProductName" preference that the mail
    // body applies.
    return moreAppsURLParamsWithProductName(InfoString(InfoDictionary(), "CFBundleName"));
}

// Affects calls that read the dictionary afterwards; one already running keeps its own copy.
void KDSupportController::setInfoDictionary(std::optional<platform::PlistDict> info) {
    std::lock_guard lock(gHookMutex);
    gInfoOverride = std::move(info);
}

void KDSupportController::setClock(const platform::Clock* clock) {
    std::lock_guard lock(gHookMutex);
    gClock = clock;
}

}  // namespace lexiscope::foundation
