// The user-defaults store under the settings store: one persistent domain of
// stored values, saved through a backend, over a registration domain of
// defaults that lives for the process only. A stored value wins over a
// registered one. Safe for concurrent reads and writes.
//
//   SettingsBackend          where the persistent domain is kept
//   FileSettingsBackend      one XML property-list file, written atomically
//   MemorySettingsBackend    in memory, for tests
//   UserDefaults             the store itself
//   StandardUserDefaults     the process's store (file under the XDG config folder)
//
// Notes:
//  1. A settings file that cannot be read as a property-list dictionary (cut
//     short, garbage, too large) is refused: a warning is logged, the file is
//     renamed aside (".refused", then ".refused-2", ...) so nothing overwrites
//     it, and the store starts empty, so the registered defaults are used.
//  2. Set and Remove change memory only; Synchronize writes a changed domain.
//     A changed domain is also written by a short timer on the main
//     dispatcher (when one is given) and when the store is destroyed.
#pragma once

#include <memory>
#include <mutex>
#include <optional>
#include <shared_mutex>
#include <string>

#include "platform/main_loop.h"
#include "platform/property_list.h"
#include "platform/standard_folders.h"

namespace lexiscope::platform {

class SettingsBackend {
public:
    virtual ~SettingsBackend() = default;
    // The stored domain; an empty map when nothing is stored or the store was refused.
    virtual PlistDict Load() = 0;
    // Replaces the stored domain; false (nothing changed) on failure.
    virtual bool Save(const PlistDict& domain) = 0;
};

class FileSettingsBackend : public SettingsBackend {
public:
    explicit FileSettingsBackend(std::string path) : path_(std::move(path)) {}
    // "<config>/lexiscope/settings.plist".
    static std::string DefaultPath(const StandardFolders& folders);

    PlistDict Load() override;
    bool Save(const PlistDict& domain) override;
    const std::string& path() const { return path_; }

private:
    std::string path_;
};

class MemorySettingsBackend : public SettingsBackend {
public:
    PlistDict Load() override { return stored; }
    bool Save(const PlistDict& domain) override {
        ++saves;
        if (failSaves) return false;
        stored = domain;
        return true;
    }
    PlistDict stored;
    int saves = 0;
    bool failSaves = false;
};

class UserDefaults {
public:
    // Loads the persistent domain from `backend` at once.
    explicit UserDefaults(std::unique_ptr<SettingsBackend> backend);
    ~UserDefaults();
    UserDefaults(const UserDefaults&) = delete;
    UserDefaults& operator=(const UserDefaults&) = delete;

    // The stored value of `key`, else its registered default, else nullopt.
    std::optional<PlistValue> ObjectForKey(const std::string& key) const;
    // Stores `value` under `key`. A value that could not be written back
    // (IsRepresentable) is refused with a logged warning; answers false then.
    bool SetObject(const std::string& key, PlistValue value);
    void RemoveObject(const std::string& key);
    // Adds `defaults` to the registration domain (a key registered again gets the new value).
    void RegisterDefaults(const PlistDict& defaults);

    // The persistent domain, or nullopt when it is empty.
    std::optional<PlistDict> PersistentDomain() const;
    // Replaces the persistent domain (refused like SetObject when not representable).
    bool SetPersistentDomain(PlistDict domain);
    void RemovePersistentDomain();

    // Writes the persistent domain when it changed since the last write; true
    // when nothing needed writing or the write succeeded.
    bool Synchronize();

    // Writes changes left unsynchronised `delayMicroseconds` after the first of
    // them, by a one-shot timer on `dispatcher` (null: only at Synchronize and destruction).
    void SetFlushTimer(Dispatcher* dispatcher, int64_t delayMicroseconds);

private:
    void MarkChangedLocked();

    std::unique_ptr<SettingsBackend> backend_;
    mutable std::shared_mutex mutex_;
    PlistDict persistent_;
    PlistDict registration_;
    bool changed_ = false;
    std::mutex flushMutex_;  // guards the fields below and serialises writes
    Dispatcher* flushDispatcher_ = nullptr;
    int64_t flushDelay_ = 0;
    TimerId flushTimer_ = 0;
};

// The process's store: a FileSettingsBackend at DefaultPath of the system's
// folders, created on first use. SetStandardUserDefaults replaces it (tests).
std::shared_ptr<UserDefaults> StandardUserDefaults();
void SetStandardUserDefaults(std::shared_ptr<UserDefaults> defaults);

}  // namespace lexiscope::platform
