// The support mail with injected system facts, and the language and region indexes.
#include "app/foundation/kd_support_controller.h"

#include <gtest/gtest.h>

#include <cstdlib>

#include "platform/system_facts.h"
#include "platform/user_defaults.h"

using namespace lexiscope::foundation;
using namespace lexiscope::platform;

namespace {

// Mail dates in these tests are UTC.
const bool kUtc = (setenv("TZ", "UTC", 1), true);

// Opens and closes a block of additional infos in the expected body, so its length of 39 has to
// match the controller's own rule.
const std::string kRule(39, '-');

SystemFacts SampleFacts() {
    SystemFacts f;
    f.osName = "Debian GNU/Linux";
    f.osMajor = 12;
    f.osMinor = 5;
    f.osPatch = 0;
    f.hardwareModel = "ThinkPad X13";
    f.platformUuid = "4C4C4544-0042";
    f.languageCode = "zh";
    f.scriptCode = "Hans";
    f.countryCode = "CN";
    return f;
}

PlistDict SampleInfo() {
    return PlistDict{{"CFBundleName", "Lexiscope"},
                     {"CFBundleShortVersionString", "2.1"},
                     {"CFBundleVersion", "210"},
                     {"KDAppLang", "en"},
                     {"KDSupportEMails", PlistArray{"support@example.com"}}};
}

// Swaps every process-wide source the controller reads for one the test holds, so the expected
// texts do not depend on the machine. Tests may change facts_->facts, defaults_ or mail_ after
// SetUp, because the controller looks them up at the time of each call.
class SupportControllerTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The initialiser of kUtc calls setenv, so the zone is set before a title is formatted.
        // Without it the expected 10:10:10 would shift with the zone of the machine.
        ASSERT_TRUE(kUtc);
        facts_ = std::make_shared<FakeSystemFacts>(SampleFacts());
        previousFacts_ = SetSystemFactsSource(facts_);
        KDSupportController::setInfoDictionary(SampleInfo());
        // The controller gets a plain pointer to a member of the fixture, so TearDown has to reset
        // it before the fixture is destroyed.
        KDSupportController::setClock(&clock_);
        defaults_ = std::make_shared<UserDefaults>(std::make_unique<MemorySettingsBackend>());
        SetStandardUserDefaults(defaults_);
        mail_ = std::make_shared<FakeMailHandler>();
        previousMail_ = SetDefaultMailHandler(mail_);
    }
    // Facts source and mail handler go back to the values their setters returned in SetUp. The
    // info dictionary, the clock and the defaults are cleared instead, since no earlier value was
    // kept for them.
    void TearDown() override {
        SetSystemFactsSource(previousFacts_);
        KDSupportController::setInfoDictionary(std::nullopt);
        KDSupportController::setClock(nullptr);
        SetStandardUserDefaults(nullptr);
        SetDefaultMailHandler(previousMail_);
    }

    std::shared_ptr<FakeSystemFacts> facts_;
    std::shared_ptr<const SystemFactsSource> previousFacts_;
    FakeClock clock_{Date::FromSeconds(1765707010)};  // 2025-12-14 10:10:10 UTC
    std::shared_ptr<UserDefaults> defaults_;
    std::shared_ptr<FakeMailHandler> mail_;
    std::shared_ptr<MailHandler> previousMail_;
};

// Follows from SampleFacts and SampleInfo: 12, 5 and 0 join to 12.5.0, zh and Hans to zh-hans, and
// product and region are put in lower case. The model and the operating system name keep their
// case.
const char* kSystemPart =
    "Your Question: \n"
    "\n"
    "OSType = Debian GNU/Linux\n"
    "OSV = 12.5.0\n"
    "OSLang = zh-hans\n"
    "Product = lexiscope\n"
    "SWV = 2.1\n"
    "Build = 210\n"
    "AppLang = en\n"
    "Regional = cn\n"
    "HWV = ThinkPad X13\n"
    "UID:4C4C4544-0042\n";

TEST_F(SupportControllerTest, BodyWithoutAdditionalInfos) {
    EXPECT_EQ(KDSupportController::mailBodyWithAdditionalInfos(std::nullopt), kSystemPart);
}

// The first argument ends up above the question and the second below the system lines, each
// between two rules. An extra newline separates either block from the system part.
TEST_F(SupportControllerTest, BodyWithBothBlocks) {
    const auto infos = KDSupportController::additionalInfosDictionaryWithPrevDictionary(
        KDSupportInfoLines{{"Note", "first"}}, KDSupportInfoLines{{"Coordinate", "{640, 580}"}, {"Error Count", "2"}});
    EXPECT_EQ(KDSupportController::mailBodyWithAdditionalInfos(infos),
              kRule + "\n\tNote: first\n" + kRule + "\n\n" + kSystemPart + "\n" + kRule +
                  "\n\tCoordinate: {640, 580}\n\tError Count: 2\n" + kRule + "\n");
}

// The dictionary still holds both entries, so the size is 2, but a block without lines prints no
// rules and no blank line.
TEST_F(SupportControllerTest, AnEmptyBlockAddsNothing) {
    const auto infos = KDSupportController::additionalInfosDictionaryWithPrevDictionary(KDSupportInfoLines{},
                                                                                        KDSupportInfoLines{});
    EXPECT_EQ(infos.size(), 2u);
    EXPECT_EQ(KDSupportController::mailBodyWithAdditionalInfos(infos), kSystemPart);
}

// A missing identifier drops the UID line altogether, while a missing model keeps its line and
// prints (null).
TEST_F(SupportControllerTest, BodyWithoutIdentifierOrModelAndWithAnOldVersion) {
    facts_->facts.platformUuid = std::nullopt;
    facts_->facts.hardwareModel = std::nullopt;
    // With no script the country has to decide: SG gives zh-hant here, which agrees with index 1
    // for the same pair in the LanguageIndex test.
    facts_->facts.scriptCode = std::nullopt;
    facts_->facts.countryCode = "SG";
    defaults_->SetObject("KDOldAppVersion", "2.0");
    PlistDict info = SampleInfo();
    // This key takes precedence over CFBundleName, and its value is put in lower case as well.
    info["KDSupportProductName"] = "Lexiscope Pen";
    KDSupportController::setInfoDictionary(info);
    const std::string body = KDSupportController::mailBodyWithAdditionalInfos(std::nullopt);
    EXPECT_EQ(body,
              "Your Question: \n\nOSType = Debian GNU/Linux\nOSV = 12.5.0\nOSLang = zh-hant\n"
              "Product = lexiscope pen\nSWV = 2.1 (2.0)\nBuild = 210\nAppLang = en\nRegional = sg\nHWV = (null)\n");
    // An empty old version counts as none. The newline in the searched text matters, as it proves
    // that no bracket follows 2.1.
    defaults_->SetObject("KDOldAppVersion", "");
    EXPECT_NE(KDSupportController::mailBodyWithAdditionalInfos(std::nullopt).find("SWV = 2.1\n"), std::string::npos);
}

TEST_F(SupportControllerTest, Title) {
    EXPECT_EQ(KDSupportController::mailTitle(), "Kandrel Technical Support Request(2025/12/14 10:10:10)");
    PlistDict info = SampleInfo();
    info["KDSupportEmailTitle"] = "Lexiscope help";
    KDSupportController::setInfoDictionary(info);
    EXPECT_EQ(KDSupportController::mailTitle(), "Lexiscope help");
    // Only the date is filled in: %% becomes one percent sign, the first %@ becomes the date, and
    // %d and the second %@ stay as written. A title from the dictionary therefore cannot ask for
    // arguments that do not exist.
    info["KDSupportEmailTitle"] = "100%% help %@ %d %@";
    KDSupportController::setInfoDictionary(info);
    EXPECT_EQ(KDSupportController::mailTitle(), "100% help 2025/12/14 10:10:10 %d %@");
}

// An empty recipient list is replaced by KDSupportEMails from the info dictionary; a list with an
// entry is used as given.
TEST_F(SupportControllerTest, ReportMailFallsBackToTheListedRecipients) {
    ASSERT_TRUE(KDSupportController::reportMailWithRecipients(std::vector<std::string>{}));
    ASSERT_TRUE(KDSupportController::reportMailWithRecipients(std::vector<std::string>{"ann@example.org"},
                                                              std::vector<std::string>{"~/report.log"}));
    ASSERT_EQ(mail_->composed.size(), 2u);
    EXPECT_EQ(mail_->composed[0].recipients, std::vector<std::string>{"support@example.com"});
    EXPECT_EQ(mail_->composed[0].subject, "Kandrel Technical Support Request(2025/12/14 10:10:10)");
    EXPECT_EQ(mail_->composed[0].body, kSystemPart);
    EXPECT_TRUE(mail_->composed[0].attachments.empty());
    EXPECT_EQ(mail_->composed[1].recipients, std::vector<std::string>{"ann@example.org"});
    ASSERT_EQ(mail_->composed[1].attachments.size(), 1u);
    // The tilde must be expanded before the path reaches the mail handler. The check leaves the
    // home folder open, so it holds for any account.
    EXPECT_EQ(mail_->composed[1].attachments[0].find('~'), std::string::npos);
    EXPECT_TRUE(mail_->composed[1].attachments[0].ends_with("/report.log"));
}

// Covers two separate reasons for a refusal: a handler that is present but unavailable, and no
// handler at all. Nothing may be composed in the first case.
TEST_F(SupportControllerTest, NoMailProgramAnswersNo) {
    mail_->available = false;
    EXPECT_FALSE(KDSupportController::reportMail());
    EXPECT_TRUE(mail_->composed.empty());
    SetDefaultMailHandler(nullptr);
    EXPECT_FALSE(KDMailComposeWindowController::canSendMail());
    EXPECT_FALSE(KDSupportController::reportMail());
}

// The model holds characters with a meaning in a query, so they must be escaped: a space becomes
// %20, the plus sign %2B and the comma %2C. OSType is iOS here although the facts name another
// system, and neither the build nor the identifier is sent.
TEST_F(SupportControllerTest, MoreAppsParameters) {
    facts_->facts.hardwareModel = "Standard PC (Q35 + ICH9, 2009)";
    EXPECT_EQ(KDSupportController::moreAppsURLParams(),
              "WebVer=2&OSType=iOS&OSV=12.5.0&OSLang=zh-hans&Product=lexiscope&SWV=2.1&AppLang=en&Regional=cn"
              "&HWV=Standard%20PC%20%28Q35%20%2B%20ICH9%2C%202009%29");
}

TEST_F(SupportControllerTest, IndexesOfTheCurrentLocale) {
    EXPECT_EQ(KDSystemInfoController::language(), 8);
    EXPECT_EQ(KDSystemInfoController::locale(), 98);
    EXPECT_TRUE(KDSystemInfoController::isLocaleCountryCodeCN());
    EXPECT_EQ(KDSystemInfoController::localeString(), "CN");
    // Without a country the region index falls back to 45, the index US has in the RegionIndex
    // test, but the check for CN must still answer no.
    facts_->facts.countryCode = std::nullopt;
    EXPECT_EQ(KDSystemInfoController::locale(), 45);
    EXPECT_FALSE(KDSystemInfoController::isLocaleCountryCodeCN());
}

struct LanguageCase {
    std::optional<std::string> language, script, country;
    int index;
};

// The script outranks the country: Hans in SG gives 8 and Hant in CN gives 1. Without a script, CN
// gives 8 and the other countries listed give 1, as does no country. Languages that are not found,
// such as eo, share index 0 with English.
TEST(SystemInfoControllerTest, LanguageIndex) {
    const LanguageCase cases[] = {
        {"zh", "Hans", "SG", 8}, {"zh", "Hant", "CN", 1}, {"zh", std::nullopt, "CN", 8},
        {"zh", std::nullopt, "SG", 1}, {"zh", std::nullopt, "TW", 1}, {"zh", std::nullopt, "HK", 1},
        {"zh", std::nullopt, std::nullopt, 1}, {"pt", std::nullopt, "BR", 6}, {"eo", std::nullopt, std::nullopt, 0},
        {"en", std::nullopt, "GB", 0}, {"nb", std::nullopt, "NO", 13}, {"hi", std::nullopt, "IN", 32},
        {"sr", "Latn", "RS", 0}, {std::nullopt, std::nullopt, std::nullopt, 0},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(KDSystemInfoController::languageIndexOf(c.language, c.script, c.country), c.index)
            << c.language.value_or("-") << " " << c.script.value_or("-") << " " << c.country.value_or("-");
    }
}

// Index 0 is a real region, BA, so it cannot stand for "not found". An unknown or missing code
// gives 45 instead.
TEST(SystemInfoControllerTest, RegionIndex) {
    const std::pair<std::optional<std::string>, int> cases[] = {
        {"BA", 0}, {"US", 45}, {"BG", 248}, {"CN", 98}, {"HK", 85}, {"SG", 43}, {"001", 14},
        {"419", 130}, {"150", 217}, {"ZZ", 45}, {"us", 45}, {std::nullopt, 45},
    };
    for (const auto& [code, index] : cases) {
        EXPECT_EQ(KDSystemInfoController::regionIndexOf(code), index) << code.value_or("none");
    }
}

// The reverse of the language index. Codes exist from 0 to 32, and a number just outside either
// end gives no value rather than the English default.
TEST(SystemInfoControllerTest, LanguageCodes) {
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(8), "zh-Hans");
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(1), "zh-Hant");
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(0), "en");
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(32), "hi");
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(33), std::nullopt);
    EXPECT_EQ(KDSystemInfoController::stringWithLanguage(-1), std::nullopt);
}

// Runs without the fixture, so it installs its own handler and puts the previous one back at the
// end. The attachment list has no value until the first file is added, and files keep the order in
// which they were added.
TEST(MailComposeWindowControllerTest, OpensWithWhatWasSet) {
    auto mail = std::make_shared<FakeMailHandler>();
    auto previous = SetDefaultMailHandler(mail);
    KDMailComposeWindowController compose;
    EXPECT_FALSE(compose.attachFileURLs().has_value());
    compose.setSubject("S");
    compose.setMessageBody("");
    compose.setToRecipients({"a@b.c"});
    compose.addAttachmentFileURL("/tmp/x.png");
    compose.addAttachmentFileURL("/tmp/y.png");
    EXPECT_TRUE(compose.openComposeWindow());
    ASSERT_EQ(mail->composed.size(), 1u);
    EXPECT_EQ(mail->composed[0].subject, "S");
    EXPECT_EQ(mail->composed[0].body, "");
    EXPECT_EQ(mail->composed[0].attachments, (std::vector<std::string>{"/tmp/x.png", "/tmp/y.png"}));
    SetDefaultMailHandler(previous);
}

}  // namespace
