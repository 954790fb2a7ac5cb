// Error values of the application side and the file operations that report
// with them. A failure is an error value: the domain names the reporting
// class, the code says what kind of failure it is, and the user info holds the
// message, the source line that made the error and the object it is about.
// Methods that can fail answer false (or nothing) and fill an optional error
// slot, a KDErrorRef* that may be null.
//
//   KDError                    domain, code, user info; the builders and renderings
//   FileManager, KDFileManager file and folder operations reporting KDError values
//
// Codes: 1 "Operation Failed", 2 "Parameter Invalidity", 3 "Network Failed",
// 0 for one failed file of a dictionary import (message: the file's name).
#pragma once

#include <cstdarg>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <string>
#include <variant>
#include <vector>

namespace lexiscope::foundation {

class KDError;
using KDErrorRef = std::shared_ptr<const KDError>;

// A user-info value: text, raw data (the "data" entry of HTTP errors), or a nested error.
using KDErrorInfoValue = std::variant<std::string, std::vector<uint8_t>, KDErrorRef>;
using KDErrorUserInfo = std::map<std::string, KDErrorInfoValue>;

// User-info keys.
inline constexpr const char* kNSErrorCustom_Key_LineNumber = "NSErrorCustom_Key_LineNumber";
inline constexpr const char* kNSErrorCustom_Key_Object = "NSErrorCustom_Key_Object";
inline constexpr const char* kNSLocalizedFailureReasonErrorKey = "NSLocalizedFailureReason";
inline constexpr const char* kNSLocalizedDescriptionKey = "NSLocalizedDescription";

// Codes and messages of the application.
inline constexpr int64_t kKDErrorCodeOperationFailed = 1;
inline constexpr int64_t kKDErrorCodeParameterInvalidity = 2;
inline constexpr int64_t kKDErrorCodeNetworkFailed = 3;
inline constexpr const char* kKDErrorMessageOperationFailed = "Operation Failed";
inline constexpr const char* kKDErrorMessageParameterInvalidity = "Parameter Invalidity";
inline constexpr const char* kKDErrorMessageNetworkFailed = "Network Failed";

class KDError : public std::enable_shared_from_this<KDError> {
public:
    KDError(std::string domain, int64_t code, KDErrorUserInfo userInfo)
        : domain_(std::move(domain)), code_(code), userInfo_(std::move(userInfo)) {}

    const std::string& domain() const { return domain_; }
    int64_t code() const { return code_; }
    const KDErrorUserInfo& userInfo() const { return userInfo_; }

    // The user info of an error made here: the line as decimal text, the
    // message (empty when none) and, when given, the object.
    static KDErrorUserInfo dictionaryWithLocalizedFailureReason(const std::optional<std::string>& message,
                                                                unsigned long lineNumber,
                                                                const std::optional<KDErrorInfoValue>& object);

    // A new error of `domain` and `code` with the user info above.
    static KDErrorRef errorWithDomain(const std::string& domain, int64_t code, unsigned long lineNumber,
                                      const std::optional<std::string>& localizedFailureReason,
                                      const std::optional<KDErrorInfoValue>& object);

    // Fills `*error` (when `error` is not null) with an error whose message is
    // `format` filled with the arguments (printf conventions), unless
    // `checkHasError` is set and the slot already holds an error: then the
    // first error stays. `throwWhenDebug` has no effect.
    static void makeError(KDErrorRef* error, const std::string& domain, int64_t code, unsigned long lineNumber,
                          const std::optional<KDErrorInfoValue>& object, bool checkHasError, bool throwWhenDebug,
                          const char* format, ...) __attribute__((format(printf, 8, 9)));

    // The message stored under the failure-reason key (empty when none).
    std::string localizedFailureReason() const;
    // The description entry, else the platform's generic sentence.
    std::string localizedDescription() const;
    // "Error Domain=<domain> Code=<code> "<localizedDescription>" UserInfo={<key>=<value>, ...}".
    std::string description() const;

    // "[<domain>:<code>]\n" and the failure reason (or the localized description
    // when the reason is empty); the plain description when both are empty.
    std::string alertMessage() const;
    // This error or the first network error found below it in its user info, depth first; null when none.
    KDErrorRef findNetworkError() const;
    // For "com.google.HTTPStatus" errors with a "data" entry: the data as text; else the description.
    std::string googleDescription() const;
    // One line of domain, code, message and user info.
    std::string detailDescription() const;

private:
    std::string domain_;
    int64_t code_;
    KDErrorUserInfo userInfo_;
};

// A file manager: file and folder operations whose failures fill the error
// slot with the system's error (domain "NSPOSIXErrorDomain", the errno value
// as code, the system's text as message, the path as object).
class FileManager {
public:
    virtual ~FileManager() = default;
    // Creates the folder with every missing parent; true when it exists afterwards.
    virtual bool createDirectoryAtPath(const std::string& path, KDErrorRef* error);
    // Removes every entry of the folder, not the folder itself; stops at the
    // first entry that cannot be removed. True when all entries are gone.
    virtual bool removeContentsAtPath(const std::string& path, KDErrorRef* error);
    // Copies a file or a folder tree; fails when `to` exists.
    virtual bool copyItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error);
    // Moves (renames) an item; fails when `to` exists.
    virtual bool moveItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error);
    // Removes a file or a folder tree.
    virtual bool removeItemAtPath(const std::string& path, KDErrorRef* error);
};

// The class forms of the file additions: each goes through the default file
// manager and, when there is none, answers false and fills an empty slot with
// code 1 "Operation Failed" in the domain "NSFileManager".
class KDFileManager {
public:
    // The default file manager (a process-wide FileManager unless replaced).
    static FileManager* defaultManager();
    // Replaces the default manager (null: none); answers the previous one.
    static FileManager* setDefaultManager(FileManager* manager);

    static bool createDirectoryAtPath(const std::string& path, KDErrorRef* error);
    static bool copyItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error);
    static bool moveItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error);
    static bool removeItemAtPath(const std::string& path, KDErrorRef* error);
    static bool removeContentsAtPath(const std::string& path, KDErrorRef* error);

    // Sum of the sizes of every entry below `path`, found recursively (folders'
    // own entries included); 0 for an empty or unreadable folder; an entry
    // whose size cannot be read counts 0.
    static uint64_t folderSize(const std::string& path);
    // True when the file system holding the user's Documents folder has at
    // least `size` bytes free; when it cannot be queried the free size counts 0.
    static bool hasEnoughDiskSpaceWithSize(uint64_t size);
    // The same for the file system holding `folder`.
    static bool hasEnoughDiskSpaceWithSize(uint64_t size, const std::string& folder);
};

}  // namespace lexiscope::foundation
