// The operation base: flag changes wrapped in will-change / did-change notifications.
#include "app/foundation/kd_operation.h"

#include "app/foundation/kd_small_additions.h"

namespace lexiscope::foundation {

// Brackets a flag change with two rounds of observer calls, one before and one after the
// assignment; every setter and completion() end up here. The lock stays held throughout, so two
// threads' changes cannot interleave, and being recursive it lets an observer call a setter.
// Setting an unchanged value still notifies.
void KDOperation::ChangeFlag(std::atomic<bool>& flag, bool value, const char* key) {
    std::lock_guard lock(lock_);
    const std::string name(key);
    for (const Observer& observer : observers_) observer(*this, name, Change::kWillChange);
    flag = value;
    for (const Observer& observer : observers_) observer(*this, name, Change::kDidChange);
}

void KDOperation::setExecuting(bool executing) { ChangeFlag(privateExecuting_, executing, kKDOperationKeyIsExecuting); }

void KDOperation::setFinished(bool finished) { ChangeFlag(privateFinished_, finished, kKDOperationKeyIsFinished); }

void KDOperation::completion() {
    // Executing drops first, so an observer told of the finish already sees isExecuting() as
    // false.
    setExecuting(false);
    setFinished(true);
}

void KDOperation::addObserver(Observer observer) {
    std::lock_guard lock(lock_);
    observers_.push_back(std::move(observer));
}

void KDOperation::waitWithTimeInterval(double seconds) { KDThread::waitWithTimeInterval(seconds); }

}  // namespace lexiscope::foundation
