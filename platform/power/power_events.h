// System sleep and wake as events on the main queue.
//
//   PowerEvents          interface: AddObserver, RemoveObserver
//   LogindPowerEvents    the real one: logind's PrepareForSleep signal on the system
//                        D-Bus (GIO), received on a thread of its own
//   FakePowerEvents      Sleep() and Wake() injected by a test
//
// Notes:
//  1. Observers are called on the main queue of the dispatcher given at
//     construction, in the order they were added.
//  2. PrepareForSleep(true) is kWillSleep, PrepareForSleep(false) kDidWake.
//     Without a system bus (a container, a test machine) nothing is reported.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <thread>

#include "platform/main_loop.h"

typedef struct _GMainContext GMainContext;
typedef struct _GMainLoop GMainLoop;

namespace lexiscope::platform::power {

enum class PowerEvent { kWillSleep, kDidWake };
using PowerObserver = std::function<void(PowerEvent event)>;
using PowerObserverId = uint64_t;

class PowerEvents {
public:
    explicit PowerEvents(Dispatcher& dispatcher);
    virtual ~PowerEvents() = default;
    // Answers an id (never 0).
    PowerObserverId AddObserver(PowerObserver observer);
    // After it returns on the main thread the observer is not called again.
    void RemoveObserver(PowerObserverId id);

protected:
    // Queues `event` for the observers (any thread).
    void Post(PowerEvent event);

private:
    struct Observers {
        std::mutex mutex;
        std::map<PowerObserverId, PowerObserver> map;
        PowerObserverId nextId = 1;
    };
    Dispatcher& dispatcher_;
    std::shared_ptr<Observers> observers_;
};

class LogindPowerEvents : public PowerEvents {
public:
    explicit LogindPowerEvents(Dispatcher& dispatcher);
    ~LogindPowerEvents() override;
    LogindPowerEvents(const LogindPowerEvents&) = delete;
    LogindPowerEvents& operator=(const LogindPowerEvents&) = delete;

    // Called from the D-Bus thread.
    void Deliver(bool goingToSleep) { Post(goingToSleep ? PowerEvent::kWillSleep : PowerEvent::kDidWake); }

private:
    GMainContext* context_ = nullptr;
    GMainLoop* loop_ = nullptr;
    std::thread thread_;
};

class FakePowerEvents : public PowerEvents {
public:
    using PowerEvents::PowerEvents;
    void Sleep() { Post(PowerEvent::kWillSleep); }
    void Wake() { Post(PowerEvent::kDidWake); }
};

}  // namespace lexiscope::platform::power
