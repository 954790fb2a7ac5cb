// KDOperation: the base of operations that finish later than their start
// returns, with observable executing and finished states. A subclass starts
// its work in start(), calls setExecuting(true) when the work begins and
// completion() when it ends; observers see each state change as a
// will-change / did-change pair under the observed key "isExecuting" or
// "isFinished".
//
//   isExecuting, isFinished, isConcurrent   the private flags (read without the lock)
//   setExecuting, setFinished               set a flag with its change notifications, under the lock
//   completion                              leave executing, then finish
//   addObserver                             be told of every state change
//   setInternalCancel, internalCancel       a cancel flag of the operation's own
//   waitWithTimeInterval                    turn the main loop (main thread) or sleep
#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace lexiscope::foundation {

// The observed keys.
inline constexpr const char* kKDOperationKeyIsExecuting = "isExecuting";
inline constexpr const char* kKDOperationKeyIsFinished = "isFinished";

class KDOperation {
public:
    enum class Change { kWillChange, kDidChange };
    using Observer = std::function<void(const KDOperation& operation, const std::string& key, Change change)>;

    virtual ~KDOperation() = default;

    // The work of the operation; a subclass overrides it.
    virtual void start() {}

    bool isExecuting() const { return privateExecuting_; }
    bool isFinished() const { return privateFinished_; }
    bool isConcurrent() const { return privateConcurrent_; }

    void setExecuting(bool executing);
    void setFinished(bool finished);
    // setExecuting(false), then setFinished(true).
    void completion();

    // A cancel flag the operation's own work sets and polls, apart from the
    // queue's cancel; false until set. Safe to set and read from any thread.
    void setInternalCancel(bool cancel) { internalCancel_ = cancel; }
    bool internalCancel() const { return internalCancel_; }

    // Adds an observer of both keys; observers are called on the thread that changes the state.
    void addObserver(Observer observer);

    // Waits `seconds`: on the main thread by running the main loop until the
    // deadline, elsewhere by sleeping.
    static void waitWithTimeInterval(double seconds);

private:
    void ChangeFlag(std::atomic<bool>& flag, bool value, const char* key);

    std::atomic<bool> privateExecuting_{false};
    std::atomic<bool> privateFinished_{false};
    std::atomic<bool> privateConcurrent_{false};
    std::atomic<bool> internalCancel_{false};
    std::recursive_mutex lock_;
    std::vector<Observer> observers_;  // guarded by lock_
};

}  // namespace lexiscope::foundation
