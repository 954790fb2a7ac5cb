// Error values and the file additions that report with them.
#include "app/foundation/kd_error.h"

#include <sys/stat.h>
#include <sys/statvfs.h>

#include <atomic>
#include <cerrno>
#include <cinttypes>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <system_error>

#include <glib.h>

#include "platform/standard_folders.h"

namespace lexiscope::foundation {
namespace fs = std::filesystem;

namespace {

// Network failures by domain: timed out, cannot connect, connection lost,
// not connected, secure connection failed (the last for URL errors only).
struct NetworkDomain {
    const char* domain;
    std::vector<int64_t> codes;
};
// Searched by findNetworkError, which needs the domain text and the code to match within one
// entry; a listed code under an unlisted domain does not count.
const NetworkDomain kNetworkErrors[] = {
    {"NSURLErrorDomain", {-1001, -1004, -1005, -1009, -1200}},
    {"kCFErrorDomainCFNetwork", {-1001, -1004, -1005, -1009}},
    {"com.google.HTTPStatus", {-1001, -1004, -1005, -1009}},
};

// Formats in two runs: the first only measures, the second writes. A va_list can be walked just
// once, so the measuring run works on a copy. A failed measurement sets *ok to false and gives an
// empty text.
std::string FormatV(const char* format, va_list args, bool* ok) {
    va_list copy;
    va_copy(copy, args);
    const int n = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (n < 0) {
        *ok = false;
        return std::string();
    }
    // One byte more than the text, for the terminating zero vsnprintf writes; the resize below
    // drops it again. "abc" measures 3, is written into 4 bytes and ends with size 3.
    std::string text(size_t(n) + 1, '\0');
    std::vsnprintf(text.data(), text.size(), format, args);
    text.resize(size_t(n));
    *ok = true;
    return text;
}

// The bytes 01 and ff become "{length = 2, bytes = 0x01ff}"; empty data becomes "{length = 0,
// bytes = 0x}".
std::string DataText(const std::vector<uint8_t>& data) {
    std::string text = "{length = " + std::to_string(data.size()) + ", bytes = 0x";
    char hex[3];
    for (uint8_t b : data) {
        std::snprintf(hex, sizeof hex, "%02x", b);
        text += hex;
    }
    return text + "}";
}

// Picks the rendering by the alternative the variant holds. A nested error goes through its
// description(), which calls back here for its own entries, so the text goes as deep as the
// nesting does.
std::string ValueText(const KDErrorInfoValue& value) {
    if (const auto* s = std::get_if<std::string>(&value)) return *s;
    if (const auto* d = std::get_if<std::vector<uint8_t>>(&value)) return DataText(*d);
    const KDErrorRef& e = std::get<KDErrorRef>(value);
    return e ? e->description() : std::string("(null)");
}

// The "data" entry as UTF-8 text, or nullopt when it is not data or decodes to nothing.
std::optional<std::string> DataAsText(const KDErrorInfoValue& value) {
    const auto* d = std::get_if<std::vector<uint8_t>>(&value);
    if (!d || d->empty()) return std::nullopt;
    const char* bytes = reinterpret_cast<const char*>(d->data());
    // With an explicit length GLib also refuses a zero byte inside the data, so binary data falls
    // back to the hexadecimal form in detailDescription.
    if (!g_utf8_validate(bytes, gssize(d->size()), nullptr)) return std::nullopt;
    return std::string(bytes, d->size());
}

// __LINE__ is the line of this helper, so errors made here all carry the same line number; the
// code and the path in the object entry tell them apart.
KDErrorRef SystemError(int code, const std::string& path) {
    return KDError::errorWithDomain("NSPOSIXErrorDomain", code, __LINE__, std::string(std::strerror(code)),
                                    KDErrorInfoValue(path));
}

void FillSystemError(KDErrorRef* slot, const std::error_code& ec, const std::string& path) {
    // An error code without a value would produce an error with code 0, so EIO stands in for it.
    if (slot) *slot = SystemError(ec.value() ? ec.value() : EIO, path);
}

}  // namespace

KDErrorUserInfo KDError::dictionaryWithLocalizedFailureReason(const std::optional<std::string>& message,
                                                              unsigned long lineNumber,
                                                              const std::optional<KDErrorInfoValue>& object) {
    KDErrorUserInfo info;
    char line[32];
    std::snprintf(line, sizeof line, "%lu", lineNumber);
    // The number is stored as text because a user-info value can hold text, data or an error, but
    // no number.
    info[kNSErrorCustom_Key_LineNumber] = std::string(line);
    info[kNSLocalizedFailureReasonErrorKey] = message.value_or(std::string());
    // Without an object the key is left out altogether, so the renderings show no entry for it.
    if (object) info[kNSErrorCustom_Key_Object] = *object;
    return info;
}

KDErrorRef KDError::errorWithDomain(const std::string& domain, int64_t code, unsigned long lineNumber,
                                    const std::optional<std::string>& localizedFailureReason,
                                    const std::optional<KDErrorInfoValue>& object) {
    // The error must be owned by a shared_ptr from the start, because findNetworkError hands out
    // shared_from_this().
    return std::make_shared<KDError>(domain, code,
                                     dictionaryWithLocalizedFailureReason(localizedFailureReason, lineNumber, object));
}

void KDError::makeError(KDErrorRef* error, const std::string& domain, int64_t code, unsigned long lineNumber,
                        const std::optional<KDErrorInfoValue>& object, bool checkHasError, bool throwWhenDebug,
                        const char* format, ...) {
    (void)throwWhenDebug;
    if (!error) return;
    if (checkHasError && *error) return;  // the first error of a sequence wins
    std::string message;
    if (format) {
        va_list args;
        va_start(args, format);
        bool ok = false;
        // The ok flag is not consulted: a format that cannot be converted leaves the message
        // empty, and the error is still made with its domain, code and line.
        message = FormatV(format, args, &ok);
        va_end(args);
    }
    *error = errorWithDomain(domain, code, lineNumber, message, object);
}

std::string KDError::localizedFailureReason() const {
    auto it = userInfo_.find(kNSLocalizedFailureReasonErrorKey);
    if (it == userInfo_.end()) return std::string();
    if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    return std::string();
}

std::string KDError::localizedDescription() const {
    auto it = userInfo_.find(kNSLocalizedDescriptionKey);
    if (it != userInfo_.end())
        if (const auto* s = std::get_if<std::string>(&it->second)) return *s;
    // Ends the parenthesis opened in the sentence below. Code 2 of NSPOSIXErrorDomain reads
    // "(NSPOSIXErrorDomain error 2.)" at the end; 64 bytes are ample for the longest 64-bit
    // number.
    char text[64];
    std::snprintf(text, sizeof text, " error %" PRId64 ".)", code_);
    return "The operation couldn\u2019t be completed. (" + domain_ + text;
}

std::string KDError::description() const {
    std::string text = "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                       localizedDescription() + "\"";
    if (userInfo_.empty()) return text;
    text += " UserInfo={";
    bool first = true;
    // The map is sorted by key, so the entries come out in key order whatever order they were
    // added in.
    for (const auto& [key, value] : userInfo_) {
        if (!first) text += ", ";
        first = false;
        text += key + "=" + ValueText(value);
    }
    return text + "}";
}

std::string KDError::alertMessage() const {
    const std::string reason = localizedFailureReason();
    const std::string described = localizedDescription();
    // The generic sentence replaces a missing description, so described is empty only when the
    // user info stores an empty text under that key. An ordinary result is "[NSFileManager:1]"
    // with "Operation Failed" on the next line.
    if (reason.empty() && described.empty()) return description();
    return "[" + domain_ + ":" + std::to_string(code_) + "]\n" + (reason.empty() ? described : reason);
}

KDErrorRef KDError::findNetworkError() const {
    for (const NetworkDomain& entry : kNetworkErrors) {
        if (domain_ != entry.domain) continue;
        for (int64_t code : entry.codes)
            if (code == code_) return shared_from_this();
    }
    // Reached when this error itself does not match. The nested errors are tried in key order,
    // each with its whole subtree before the next. User info is fixed at construction, so an error
    // cannot contain itself and the recursion ends.
    for (const auto& [key, value] : userInfo_) {
        if (const auto* nested = std::get_if<KDErrorRef>(&value)) {
            if (!*nested) continue;
            if (KDErrorRef found = (*nested)->findNetworkError()) return found;
        }
    }
    return nullptr;
}

std::string KDError::googleDescription() const {
    auto it = userInfo_.find("data");
    if (it != userInfo_.end() && domain_ == "com.google.HTTPStatus") {
        std::string text;
        // The data goes into the text byte for byte, without the UTF-8 test that DataAsText makes
        // for detailDescription.
        if (const auto* d = std::get_if<std::vector<uint8_t>>(&it->second))
            text.assign(reinterpret_cast<const char*>(d->data()), d->size());
        else
            text = ValueText(it->second);
        return "Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " UserInfo=\"" + text + "\"";
    }
    return description();
}

std::string KDError::detailDescription() const {
    std::string text = "{Error Domain=" + domain_ + " Code=" + std::to_string(code_) + " \"" +
                       localizedFailureReason() + "\"";
    if (userInfo_.empty()) return text + "}";
    text += " UserInfo={";
    bool first = true;
    for (const auto& [key, value] : userInfo_) {
        if (!first) text += ", ";
        first = false;
        std::string shownKey = key, shownValue;
        if (key == "data") {
            std::optional<std::string> decoded = DataAsText(value);
            // Data that is empty or not UTF-8 is shown through ValueText, as its length and
            // hexadecimal bytes.
            shownValue = decoded ? *decoded : ValueText(value);
        } else if (key == kNSErrorCustom_Key_LineNumber) {
            shownKey = "Line";
            shownValue = ValueText(value);
        } else if (key == kNSLocalizedFailureReasonErrorKey) {
            shownKey = "Reason";
            shownValue = ValueText(value);
        } else {
            if (key == kNSErrorCustom_Key_Object) shownKey = "SubError";
            const auto* nested = std::get_if<KDErrorRef>(&value);
            // A nested error is rendered by googleDescription and not by this method, so the
            // shortened key names apply to the outermost error only. A null nested error comes out
            // as "(null)".
            shownValue = nested && *nested ? (*nested)->googleDescription() : ValueText(value);
        }
        text += shownKey + "=" + shownValue;
    }
    return text + "}}";
}

// ---- File manager ----------------------------------------------------------------

bool FileManager::createDirectoryAtPath(const std::string& path, KDErrorRef* error) {
    std::error_code ec;
    // The return value is ignored because it is also false when the folder was there already; the
    // is_directory test that follows decides.
    fs::create_directories(path, ec);
    if (!ec && fs::is_directory(path, ec)) return true;
    if (!ec) ec = std::make_error_code(std::errc::file_exists);
    FillSystemError(error, ec, path);
    return false;
}

bool FileManager::removeContentsAtPath(const std::string& path, KDErrorRef* error) {
    std::error_code ec;
    fs::directory_iterator it(path, ec);
    if (ec) {
        FillSystemError(error, ec, path);
        return false;
    }
    // The paths are collected before anything is removed, because it is unspecified whether a
    // running directory iterator notices changes to its folder.
    std::vector<std::string> entries;
    for (; it != fs::directory_iterator(); it.increment(ec)) {
        if (ec) break;
        entries.push_back((fs::path(path) / it->path().filename()).string());
    }
    // A failed increment turns the iterator into the end iterator, so the loop can finish normally
    // after an error; this test tells that from a real end.
    if (ec) {
        FillSystemError(error, ec, path);
        return false;
    }
    for (const std::string& entry : entries) {
        fs::remove_all(entry, ec);
        if (ec) {
            // Names the entry that failed, not the folder. Entries removed before it stay removed.
            FillSystemError(error, ec, entry);
            return false;
        }
    }
    return true;
}

bool FileManager::copyItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error) {
    std::error_code ec;
    // The link itself is examined and not its target, so a dangling link at the destination counts
    // as existing. A status that cannot be read is refused in the same way.
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
        FillSystemError(error, std::make_error_code(std::errc::file_exists), to);
        return false;
    }
    fs::copy(from, to, fs::copy_options::recursive | fs::copy_options::copy_symlinks, ec);
    if (ec) {
        FillSystemError(error, ec, from);
        return false;
    }
    return true;
}

bool FileManager::moveItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error) {
    std::error_code ec;
    if (fs::symlink_status(to, ec).type() != fs::file_type::not_found) {
        FillSystemError(error, std::make_error_code(std::errc::file_exists), to);
        return false;
    }
    // A plain rename would replace an existing file without a word, hence the test above. There is
    // no fallback to copying, so a move to another file system fails and is reported.
    fs::rename(from, to, ec);
    if (ec) {
        FillSystemError(error, ec, from);
        return false;
    }
    return true;
}

bool FileManager::removeItemAtPath(const std::string& path, KDErrorRef* error) {
    std::error_code ec;
    // remove_all treats a missing path as success with nothing removed, so absence has to be
    // tested first to be reported as an error.
    if (fs::symlink_status(path, ec).type() == fs::file_type::not_found) {
        FillSystemError(error, std::make_error_code(std::errc::no_such_file_or_directory), path);
        return false;
    }
    fs::remove_all(path, ec);
    if (ec) {
        FillSystemError(error, ec, path);
        return false;
    }
    return true;
}

namespace {

FileManager gProcessFileManager;
// The atomic protects the pointer, not the manager behind it: a manager passed to
// setDefaultManager stays the caller's and must outlive every call that may have loaded it.
std::atomic<FileManager*> gDefaultManager{&gProcessFileManager};

// The class forms' answer when there is no default file manager.
bool NoManager(KDErrorRef* error) {
    // An error already in the slot is kept here, whereas the FileManager methods overwrite the
    // slot.
    if (error && !*error)
        *error = KDError::errorWithDomain("NSFileManager", kKDErrorCodeOperationFailed, __LINE__,
                                          std::string(kKDErrorMessageOperationFailed), std::nullopt);
    return false;
}

}  // namespace

FileManager* KDFileManager::defaultManager() { return gDefaultManager.load(); }

FileManager* KDFileManager::setDefaultManager(FileManager* manager) { return gDefaultManager.exchange(manager); }

bool KDFileManager::createDirectoryAtPath(const std::string& path, KDErrorRef* error) {
    // Loaded once into a local, so the null test and the call see the same manager even if another
    // thread replaces the default in between. The other class forms follow the same pattern.
    FileManager* m = defaultManager();
    return m ? m->createDirectoryAtPath(path, error) : NoManager(error);
}

bool KDFileManager::copyItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error) {
    FileManager* m = defaultManager();
    return m ? m->copyItemAtPath(from, to, error) : NoManager(error);
}

bool KDFileManager::moveItemAtPath(const std::string& from, const std::string& to, KDErrorRef* error) {
    FileManager* m = defaultManager();
    return m ? m->moveItemAtPath(from, to, error) : NoManager(error);
}

bool KDFileManager::removeItemAtPath(const std::string& path, KDErrorRef* error) {
    FileManager* m = defaultManager();
    return m ? m->removeItemAtPath(path, error) : NoManager(error);
}

bool KDFileManager::removeContentsAtPath(const std::string& path, KDErrorRef* error) {
    FileManager* m = defaultManager();
    return m ? m->removeContentsAtPath(path, error) : NoManager(error);
}

uint64_t KDFileManager::folderSize(const std::string& path) {
    uint64_t total = 0;
    std::error_code ec;
    fs::recursive_directory_iterator it(path, fs::directory_options::skip_permission_denied, ec);
    if (ec) return 0;
    // Links to folders are not followed by default, so a link back to a parent cannot cause a
    // loop. An error while iterating ends the walk with the total reached so far.
    for (; it != fs::recursive_directory_iterator(); it.increment(ec)) {
        if (ec) break;
        struct stat st {};
        // lstat gives a link's own size rather than its target's. st_size is the length of the
        // file, which can differ from the space it takes on disk.
        if (::lstat(it->path().c_str(), &st) == 0) total += uint64_t(st.st_size);
    }
    return total;
}

bool KDFileManager::hasEnoughDiskSpaceWithSize(uint64_t size, const std::string& folder) {
    uint64_t available = 0;
    struct statvfs st {};
    // f_bavail counts the blocks open to ordinary users, in units of f_frsize: 1000 blocks of 4096
    // bytes are 4096000 bytes. Widening first keeps the product in 64 bits. An empty folder name
    // leaves the free size at 0, so only a request for 0 bytes succeeds.
    if (!folder.empty() && ::statvfs(folder.c_str(), &st) == 0) available = uint64_t(st.f_bavail) * st.f_frsize;
    return available >= size;
}

bool KDFileManager::hasEnoughDiskSpaceWithSize(uint64_t size) {
    return hasEnoughDiskSpaceWithSize(size, platform::StandardFolders::FromSystem().documents);
}

}  // namespace lexiscope::foundation
