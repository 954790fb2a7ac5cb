// Error values: the user info, the slot rules, network-error search, the
// alert and detail texts; and the file additions.
#include "app/foundation/kd_error.h"

#include <gtest/gtest.h>

#include <filesystem>

#include "tests/platform/temp_folder.h"

using namespace lexiscope::foundation;
using lexiscope::testing::TempFolder;

namespace {

// Checks how KDError values are built, searched and turned into text, and then the KDFileManager
// calls that report through the same kind of error slot. An error may carry another error as its
// object, and both the network search and the detail text follow that link inwards. A slot is a
// pointer to an error reference; it may be null, and in the file calls a filled one keeps its
// first error. This helper throws if the key is absent or holds something other than a string.
std::string Text(const KDErrorUserInfo& info, const char* key) { return std::get<std::string>(info.at(key)); }

TEST(KDErrorTest, UserInfoHoldsLineMessageAndObject) {
    // The line number and the reason are entered even when no reason is given, the latter as an
    // empty string. Only the object is left out, which makes two entries.
    const KDErrorUserInfo bare = KDError::dictionaryWithLocalizedFailureReason(std::nullopt, 75, std::nullopt);
    EXPECT_EQ(bare.size(), 2u);
    EXPECT_EQ(Text(bare, kNSErrorCustom_Key_LineNumber), "75");
    EXPECT_EQ(Text(bare, kNSLocalizedFailureReasonErrorKey), "");
    const KDErrorRef e = KDError::errorWithDomain("KDStarDictImporter", kKDErrorCodeParameterInvalidity, 12,
                                                  std::string(kKDErrorMessageParameterInvalidity),
                                                  KDErrorInfoValue(std::string("unsupported language")));
    EXPECT_EQ(e->domain(), "KDStarDictImporter");
    EXPECT_EQ(e->code(), 2);
    EXPECT_EQ(e->userInfo().size(), 3u);
    EXPECT_EQ(e->localizedFailureReason(), "Parameter Invalidity");
    EXPECT_EQ(Text(e->userInfo(), kNSErrorCustom_Key_Object), "unsupported language");
}

TEST(KDErrorTest, MakeErrorSlotRules) {
    // The slot begins empty, so the first call fills it even though it asks for existing errors to
    // be respected.
    KDErrorRef slot;
    KDError::makeError(&slot, "KDLingoesImporter", 2, 40, std::nullopt, true, false,
                       "dictionary directory path does not exist:%s", "/x");
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->localizedFailureReason(), "dictionary directory path does not exist:/x");
    EXPECT_EQ(Text(slot->userInfo(), kNSErrorCustom_Key_LineNumber), "40");
    // A second reference is kept so that the checks below can tell the same error from a new one.
    const KDErrorRef first = slot;
    // checkHasError: the first error of a sequence wins.
    KDError::makeError(&slot, "Other", 1, 41, std::nullopt, true, false, "second %i", 2);
    EXPECT_EQ(slot, first);
    // Without it the slot is replaced.
    KDError::makeError(&slot, "Other", 1, 42, std::nullopt, false, true, "third %i", 3);
    EXPECT_NE(slot, first);
    EXPECT_EQ(slot->localizedFailureReason(), "third 3");
    // A null slot: nothing happens.
    KDError::makeError(nullptr, "Other", 1, 43, std::nullopt, false, false, "ignored");
}

// Domain and code count together: -1200 is a network error in NSURLErrorDomain but not in the
// other two network domains. The lower-case row shows that the domain is compared by exact case.
TEST(KDErrorTest, NetworkErrorTable) {
    const struct {
        const char* domain;
        int64_t code;
        bool network;
    } cases[] = {
        {"NSURLErrorDomain", -1001, true},        {"NSURLErrorDomain", -1004, true},
        {"NSURLErrorDomain", -1005, true},        {"NSURLErrorDomain", -1009, true},
        {"NSURLErrorDomain", -1200, true},        {"NSURLErrorDomain", -1002, false},
        {"kCFErrorDomainCFNetwork", -1001, true}, {"kCFErrorDomainCFNetwork", -1200, false},
        {"com.google.HTTPStatus", -1009, true},   {"com.google.HTTPStatus", -1200, false},
        {"nsurlerrordomain", -1001, false},       {"KDBaiduEngine", 3, false},
    };
    for (const auto& c : cases) {
        const KDErrorRef e = KDError::errorWithDomain(c.domain, c.code, 1, std::nullopt, std::nullopt);
        // A match must be the very error that was asked, not a copy of it.
        EXPECT_EQ(e->findNetworkError() == e, c.network) << c.domain << " " << c.code;
        // The comparison above would also accept some other error as "not this one", so a miss is
        // checked to be null.
        if (!c.network) {
            EXPECT_EQ(e->findNetworkError(), nullptr);
        }
    }
}

TEST(KDErrorTest, NestedNetworkErrorIsFound) {
    const KDErrorRef timedOut = KDError::errorWithDomain("NSURLErrorDomain", -1001, 5, std::nullopt, std::nullopt);
    // The outer error has an application domain and does not match itself, so the search has to go
    // on into its object.
    const KDErrorRef outer = KDError::errorWithDomain("KDGoogleEngine", 1, 9, std::string("Operation Failed"),
                                                      KDErrorInfoValue(timedOut));
    EXPECT_EQ(outer->findNetworkError(), timedOut);
    // Two levels deep: this domain with -1200 is no match, nor is the error inside it, and the
    // timeout at the bottom is returned.
    const KDErrorRef deeper = KDError::errorWithDomain("kCFErrorDomainCFNetwork", -1200, 3, std::nullopt,
                                                       KDErrorInfoValue(outer));
    EXPECT_EQ(deeper->findNetworkError(), timedOut);
    // An object that is only text ends the search, with null as the answer.
    const KDErrorRef plain = KDError::errorWithDomain("kCFErrorDomainCFNetwork", -1200, 3, std::nullopt,
                                                      KDErrorInfoValue(std::string("detail")));
    EXPECT_EQ(plain->findNetworkError(), nullptr);
}

TEST(KDErrorTest, AlertMessageFormat) {
    const KDErrorRef e = KDError::errorWithDomain("BaseDictionaryDataSourceRepository", 2, 10,
                                                  std::string("Parameter Invalidity"), std::nullopt);
    EXPECT_EQ(e->alertMessage(), "[BaseDictionaryDataSourceRepository:2]\nParameter Invalidity");
    // Without a reason, the localized description follows the bracket.
    const KDError described("D", 7, {{kNSLocalizedDescriptionKey, std::string("described")}});
    EXPECT_EQ(described.alertMessage(), "[D:7]\ndescribed");
}

TEST(KDErrorTest, DetailDescriptionShowsLineAndReason) {
    const KDErrorRef e = KDError::errorWithDomain("KDYahooEngine", 1, 75, std::string("Operation Failed"), std::nullopt);
    // The reason appears twice, once quoted after the code and once as an entry of the user info.
    EXPECT_EQ(e->detailDescription(),
              "{Error Domain=KDYahooEngine Code=1 \"Operation Failed\" UserInfo={Line=75, Reason=Operation Failed}}");
    // The reply body is stored as raw bytes and shown as text, so the four characters come out as
    // "nope".
    const KDErrorRef google(new KDError("com.google.HTTPStatus", 404,
                                        {{"data", std::vector<uint8_t>{'n', 'o', 'p', 'e'}}}));
    EXPECT_EQ(google->googleDescription(), "Error Domain=com.google.HTTPStatus Code=404 UserInfo=\"nope\"");
    // Entries follow the map's key order.
    const KDErrorRef wrapped = KDError::errorWithDomain("KDGoogleEngine", 1, 8, std::nullopt, KDErrorInfoValue(google));
    // The nested error uses its short form, without braces. An empty reason still gets its entry,
    // which is why the text ends in "Reason=".
    EXPECT_EQ(wrapped->detailDescription(),
              "{Error Domain=KDGoogleEngine Code=1 \"\" UserInfo={Line=8, "
              "SubError=Error Domain=com.google.HTTPStatus Code=404 UserInfo=\"nope\", Reason=}}");
    // With no user info at all, that whole part of the text is left out instead of being shown as
    // empty braces.
    const KDError empty("E", 4, {});
    EXPECT_EQ(empty.detailDescription(), "{Error Domain=E Code=4 \"\"}");
}

TEST(KDFileManagerTest, ClassFormsWithoutAManagerReportOperationFailed) {
    // The default manager is shared by the whole process, so the old one is kept and put back at
    // the end.
    FileManager* saved = KDFileManager::setDefaultManager(nullptr);
    KDErrorRef slot;
    EXPECT_FALSE(KDFileManager::createDirectoryAtPath("/tmp/never", &slot));
    ASSERT_TRUE(slot);
    EXPECT_EQ(slot->domain(), "NSFileManager");
    EXPECT_EQ(slot->code(), 1);
    EXPECT_EQ(slot->localizedFailureReason(), "Operation Failed");
    const KDErrorRef first = slot;
    EXPECT_FALSE(KDFileManager::removeItemAtPath("/tmp/never", &slot));
    EXPECT_EQ(slot, first);  // a filled slot keeps its error
    // Without a slot the failure is told by the return value alone.
    EXPECT_FALSE(KDFileManager::moveItemAtPath("/a", "/b", nullptr));
    KDFileManager::setDefaultManager(saved);
}

TEST(KDFileManagerTest, FolderOperations) {
    TempFolder dir;
    KDErrorRef error;
    // Neither a nor a/b exists yet, so the call has to create the folders in between as well.
    ASSERT_TRUE(KDFileManager::createDirectoryAtPath(dir / "a/b/c", &error));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a/b/c"));
    TempFolder::Write(dir / "a/one.txt", "12345");
    TempFolder::Write(dir / "a/b/two.txt", "123");
    // The two files hold 5 + 3 = 8 bytes. The check is a lower limit, which leaves room for a size
    // that counts more than file contents.
    EXPECT_GE(KDFileManager::folderSize(dir / "a"), 8u);
    EXPECT_EQ(KDFileManager::folderSize(dir / "missing"), 0u);
    ASSERT_TRUE(KDFileManager::copyItemAtPath(dir / "a", dir / "copy", &error));
    EXPECT_EQ(TempFolder::Read(dir / "copy/b/two.txt"), "123");
    // The target exists by now, and copying onto it fails instead of merging the folders.
    EXPECT_FALSE(KDFileManager::copyItemAtPath(dir / "a", dir / "copy", &error));
    ASSERT_TRUE(error);
    EXPECT_EQ(error->domain(), "NSPOSIXErrorDomain");
    // Only what is inside goes; the folder itself stays, as the next checks confirm.
    ASSERT_TRUE(KDFileManager::removeContentsAtPath(dir / "a", nullptr));
    EXPECT_TRUE(std::filesystem::is_directory(dir / "a"));
    EXPECT_TRUE(std::filesystem::is_empty(dir / "a"));
    EXPECT_TRUE(KDFileManager::removeContentsAtPath(dir / "a", nullptr));  // empty: still true
    // A missing folder is a failure, unlike an empty one, which has nothing to remove and
    // succeeds.
    EXPECT_FALSE(KDFileManager::removeContentsAtPath(dir / "missing", nullptr));
    ASSERT_TRUE(KDFileManager::moveItemAtPath(dir / "copy", dir / "moved", nullptr));
    ASSERT_TRUE(KDFileManager::removeItemAtPath(dir / "moved", nullptr));
    EXPECT_FALSE(std::filesystem::exists(dir / "moved"));
}

TEST(KDFileManagerTest, DiskSpace) {
    // Nothing is needed for zero bytes, so the answer is yes even where the free space cannot be
    // read. One byte in the same place is refused.
    EXPECT_TRUE(KDFileManager::hasEnoughDiskSpaceWithSize(0, "/no/such/folder"));
    EXPECT_FALSE(KDFileManager::hasEnoughDiskSpaceWithSize(1, "/no/such/folder"));
    EXPECT_TRUE(KDFileManager::hasEnoughDiskSpaceWithSize(1, "/tmp"));
    // The largest 64-bit size must be compared without wrapping round to a small one.
    EXPECT_FALSE(KDFileManager::hasEnoughDiskSpaceWithSize(UINT64_MAX, "/tmp"));
}

}  // namespace
