// KDNetworkReachabilityController: whether a host, an IPv4 address, the
// internet or the link-local network can be reached with the current network
// configuration, once and synchronously or by a notification when the
// configuration changes. The online engines call checkWithHostName before
// every request and fail with "Network Failed" when it answers false.
//
//   networkReachabilityControllerWith...   a controller for a target (null when none can be made)
//   checkWith..., checkFor...              one synchronous test
//   status, StatusOfFlags                  0 not reachable, 1 reachable
//   connectionRequired                     the connection-required flag
//   startNotifier, stopNotifier            the change notification on the main queue
//
// Notes:
//  1. Status: no target or no flags 0; reachable flag clear 0; connection
//     not required 1; connection required: 1 when it is made on traffic or
//     on demand without intervention, else 0.
//  2. An empty host name makes no controller, so checkWithHostName("")
//     answers false without any lookup.
//  3. The notification kKDNetworkReachabilityChangedNotification is posted
//     on the main queue of the process's main dispatcher with the controller
//     as object, so startNotifier needs a main dispatcher.
#pragma once

#include <netinet/in.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <optional>
#include <string>

#include "platform/network_reachability.h"

namespace lexiscope::foundation {

inline constexpr const char* kKDNetworkReachabilityChangedNotification =
    "KDNetworkReachabilityControllerChangedNotification";

class KDNetworkReachabilityController : public std::enable_shared_from_this<KDNetworkReachabilityController> {
public:
    using Ref = std::shared_ptr<KDNetworkReachabilityController>;

    // Null for a missing or empty name.
    static Ref networkReachabilityControllerWithHostName(const std::optional<std::string>& hostName);
    // Null unless the family is AF_INET.
    static Ref networkReachabilityControllerWithAddress(const sockaddr_in& address);
    // 0.0.0.0: any route.
    static Ref networkReachabilityControllerForInternetConnection();
    // 169.254.0.0: the link-local network.
    static Ref networkReachabilityControllerForLocalWiFi();

    static bool checkWithHostName(const std::optional<std::string>& hostName);
    static bool checkWithAddress(const sockaddr_in& address);
    static bool checkForInternetConnection();
    static bool checkForLocalWiFi();

    // The status rule of note 1 over flags (nullopt: none could be read).
    static int64_t StatusOfFlags(std::optional<uint32_t> flags);

    int64_t status() const;
    bool connectionRequired() const;
    bool startNotifier();
    void stopNotifier();

    // The target the controller owns.
    const platform::ReachabilityTarget& networkReachabilityRef() const { return target_; }

    explicit KDNetworkReachabilityController(platform::ReachabilityTarget target) : target_(std::move(target)) {}
    ~KDNetworkReachabilityController();
    KDNetworkReachabilityController(const KDNetworkReachabilityController&) = delete;
    KDNetworkReachabilityController& operator=(const KDNetworkReachabilityController&) = delete;

private:
    platform::ReachabilityTarget target_;
    mutable std::mutex mutex_;
    platform::ReachabilityWatchId watch_ = 0;
    platform::ReachabilityService* watchService_ = nullptr;
};

}  // namespace lexiscope::foundation
