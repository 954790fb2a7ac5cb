// The in-process notification centre: named notifications posted by one part
// of the application reach every observer registered for that name.
//
//   Notification          name, sending object and a map of extra values
//   NotificationCenter    AddObserver, RemoveObserver, Post; DefaultCenter() for the process
//
// Notes:
//  1. Delivery is synchronous, on the posting thread, to the observers in the
//     order they were registered.
//  2. An observer removed (by any thread, or by another observer during the same
//     post) is never called after RemoveObserver returned, except for a call
//     already running on another thread at that moment.
//  3. An observer registered with a sending object receives only notifications
//     from that object; with none, notifications from any object.
#pragma once

#include <any>
#include <atomic>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

namespace lexiscope::platform {

struct Notification {
    std::string name;
    const void* object = nullptr;              // the sender, compared by address only
    std::map<std::string, std::any> userInfo;  // extra values, by key
};

using ObserverToken = uint64_t;
using NotificationCallback = std::function<void(const Notification&)>;

class NotificationCenter {
public:
    // The process-wide centre.
    static NotificationCenter& DefaultCenter();

    // Registers `callback` for notifications named `name` (from `object`, when not null).
    // Returns a token for RemoveObserver (never 0).
    ObserverToken AddObserver(const std::string& name, const void* object, NotificationCallback callback);
    // Unregisters; an unknown token does nothing.
    void RemoveObserver(ObserverToken token);
    // Delivers `notification` to the matching observers.
    void Post(const Notification& notification);
    void Post(const std::string& name, const void* object = nullptr) { Post(Notification{name, object, {}}); }

private:
    struct Observer {
        ObserverToken token;
        std::string name;
        const void* object;
        NotificationCallback callback;
        std::atomic<bool> removed{false};
    };
    std::mutex mutex_;
    std::vector<std::shared_ptr<Observer>> observers_;  // registration order
    ObserverToken nextToken_ = 1;
};

}  // namespace lexiscope::platform
