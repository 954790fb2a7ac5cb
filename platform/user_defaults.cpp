// The user-defaults store and its file and memory backends.
#include "platform/user_defaults.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>

#include "platform/files.h"
#include "platform/log.h"

namespace lexiscope::platform {

namespace {
// Serialises writes of every store; constant-initialised, so it outlives the
// stores written back at exit.
std::mutex gWriteMutex;
}  // namespace

// ---- FileSettingsBackend -------------------------------------------------------

std::string FileSettingsBackend::DefaultPath(const StandardFolders& folders) {
    return folders.AppConfig() + "/settings.plist";
}

namespace {

// A free name beside `path` for a refused file: ".refused", ".refused-2", ...
std::string AsideName(const std::string& path) {
    std::string candidate = path + ".refused";
    // access() gives 0 while the name is taken. If "settings.plist.refused" exists, the next
    // candidate is "settings.plist.refused-2".
    for (int n = 2; access(candidate.c_str(), F_OK) == 0; ++n) candidate = path + ".refused-" + std::to_string(n);
    return candidate;
}

}  // namespace

// A missing file is normal and gives an empty domain without a warning. A file that cannot be read
// stays in place, while one with unusable content is moved aside. In each case the caller gets an
// empty domain and no error.
PlistDict FileSettingsBackend::Load() {
    std::string bytes, error;
    const ReadStatus status = ReadWholeFile(path_, kMaxPropertyListBytes, &bytes, &error);
    if (status == ReadStatus::kMissing) return {};
    std::string reason;
    if (status == ReadStatus::kTooLarge) {
        reason = "larger than " + std::to_string(kMaxPropertyListBytes) + " bytes";
    } else if (status == ReadStatus::kFailed) {
        // Not a content problem (permissions, a folder in the way): leave it where it is.
        LogWarning("Settings file " + path_ + " cannot be read (" + error + "); using the defaults");
        return {};
    } else {
        std::optional<PlistValue> value = ParsePropertyListXml(bytes, &reason);
        if (value && value->Is<PlistDict>()) return std::get<PlistDict>(std::move(value->value));
        // The text parsed, so the refusal needs a reason of its own.
        if (value) reason = "the top value is not a dictionary";
    }
    const std::string aside = AsideName(path_);
    if (std::rename(path_.c_str(), aside.c_str()) == 0) {
        LogWarning("Settings file " + path_ + " refused (" + reason + "); kept as " + aside + "; using the defaults");
    } else {
        LogWarning("Settings file " + path_ + " refused (" + reason + ") and could not be moved aside; using the defaults");
    }
    return {};
}

bool FileSettingsBackend::Save(const PlistDict& domain) {
    const size_t slash = path_.rfind('/');
    // A bare file name has no folder to create, and a slash at index 0 means the root, which
    // already exists.
    if (slash != std::string::npos && slash > 0 && !MakeDirectories(path_.substr(0, slash))) {
        LogWarning("Settings folder for " + path_ + " cannot be created");
        return false;
    }
    std::string error;
    if (!AtomicWriteFile(path_, WritePropertyListXml(PlistValue(domain)), &error)) {
        LogWarning("Settings file " + path_ + " not written: " + error);
        return false;
    }
    return true;
}

// ---- UserDefaults ----------------------------------------------------------------

UserDefaults::UserDefaults(std::unique_ptr<SettingsBackend> backend) : backend_(std::move(backend)) {
    persistent_ = backend_->Load();
}

UserDefaults::~UserDefaults() {
    {
        std::lock_guard<std::mutex> lock(flushMutex_);
        // The timer's callback captures this store, so it is cancelled before the members go away.
        // Clearing the dispatcher keeps a new timer from being armed.
        if (flushDispatcher_ && flushTimer_) flushDispatcher_->CancelTimer(flushTimer_);
        flushTimer_ = 0;
        flushDispatcher_ = nullptr;
    }
    // Runs after flushMutex_ is released and writes whatever the cancelled timer would have
    // written.
    Synchronize();
}

std::optional<PlistValue> UserDefaults::ObjectForKey(const std::string& key) const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    // The stored domain is searched first, which is what lets it win over the registered defaults.
    // The value is returned as a copy, so it stays valid after the lock is released.
    auto it = persistent_.find(key);
    if (it != persistent_.end()) return it->second;
    it = registration_.find(key);
    if (it != registration_.end()) return it->second;
    return std::nullopt;
}

bool UserDefaults::SetObject(const std::string& key, PlistValue value) {
    // Wrapping the pair in a dictionary lets the check cover the key as well as the value. The
    // value is copied here because it is moved into the store below.
    PlistDict probe{{key, value}};
    if (!IsRepresentable(PlistValue(std::move(probe)))) {
        LogWarning("Setting \"" + key + "\" not stored: the value cannot be written to the settings file");
        return false;
    }
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        persistent_[key] = std::move(value);
        MarkChangedLocked();
    }
    return true;
}

void UserDefaults::RemoveObject(const std::string& key) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Removing an absent key changes nothing, so it causes no write.
    if (persistent_.erase(key) > 0) MarkChangedLocked();
}

void UserDefaults::RegisterDefaults(const PlistDict& defaults) {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Registered values are not saved, so changed_ is left alone.
    for (const auto& [key, value] : defaults) registration_[key] = value;
}

std::optional<PlistDict> UserDefaults::PersistentDomain() const {
    std::shared_lock<std::shared_mutex> lock(mutex_);
    // The caller cannot tell a domain that was emptied from one that never held anything.
    if (persistent_.empty()) return std::nullopt;
    return persistent_;
}

bool UserDefaults::SetPersistentDomain(PlistDict domain) {
    if (!IsRepresentable(PlistValue(domain))) {
        LogWarning("Settings not replaced: a value cannot be written to the settings file");
        return false;
    }
    std::unique_lock<std::shared_mutex> lock(mutex_);
    persistent_ = std::move(domain);
    MarkChangedLocked();
    return true;
}

void UserDefaults::RemovePersistentDomain() {
    std::unique_lock<std::shared_mutex> lock(mutex_);
    persistent_.clear();
    // Marked even when the domain was already empty, so the next synchronisation saves an empty
    // one.
    MarkChangedLocked();
}

// The caller holds mutex_ exclusively, and flushMutex_ is taken inside it. Code holding
// flushMutex_ must therefore not take mutex_, or two threads could deadlock.
void UserDefaults::MarkChangedLocked() {
    changed_ = true;
    std::lock_guard<std::mutex> lock(flushMutex_);
    // A pending timer is not restarted, so the delay counts from the first change: with a delay of
    // 500000, changes at 0 and 300000 are both written at about 500000.
    if (!flushDispatcher_ || flushTimer_) return;
    flushTimer_ = flushDispatcher_->AddTimer(flushDelay_, false, [this] {
        {
            std::lock_guard<std::mutex> inner(flushMutex_);
            // Cleared before the write, so a change made during it can arm a new timer. The inner
            // scope also releases flushMutex_ before Synchronize takes mutex_.
            flushTimer_ = 0;
        }
        Synchronize();
    });
}

bool UserDefaults::Synchronize() {
    // Writes are serialised; the domain is copied so readers are not held up by the disk.
    std::lock_guard<std::mutex> write(gWriteMutex);
    PlistDict snapshot;
    {
        std::unique_lock<std::shared_mutex> lock(mutex_);
        if (!changed_) return true;
        snapshot = persistent_;
        // Cleared under the same lock as the copy, so a change made while the disk is busy sets
        // the flag again and is not lost.
        changed_ = false;
    }
    if (backend_->Save(snapshot)) return true;
    std::unique_lock<std::shared_mutex> lock(mutex_);
    // Setting the flag directly arms no timer, so the retry waits for a later change to arm one,
    // an explicit call or destruction.
    changed_ = true;  // try again at the next synchronisation
    return false;
}

void UserDefaults::SetFlushTimer(Dispatcher* dispatcher, int64_t delayMicroseconds) {
    std::lock_guard<std::mutex> lock(flushMutex_);
    // The old timer belongs to the old dispatcher, so it is cancelled before that pointer is
    // replaced. No new timer starts here; the next change arms it.
    if (flushDispatcher_ && flushTimer_) flushDispatcher_->CancelTimer(flushTimer_);
    flushTimer_ = 0;
    flushDispatcher_ = dispatcher;
    flushDelay_ = delayMicroseconds;
}

// ---- The process's store ----------------------------------------------------------

namespace {

// A function-local static is built on first use, so the store can be reached from another file's
// static initialiser, whatever the initialisation order.
std::mutex& StandardMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<UserDefaults>& StandardSlot() {
    static std::shared_ptr<UserDefaults> slot;
    return slot;
}

}  // namespace

std::shared_ptr<UserDefaults> StandardUserDefaults() {
    std::lock_guard<std::mutex> lock(StandardMutex());
    std::shared_ptr<UserDefaults>& slot = StandardSlot();
    if (!slot) {
        // The settings file is read here with the lock held, so threads racing for the first call
        // wait and share one store.
        slot = std::make_shared<UserDefaults>(std::make_unique<FileSettingsBackend>(
            FileSettingsBackend::DefaultPath(StandardFolders::FromSystem())));
    }
    // The caller gets shared ownership, so a store it holds stays alive after
    // SetStandardUserDefaults replaces it.
    return slot;
}

void SetStandardUserDefaults(std::shared_ptr<UserDefaults> defaults) {
    std::lock_guard<std::mutex> lock(StandardMutex());
    // A null pointer empties the slot, and the next StandardUserDefaults creates the file store
    // again. If the slot held the last reference, the old store is destroyed here and writes its
    // pending changes.
    StandardSlot() = std::move(defaults);
}

}  // namespace lexiscope::platform
