// Power-management assertions over systemd-logind's inhibitor locks.
#include "platform/power_assertions.h"

#include <unistd.h>

#include "platform/gio_library.h"
#include "platform/log.h"

namespace lexiscope::platform {
namespace {

// Keeps the machine from idle suspend by holding file descriptors that logind hands out. Create
// turns a type, level and reason into an Inhibit call, stores the descriptor it gets under a new
// id, and Release closes it again. A mutex guards the connection, the id counter and the map of
// descriptors, but is let go during the call to logind. The process-wide instance at the end has a
// mutex of its own and is made on first request.
constexpr const char* kLogindName = "org.freedesktop.login1";
constexpr const char* kLogindPath = "/org/freedesktop/login1";
constexpr const char* kLogindManager = "org.freedesktop.login1.Manager";
// How long the main thread may wait for logind's answer.
constexpr int kInhibitTimeoutMilliseconds = 5000;

// The logind lock of an assertion type; null for a type we do not support.
const char* InhibitWhatOf(std::string_view type) {
    if (type == kPowerAssertionPreventUserIdleSystemSleep) return "idle";
    return nullptr;
}

// A null error is a normal case here: GIO may not be loaded, or logind's reply may carry no usable
// descriptor without any GError being set.
std::string ErrorText(GError* error) { return error ? error->message : "unknown error"; }

}  // namespace

// Works in two passes: NULs become the three bytes of U+FFFD, then GLib replaces what is not
// UTF-8. "a", NUL, "b" goes in as 3 bytes and comes out as 5. With no NUL left inside, the copy
// from the C string below takes the whole text.
std::string PowerAssertionReasonText(std::string_view reason) {
    std::string noNul;
    noNul.reserve(reason.size());
    for (char c : reason) {
        if (c == '\0')
            noNul += "\xEF\xBF\xBD";
        else
            noNul += c;
    }
    gchar* valid = g_utf8_make_valid(noNul.data(), gssize(noNul.size()));
    std::string text(valid);
    g_free(valid);
    return text;
}

LogindPowerAssertions::LogindPowerAssertions(GDBusConnection* connection) {
    // A connection given by the caller means GIO is loaded already.
    if (connection) connection_ = static_cast<GDBusConnection*>(Gio()->ObjectRef(connection));
}

LogindPowerAssertions::~LogindPowerAssertions() {
    // Closing the descriptors ends the locks. Gio() is asked for only when a connection exists, so
    // an object that was never used does not load GIO here.
    for (auto& [id, fd] : held_) close(fd);
    if (connection_) Gio()->ObjectUnref(connection_);
}

// A failure leaves connection_ null, so the next Create tries the bus again; a connection once
// made is kept until the destructor.
GDBusConnection* LogindPowerAssertions::Connection() {
    if (!connection_) {
        GError* error = nullptr;
        const GioLibrary* gio = Gio();
        connection_ = gio ? gio->BusGetSync(G_BUS_TYPE_SYSTEM, nullptr, &error) : nullptr;
        if (!connection_) {
            LogWarning("no system bus for the sleep lock: " + ErrorText(error));
            if (error) g_error_free(error);
        }
    }
    return connection_;
}

PowerAssertionId LogindPowerAssertions::Create(std::string_view type, int level, std::string_view reason) {
    const char* what = InhibitWhatOf(type);
    if (!what || level != kPowerAssertionLevelOn) {
        LogWarning("unsupported power assertion: " + std::string(type) + " at level " + std::to_string(level));
        return 0;
    }
    GDBusConnection* connection = nullptr;
    {
        std::lock_guard lock(mutex_);
        connection = Connection();
        if (!connection) return 0;
        // The extra reference keeps the connection alive for the call below, which runs without
        // the mutex. Waiting up to 5000 ms with it held would block a Release on another thread.
        Gio()->ObjectRef(connection);
    }
    const GioLibrary* gio = Gio();
    const std::string why = PowerAssertionReasonText(reason);
    GError* error = nullptr;
    GUnixFDList* fds = nullptr;
    GVariant* reply = gio->CallWithUnixFdListSync(
        connection, kLogindName, kLogindPath, kLogindManager, "Inhibit",
        g_variant_new("(ssss)", what, kWho, why.c_str(), "block"), G_VARIANT_TYPE("(h)"), G_DBUS_CALL_FLAGS_NONE,
        kInhibitTimeoutMilliseconds, nullptr, &fds, nullptr, &error);
    gio->ObjectUnref(connection);
    if (!reply) {
        LogWarning("logind refused the sleep lock: " + ErrorText(error));
        if (error) g_error_free(error);
        if (fds) gio->ObjectUnref(fds);
        return 0;
    }
    // The reply carries a handle and not a descriptor. With one descriptor in the list, handle 0
    // is accepted and handle 1 gives fd -1, which ends in the warning below.
    gint32 index = -1;
    g_variant_get(reply, "(h)", &index);
    g_variant_unref(reply);
    // The list closes its own descriptors; we keep a duplicate of ours. The
    // handle is an index into the list, checked before it is used.
    const bool inList = fds && index >= 0 && index < gio->UnixFdListGetLength(fds);
    const int fd = inList ? gio->UnixFdListGet(fds, index, &error) : -1;
    if (fds) gio->ObjectUnref(fds);
    if (fd < 0) {
        LogWarning("logind answered no lock descriptor: " + ErrorText(error));
        if (error) g_error_free(error);
        return 0;
    }
    std::lock_guard lock(mutex_);
    // The search starts after the last id given out. From 4294967295 the increment wraps to 0,
    // which means "no assertion" and is skipped, so 1 is tried next and passed over if still held.
    PowerAssertionId id = lastId_;
    do {
        ++id;
    } while (id == 0 || held_.count(id));
    lastId_ = id;
    held_[id] = fd;
    return id;
}

bool LogindPowerAssertions::Release(PowerAssertionId id) {
    std::lock_guard lock(mutex_);
    auto it = held_.find(id);
    if (it == held_.end()) return false;
    close(it->second);
    held_.erase(it);
    return true;
}

namespace {
std::mutex gAssertionsMutex;
// A flag apart from the pointer, because null is a valid replacement: it must not make
// DefaultPowerAssertions create the logind object.
bool gAssertionsSet = false;
std::shared_ptr<PowerAssertions> gAssertions;
}  // namespace

std::shared_ptr<PowerAssertions> DefaultPowerAssertions() {
    std::lock_guard lock(gAssertionsMutex);
    if (!gAssertionsSet) {
        gAssertions = std::make_shared<LogindPowerAssertions>();
        gAssertionsSet = true;
    }
    return gAssertions;
}

std::shared_ptr<PowerAssertions> SetDefaultPowerAssertions(std::shared_ptr<PowerAssertions> assertions) {
    std::lock_guard lock(gAssertionsMutex);
    // If nothing was set or asked for yet, the answer is null and no logind object is created just
    // to be returned. Otherwise the old object moves to the caller, so it is not destroyed while
    // the mutex is held.
    auto previous = gAssertionsSet ? std::move(gAssertions) : nullptr;
    gAssertions = std::move(assertions);
    gAssertionsSet = true;
    return previous;
}

}  // namespace lexiscope::platform
