// The technical-support e-mail and the system's language and region indexes.
//
//   KDSystemInfoController         the locale's country code, the language index 0-32
//                                  and its code, the region index 0-248
//   KDMailComposeWindowController  collects subject, body, recipients and
//                                  attachments and opens the user's mail program
//   KDSupportController            the mail's subject and body (system facts between
//                                  two optional blocks of caller lines) and the report mail
//
// Where things come from: system facts from platform::CurrentSystemFactsSource,
// the mail program from platform::DefaultMailHandler, the product's keys from
// the main bundle's info dictionary, "KDOldAppVersion" from the standard user
// defaults, the date from the system clock; tests replace each of them.
//
// Notes:
//  1. A missing value prints as "(null)", as a missing object does in the
//     mail's formatting.
//  2. The subject format from the info dictionary is used as text: its first
//     "%@" takes the date and "%%" gives "%"; any other "%" stays as it is.
//  3. The more-apps parameters percent-encode their values, so a hardware
//     model or product name holding "&", "=" or a blank cannot add or split a
//     parameter; values made of letters, digits and "-._~" are unchanged.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/clock.h"
#include "platform/mail_handler.h"
#include "platform/property_list.h"

namespace lexiscope::foundation {

struct KDSystemInfoController {
    // The language index of the table and its code.
    static constexpr int kLanguageEnglish = 0;
    static constexpr int kLanguageTraditionalChinese = 1;
    static constexpr int kLanguageJapanese = 3;
    static constexpr int kLanguageSimplifiedChinese = 8;
    static constexpr int kLanguageCount = 33;
    // Region indexes the application compares with, and the answer for an unknown region.
    static constexpr int kRegionCN = 98;
    static constexpr int kRegionHK = 85;
    static constexpr int kRegionSG = 43;
    static constexpr int kRegionUS = 45;
    static constexpr int kRegionCount = 249;

    // The current locale's country code, or nullopt.
    static std::optional<std::string> localeString();
    static bool isLocaleCountryCodeCN();
    // The language index 0-32 of the current locale.
    static int language();
    // The code of a language index ("zh-Hans" for 8); nullopt outside 0-32.
    static std::optional<std::string> stringWithLanguage(int64_t index);
    // The region index 0-248 of the current locale's country; 45 when unknown or missing.
    static int locale();

    // The same rules over given locale parts (what the two above apply to the current locale).
    static int languageIndexOf(const std::optional<std::string>& languageCode,
                               const std::optional<std::string>& scriptCode,
                               const std::optional<std::string>& countryCode);
    static int regionIndexOf(const std::optional<std::string>& countryCode);
};

class KDMailComposeWindowController {
public:
    void setSubject(std::string subject) { mailSubject_ = std::move(subject); }
    void setMessageBody(std::string body) { mailMessageBody_ = std::move(body); }
    void setToRecipients(std::vector<std::string> recipients) { mailToRecipients_ = std::move(recipients); }
    // Appends a file path to the attachments (the list is created by the first one).
    void addAttachmentFileURL(std::string path);

    const std::string& mailSubject() const { return mailSubject_; }
    const std::string& mailMessageBody() const { return mailMessageBody_; }
    const std::vector<std::string>& mailToRecipients() const { return mailToRecipients_; }
    const std::optional<std::vector<std::string>>& attachFileURLs() const { return attachFileURLs_; }

    // Opens the mail program's compose window with subject (when not empty),
    // recipients (when any), the body and the attachments; nothing when there
    // is no mail program. Answers whether the window was opened.
    bool openComposeWindow() const;
    // Whether a mail program is there.
    static bool canSendMail();

private:
    std::string mailSubject_;
    std::string mailMessageBody_;
    std::vector<std::string> mailToRecipients_;
    std::optional<std::vector<std::string>> attachFileURLs_;
};

// Lines of a block of the body: key -> value, in the map's order.
using KDSupportInfoLines = std::map<std::string, std::string>;
// Additional infos: up to two blocks under the two keys below.
using KDSupportAdditionalInfos = std::map<std::string, KDSupportInfoLines>;

inline constexpr const char* kKDSupportControllerAdditionalInfoKey_PrevMessage =
    "KDSupportControllerAdditionalInfoKey_PrevMessage";
inline constexpr const char* kKDSupportControllerAdditionalInfoKey_PostMessage =
    "KDSupportControllerAdditionalInfoKey_PostMessage";
inline constexpr const char* kKDSupportDefaultMailTitle = "Kandrel Technical Support Request(%@)";
inline constexpr const char* kKDSupportMailDatePattern = "yyyy/MM/dd HH:mm:ss";

struct KDSupportController {
    // The operating system's name ("Debian GNU/Linux").
    static std::string osType();
    // The hardware model, or nullopt when it cannot be read.
    static std::optional<std::string> deviceModel();
    // The machine's platform identifier, or nullopt.
    static std::optional<std::string> systemUUID();
    // "major.minor.patch" of the operating system's version.
    static std::string systemVersion();

    static std::string mailTitle();
    static std::string mailBodyWithAdditionalInfos(const std::optional<KDSupportAdditionalInfos>& additionalInfos);

    // Opens the mail program with the report mail: subject, body, the given
    // recipients (the info dictionary's "KDSupportEMails" when none) and the
    // attachments ("~" expanded). False when there is no mail program.
    static bool reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients,
                                         const std::optional<std::vector<std::string>>& attachmentFilePaths,
                                         const std::optional<KDSupportAdditionalInfos>& additionalInfos);
    static bool reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients,
                                         const std::optional<std::vector<std::string>>& attachmentFilePaths);
    static bool reportMailWithRecipients(const std::optional<std::vector<std::string>>& recipients);
    static bool reportMail();

    static KDSupportAdditionalInfos additionalInfosDictionaryWithPrevDictionary(
        const std::optional<KDSupportInfoLines>& prev, const std::optional<KDSupportInfoLines>& post);

    // "WebVer=2&OSType=iOS&OSV=...&OSLang=...&Product=...&SWV=...&AppLang=...&Regional=...&HWV=...".
    static std::string moreAppsURLParamsWithProductName(const std::optional<std::string>& productName);
    static std::string moreAppsURLParams();

    // Test hooks: the info dictionary (nullopt: the main bundle's) and the clock (null: the system's).
    static void setInfoDictionary(std::optional<platform::PlistDict> info);
    static void setClock(const platform::Clock* clock);
};

}  // namespace lexiscope::foundation
