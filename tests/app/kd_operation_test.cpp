// The operation base: state changes and the order observers see them in.
#include "app/foundation/kd_operation.h"

#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

using lexiscope::foundation::KDOperation;

namespace {

// The smallest concrete operation. Its start() enters the executing state and returns without
// finishing, so each test decides when completion() runs.
class SearchOperation : public KDOperation {
public:
    void start() override {
        setExecuting(true);
        started = true;
    }
    bool started = false;
};

// Reads the states at the moment of the callback. A "will" line therefore shows the old value and
// a "did" line the new one, which makes the order of the changes visible.
std::string Describe(const KDOperation& op, const std::string& key, KDOperation::Change change) {
    return std::string(change == KDOperation::Change::kWillChange ? "will " : "did ") + key + " executing=" +
           (op.isExecuting() ? "1" : "0") + " finished=" + (op.isFinished() ? "1" : "0");
}

TEST(OperationTest, StartsNeitherExecutingNorFinished) {
    SearchOperation op;
    EXPECT_FALSE(op.isExecuting());
    EXPECT_FALSE(op.isFinished());
    EXPECT_FALSE(op.isConcurrent());
}

TEST(OperationTest, CompletionLeavesExecutingBeforeFinishing) {
    SearchOperation op;
    std::vector<std::string> seen;
    op.addObserver([&](const KDOperation& o, const std::string& key, KDOperation::Change change) {
        seen.push_back(Describe(o, key, change));
    });
    op.start();
    op.completion();
    // The first pair comes from start() and the other two from completion(). Between the last two
    // pairs both states are 0, so an observer never sees the operation executing and finished at
    // once.
    const std::vector<std::string> expected = {
        "will isExecuting executing=0 finished=0", "did isExecuting executing=1 finished=0",
        "will isExecuting executing=1 finished=0", "did isExecuting executing=0 finished=0",
        "will isFinished executing=0 finished=0",  "did isFinished executing=0 finished=1",
    };
    EXPECT_EQ(seen, expected);
    EXPECT_TRUE(op.started);
    EXPECT_FALSE(op.isExecuting());
    EXPECT_TRUE(op.isFinished());
}

TEST(OperationTest, ACancelledOperationFinishesDirectly) {
    SearchOperation op;
    std::vector<std::string> keys;
    op.addObserver([&](const KDOperation&, const std::string& key, KDOperation::Change change) {
        if (change == KDOperation::Change::kDidChange) keys.push_back(key);
    });
    // The operation was never started, so finishing reports isFinished alone, with no change of
    // isExecuting.
    op.setFinished(true);
    EXPECT_EQ(keys, std::vector<std::string>{"isFinished"});
    EXPECT_FALSE(op.isExecuting());
    EXPECT_TRUE(op.isFinished());
}

TEST(OperationTest, InternalCancelIsOffUntilSetAndSeparateFromTheStates) {
    SearchOperation op;
    std::vector<std::string> keys;
    // Records will and did changes alike, so an empty list later means that neither was sent.
    op.addObserver([&](const KDOperation&, const std::string& key, KDOperation::Change) { keys.push_back(key); });
    EXPECT_FALSE(op.internalCancel());
    op.setInternalCancel(true);
    EXPECT_TRUE(op.internalCancel());
    EXPECT_FALSE(op.isExecuting());
    EXPECT_FALSE(op.isFinished());
    EXPECT_TRUE(keys.empty());  // not one of the observed states
    op.setInternalCancel(false);
    EXPECT_FALSE(op.internalCancel());
}

TEST(OperationTest, AWorkerSeesTheInternalCancelSetByAnotherThread) {
    SearchOperation op;
    op.start();
    // A handshake: the main thread waits until the worker is inside its loop, so the flag is sure
    // to be set while the worker is polling.
    std::atomic<bool> polling{false};
    std::thread worker([&] {
        // The operation's work: poll the flag, then leave through completion.
        while (!op.internalCancel()) {
            polling = true;
            std::this_thread::yield();
        }
        op.completion();
    });
    while (!polling) std::this_thread::yield();
    // The worker cannot leave its loop before the flag is set, so this check does not race with
    // completion().
    EXPECT_FALSE(op.isFinished());
    op.setInternalCancel(true);
    // Joining makes everything the worker did visible here, so the states can be read without
    // further waiting.
    worker.join();
    EXPECT_TRUE(op.internalCancel());
    EXPECT_FALSE(op.isExecuting());
    EXPECT_TRUE(op.isFinished());
}

}  // namespace
