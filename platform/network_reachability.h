// Network reachability: whether a host name or an IPv4 address can be reached
// with the current network configuration, as reachability flags, and a watch
// that reports configuration changes. A Linux backend and a fake for tests,
// behind one interface and one process default.
//
//   ReachabilityTarget       a host name or an IPv4 address
//   ReachabilityService      the interface: Flags, Watch, Unwatch
//   LinuxReachability        name lookup plus a connect probe; changes from a netlink route socket
//   FakeReachability         flags set by the test, a record of the targets asked, injected changes
//   DefaultReachability, SetDefaultReachability   the process's service
//
// Notes:
//  1. The Linux probe resolves the name (getaddrinfo) and connects a UDP
//     socket to each address found. A UDP connect sends no packet: it only
//     asks the kernel for a route, so the probe is short and leaves no trace
//     on the network. An address with a route gives kReachableFlag; a name
//     that does not resolve, or addresses without a route, give 0. Linux has
//     no dial-up connections, so the connection-required flags are never set.
//  2. The address 0.0.0.0 stands for "any route": the probe asks for a route
//     to 192.0.2.1 (a documentation address that is never used), which
//     exists exactly when a default route does.
//  3. Watch callbacks run on a thread of the backend's own; callers move to
//     the thread they want.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace lexiscope::platform {

// Reachability flags.
inline constexpr uint32_t kReachableFlag = 0x2;
inline constexpr uint32_t kConnectionRequiredFlag = 0x4;
inline constexpr uint32_t kConnectionOnTrafficFlag = 0x8;
inline constexpr uint32_t kInterventionRequiredFlag = 0x10;
inline constexpr uint32_t kConnectionOnDemandFlag = 0x20;

struct ReachabilityTarget {
    enum class Kind { kHostName, kAddress };
    Kind kind = Kind::kHostName;
    std::string hostName;    // UTF-8, for kHostName
    uint32_t ipv4Address = 0;  // host byte order, for kAddress

    static ReachabilityTarget HostName(std::string name) { return {Kind::kHostName, std::move(name), 0}; }
    static ReachabilityTarget Address(uint32_t hostOrder) { return {Kind::kAddress, {}, hostOrder}; }
    // "name" or dotted IPv4 text, for records and messages.
    std::string Describe() const;
};

using ReachabilityWatchId = uint64_t;

class ReachabilityService {
public:
    virtual ~ReachabilityService() = default;
    // The target's flags; nullopt when they cannot be determined. Blocks while a name resolves.
    virtual std::optional<uint32_t> Flags(const ReachabilityTarget& target) = 0;
    // Calls `changed` after each change of the network configuration; answers
    // an id (0 when changes cannot be watched).
    virtual ReachabilityWatchId Watch(std::function<void()> changed) = 0;
    // Stops the watch; a report already under way may still finish. An unknown id does nothing.
    virtual void Unwatch(ReachabilityWatchId id) = 0;
};

class LinuxReachability : public ReachabilityService {
public:
    LinuxReachability() = default;
    ~LinuxReachability() override;
    LinuxReachability(const LinuxReachability&) = delete;
    LinuxReachability& operator=(const LinuxReachability&) = delete;

    std::optional<uint32_t> Flags(const ReachabilityTarget& target) override;
    ReachabilityWatchId Watch(std::function<void()> changed) override;
    void Unwatch(ReachabilityWatchId id) override;

private:
    void StopWatchThreadLocked(std::unique_lock<std::mutex>& lock);

    std::mutex mutex_;
    std::map<ReachabilityWatchId, std::shared_ptr<std::function<void()>>> watchers_;
    ReachabilityWatchId nextId_ = 1;
    std::thread thread_;
    int netlink_ = -1;
    int wakePipe_[2] = {-1, -1};
};

// Flags by host name or address as the test sets them (default flags for the
// rest); records every target asked; Change() calls the watchers at once.
class FakeReachability : public ReachabilityService {
public:
    void SetDefaultFlags(std::optional<uint32_t> flags);
    void SetFlags(const ReachabilityTarget& target, std::optional<uint32_t> flags);
    void SetWatchFails(bool fails);
    std::vector<ReachabilityTarget> Queries() const;
    void Change();

    std::optional<uint32_t> Flags(const ReachabilityTarget& target) override;
    ReachabilityWatchId Watch(std::function<void()> changed) override;
    void Unwatch(ReachabilityWatchId id) override;

private:
    mutable std::mutex mutex_;
    std::optional<uint32_t> defaultFlags_ = kReachableFlag;
    std::map<std::string, std::optional<uint32_t>> flags_;  // by Describe()
    std::vector<ReachabilityTarget> queries_;
    std::map<ReachabilityWatchId, std::function<void()>> watchers_;
    ReachabilityWatchId nextId_ = 1;
    bool watchFails_ = false;
};

// The process's service: a LinuxReachability unless replaced.
ReachabilityService& DefaultReachability();
// Replaces the process's service (null restores the Linux one); answers the previous one.
ReachabilityService* SetDefaultReachability(ReachabilityService* service);

}  // namespace lexiscope::platform
