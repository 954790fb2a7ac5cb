// Power-management assertions: while an assertion is held the system does not
// go to sleep for lack of user activity. An assertion is asked for by type,
// level and a reason a person can read, and released by its id.
//
//   PowerAssertions          interface: Create, Release
//   LogindPowerAssertions    systemd-logind's inhibitor locks over D-Bus (gio)
//   FakePowerAssertions      records what is held, for tests
//   DefaultPowerAssertions   the process's assertions (LogindPowerAssertions unless replaced)
//
// Notes:
//  1. logind's Inhibit("idle", who, why, "block") answers a file descriptor;
//     the lock lasts until every copy of it is closed, so releasing an
//     assertion closes it, and a process that ends releases everything.
//     "idle" is the lock that keeps the idle timeout from suspending the
//     machine; a sleep the user asks for ("sleep") is not blocked.
//  2. The reason travels as a D-Bus string, which must be UTF-8 without NUL:
//     invalid bytes and NULs are replaced before the call.
//  3. Ids are small integers handed out by this object, never 0; an id is
//     not given out again while its assertion is held.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <string_view>

typedef struct _GDBusConnection GDBusConnection;

namespace lexiscope::platform {

using PowerAssertionId = uint32_t;  // 0: no assertion

// The one assertion type the application asks for: no sleep for lack of user activity.
inline constexpr const char* kPowerAssertionPreventUserIdleSystemSleep = "PreventUserIdleSystemSleep";
inline constexpr int kPowerAssertionLevelOn = 255;
inline constexpr int kPowerAssertionLevelOff = 0;

class PowerAssertions {
public:
    virtual ~PowerAssertions() = default;
    // Creates an assertion; answers its id, 0 when it cannot be created.
    virtual PowerAssertionId Create(std::string_view type, int level, std::string_view reason) = 0;
    // Releases an assertion; false for an id that is not held.
    virtual bool Release(PowerAssertionId id) = 0;
};

class LogindPowerAssertions : public PowerAssertions {
public:
    // `connection`: the bus logind answers on (a reference is taken); null
    // means the system bus, connected on first use.
    explicit LogindPowerAssertions(GDBusConnection* connection = nullptr);
    ~LogindPowerAssertions() override;  // releases every assertion still held
    LogindPowerAssertions(const LogindPowerAssertions&) = delete;
    LogindPowerAssertions& operator=(const LogindPowerAssertions&) = delete;

    // Only "PreventUserIdleSystemSleep" at level 255 is supported; anything
    // else, or a refusal by logind, answers 0 with a logged warning.
    PowerAssertionId Create(std::string_view type, int level, std::string_view reason) override;
    bool Release(PowerAssertionId id) override;

    // The name logind is told the lock is for.
    static constexpr const char* kWho = "Lexiscope";

private:
    GDBusConnection* Connection();  // under mutex_

    std::mutex mutex_;
    GDBusConnection* connection_ = nullptr;  // owned reference
    std::map<PowerAssertionId, int> held_;   // id -> inhibitor descriptor
    PowerAssertionId lastId_ = 0;
};

class FakePowerAssertions : public PowerAssertions {
public:
    struct Assertion {
        std::string type;
        int level = 0;
        std::string reason;
    };
    PowerAssertionId Create(std::string_view type, int level, std::string_view reason) override {
        if (!available) return 0;
        held[++lastId] = Assertion{std::string(type), level, std::string(reason)};
        return lastId;
    }
    bool Release(PowerAssertionId id) override { return held.erase(id) == 1; }

    bool available = true;
    std::map<PowerAssertionId, Assertion> held;
    PowerAssertionId lastId = 0;
};

std::shared_ptr<PowerAssertions> DefaultPowerAssertions();
// Replaces the process's assertions (null: none can be created); answers the previous ones.
std::shared_ptr<PowerAssertions> SetDefaultPowerAssertions(std::shared_ptr<PowerAssertions> assertions);

// The reason as a D-Bus string: invalid UTF-8 and NULs become U+FFFD.
std::string PowerAssertionReasonText(std::string_view reason);

}  // namespace lexiscope::platform
