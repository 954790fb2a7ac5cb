// Synchronous in-process notifications.
#include "platform/notification_center.h"

#include <algorithm>

namespace lexiscope::platform {

NotificationCenter& NotificationCenter::DefaultCenter() {
    static NotificationCenter center;
    return center;
}

ObserverToken NotificationCenter::AddObserver(const std::string& name, const void* object,
                                              NotificationCallback callback) {
    auto observer = std::make_shared<Observer>();
    observer->name = name;
    observer->object = object;
    observer->callback = std::move(callback);
    std::lock_guard<std::mutex> lock(mutex_);
    observer->token = nextToken_++;
    observers_.push_back(observer);
    return observer->token;
}

void NotificationCenter::RemoveObserver(ObserverToken token) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(observers_.begin(), observers_.end(),
                           [token](const std::shared_ptr<Observer>& o) { return o->token == token; });
    if (it == observers_.end()) return;
    (*it)->removed = true;
    observers_.erase(it);
}

void NotificationCenter::Post(const Notification& notification) {
    // Deliver to a snapshot so observers may add and remove observers meanwhile;
    // the removed flag keeps a removed observer from being called later in this post.
    std::vector<std::shared_ptr<Observer>> targets;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& o : observers_)
            if (o->name == notification.name && (!o->object || o->object == notification.object))
                targets.push_back(o);
    }
    for (const auto& o : targets)
        if (!o->removed) o->callback(notification);
}

}  // namespace lexiscope::platform
