// Reachability by name lookup and UDP connect probe, configuration changes
// from a netlink route socket, and the fake.
#include "platform/network_reachability.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <linux/netlink.h>
#include <linux/rtnetlink.h>
#include <netdb.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstring>

namespace lexiscope::platform {
namespace {

// The documentation address probed for "any route" (0.0.0.0).
constexpr uint32_t kAnyRouteProbeAddress = 0xC0000201;  // 192.0.2.1
// The port a probe socket connects to (nothing is sent).
constexpr uint16_t kProbePort = 9;
// Longest host name looked up.
constexpr size_t kMaxHostNameBytes = 253;

// True when the kernel has a route to `address` (a UDP connect sends nothing).
bool HasRoute(const sockaddr* address, socklen_t length) {
    const int fd = ::socket(address->sa_family, SOCK_DGRAM | SOCK_CLOEXEC, 0);
    if (fd < 0) return false;
    const bool ok = ::connect(fd, address, length) == 0;
    ::close(fd);
    return ok;
}

// Takes the address in host byte order. Example: 0 becomes 0xC0000201, which htonl lays out in
// memory as the bytes 192, 0, 2, 1 that sin_addr expects.
bool HasRouteToIPv4(uint32_t hostOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(kProbePort);
    a.sin_addr.s_addr = htonl(hostOrder == 0 ? kAnyRouteProbeAddress : hostOrder);
    return HasRoute(reinterpret_cast<const sockaddr*>(&a), sizeof a);
}

struct AddrInfoDeleter {
    void operator()(addrinfo* info) const { freeaddrinfo(info); }
};

std::atomic<ReachabilityService*> gDefaultService{nullptr};

}  // namespace

std::string ReachabilityTarget::Describe() const {
    if (kind == Kind::kHostName) return hostName;
    in_addr a{htonl(ipv4Address)};
    char text[INET_ADDRSTRLEN] = {0};
    inet_ntop(AF_INET, &a, text, sizeof text);
    return text;
}

// The lock is taken because StopWatchThreadLocked expects to be given it held. The watch thread
// captures this and uses mutex_ and watchers_, so it is stopped here, before those members are
// destroyed.
LinuxReachability::~LinuxReachability() {
    std::unique_lock<std::mutex> lock(mutex_);
    watchers_.clear();
    StopWatchThreadLocked(lock);
}

// Answers nullopt only for a name that cannot be looked up at all; a failed lookup or a missing
// route is a definite 0. No lock is taken, so a slow lookup does not hold up Watch or Unwatch.
std::optional<uint32_t> LinuxReachability::Flags(const ReachabilityTarget& target) {
    if (target.kind == ReachabilityTarget::Kind::kAddress)
        return HasRouteToIPv4(target.ipv4Address) ? kReachableFlag : 0u;
    const std::string& name = target.hostName;
    // A name of 253 bytes passes and one of 254 does not. An embedded NUL is refused because
    // c_str() would cut the name there and a different, shorter host would be looked up.
    if (name.empty() || name.size() > kMaxHostNameBytes || name.find('\0') != std::string::npos) return std::nullopt;
    addrinfo hints{};
    hints.ai_family = AF_UNSPEC;
    // Naming one socket type keeps getaddrinfo from listing the same address once per type, which
    // would repeat the probe.
    hints.ai_socktype = SOCK_DGRAM;
    addrinfo* found = nullptr;
    if (getaddrinfo(name.c_str(), nullptr, &hints, &found) != 0 || !found) return 0u;  // does not resolve
    std::unique_ptr<addrinfo, AddrInfoDeleter> list(found);
    // The first address with a route decides; 0 is answered only after the whole list has failed.
    for (const addrinfo* a = list.get(); a; a = a->ai_next) {
        if (a->ai_family == AF_INET && a->ai_addrlen >= sizeof(sockaddr_in)) {
            sockaddr_in in;
            std::memcpy(&in, a->ai_addr, sizeof in);
            in.sin_port = htons(kProbePort);
            if (HasRoute(reinterpret_cast<const sockaddr*>(&in), sizeof in)) return kReachableFlag;
        } else if (a->ai_family == AF_INET6 && a->ai_addrlen >= sizeof(sockaddr_in6)) {
            // Copying the whole structure keeps the scope id, which a link-local address needs for
            // its route. The port is set on the copy because the lookup was given no service.
            sockaddr_in6 in6;
            std::memcpy(&in6, a->ai_addr, sizeof in6);
            in6.sin6_port = htons(kProbePort);
            if (HasRoute(reinterpret_cast<const sockaddr*>(&in6), sizeof in6)) return kReachableFlag;
        }
    }
    return 0u;
}

// The first watch opens the netlink socket and starts the thread; later ones only add an entry. On
// failure netlink_ stays -1, so the next call tries again.
ReachabilityWatchId LinuxReachability::Watch(std::function<void()> changed) {
    std::unique_lock<std::mutex> lock(mutex_);
    if (netlink_ < 0) {
        const int fd = ::socket(AF_NETLINK, SOCK_RAW | SOCK_CLOEXEC, NETLINK_ROUTE);
        if (fd < 0) return 0;
        sockaddr_nl nl{};
        nl.nl_family = AF_NETLINK;
        nl.nl_groups = RTMGRP_LINK | RTMGRP_IPV4_IFADDR | RTMGRP_IPV4_ROUTE | RTMGRP_IPV6_IFADDR | RTMGRP_IPV6_ROUTE;
        // pipe2 runs only after bind succeeded, so on either failure the socket is the only
        // descriptor to close.
        if (::bind(fd, reinterpret_cast<sockaddr*>(&nl), sizeof nl) != 0 || ::pipe2(wakePipe_, O_CLOEXEC) != 0) {
            ::close(fd);
            return 0;
        }
        netlink_ = fd;
        // The descriptors are captured by value because StopWatchThreadLocked resets the members
        // while this thread may still be running.
        thread_ = std::thread([this, fd, wake = wakePipe_[0]] {
            char buffer[8192];
            for (;;) {
                pollfd p[2] = {{fd, POLLIN, 0}, {wake, POLLIN, 0}};
                if (::poll(p, 2, -1) < 0) continue;
                // The wake pipe is checked before the socket, so a stop request wins over
                // configuration messages that arrived with it.
                if (p[1].revents) return;
                if (!(p[0].revents & POLLIN)) continue;
                // One report per burst of messages.
                while (::recv(fd, buffer, sizeof buffer, MSG_DONTWAIT) > 0) {
                }
                // The callbacks are called without the lock, since one that calls Watch would
                // otherwise block on mutex_. The shared pointers keep a function alive if Unwatch
                // erases its entry meanwhile.
                std::vector<std::shared_ptr<std::function<void()>>> callbacks;
                {
                    std::lock_guard<std::mutex> guard(mutex_);
                    for (const auto& [id, cb] : watchers_) callbacks.push_back(cb);
                }
                for (const auto& cb : callbacks) (*cb)();
            }
        });
    }
    const ReachabilityWatchId id = nextId_++;
    // The lock has been held since before the thread started, so a change reported at once waits
    // at mutex_ and still finds this watcher.
    watchers_[id] = std::make_shared<std::function<void()>>(std::move(changed));
    return id;
}

void LinuxReachability::Unwatch(ReachabilityWatchId id) {
    std::unique_lock<std::mutex> lock(mutex_);
    watchers_.erase(id);
    if (watchers_.empty()) StopWatchThreadLocked(lock);
}

// Called with the lock held and returns with it held, but releases it in between, so callers must
// not rely on watchers_ staying unchanged across the call.
void LinuxReachability::StopWatchThreadLocked(std::unique_lock<std::mutex>& lock) {
    if (netlink_ < 0) return;
    const char byte = 1;
    (void)!::write(wakePipe_[1], &byte, 1);
    // The thread and descriptors move into locals and the members are reset before the lock is
    // released, so a Watch running meanwhile sees -1 and sets up its own.
    std::thread thread = std::move(thread_);
    const int fd = netlink_;
    const int pipes[2] = {wakePipe_[0], wakePipe_[1]};
    netlink_ = -1;
    wakePipe_[0] = wakePipe_[1] = -1;
    lock.unlock();  // the thread takes the lock to copy the watchers
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id()) thread.join();
    else if (thread.joinable()) thread.detach();
    ::close(fd);
    ::close(pipes[0]);
    ::close(pipes[1]);
    lock.lock();
}

void FakeReachability::SetDefaultFlags(std::optional<uint32_t> flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaultFlags_ = flags;
}

void FakeReachability::SetFlags(const ReachabilityTarget& target, std::optional<uint32_t> flags) {
    std::lock_guard<std::mutex> lock(mutex_);
    flags_[target.Describe()] = flags;
}

void FakeReachability::SetWatchFails(bool fails) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchFails_ = fails;
}

std::vector<ReachabilityTarget> FakeReachability::Queries() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return queries_;
}

// Runs the callbacks on the calling thread from a copy made under the lock, so they may call Flags
// or Unwatch. One unwatched during the round is still called.
void FakeReachability::Change() {
    std::vector<std::function<void()>> callbacks;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        for (const auto& [id, cb] : watchers_) callbacks.push_back(cb);
    }
    for (const auto& cb : callbacks) cb();
}

std::optional<uint32_t> FakeReachability::Flags(const ReachabilityTarget& target) {
    std::lock_guard<std::mutex> lock(mutex_);
    queries_.push_back(target);
    auto it = flags_.find(target.Describe());
    return it != flags_.end() ? it->second : defaultFlags_;
}

ReachabilityWatchId FakeReachability::Watch(std::function<void()> changed) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (watchFails_) return 0;
    const ReachabilityWatchId id = nextId_++;
    watchers_[id] = std::move(changed);
    return id;
}

void FakeReachability::Unwatch(ReachabilityWatchId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    watchers_.erase(id);
}

namespace {
LinuxReachability& SystemReachability() {
    static LinuxReachability service;
    return service;
}
}  // namespace

ReachabilityService& DefaultReachability() {
    ReachabilityService* service = gDefaultService.load();
    return service ? *service : SystemReachability();
}

// Only the pointer is stored, so the caller keeps ownership and must keep the service alive while
// it is installed. The answer is never null and can be passed back to restore the earlier service.
ReachabilityService* SetDefaultReachability(ReachabilityService* service) {
    ReachabilityService* previous = gDefaultService.exchange(service);
    return previous ? previous : &SystemReachability();
}

}  // namespace lexiscope::platform
