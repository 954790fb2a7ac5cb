// The reachability controller over the platform's reachability service.
#include "app/foundation/kd_network_reachability_controller.h"

#include <arpa/inet.h>

#include "platform/main_loop.h"
#include "platform/notification_center.h"

namespace lexiscope::foundation {
namespace {

using platform::ReachabilityTarget;

// Reduces the platform's reachability flags for a host or IPv4 address to 0 or 1, and can announce
// changes on the main queue. The factories wrap a target in a shared controller; the check
// functions make a temporary one and read its status. Flags are fetched on each query and not
// cached. The watch id and its service change together under the mutex. A controller must be owned
// by a shared_ptr for notifications to arrive, because startNotifier tracks it through a weak
// reference.
constexpr uint32_t kAnyAddress = 0x00000000;        // 0.0.0.0
constexpr uint32_t kLinkLocalAddress = 0xA9FE0000;  // 169.254.0.0

// A null controller counts as not reachable, so a refused name or address gives false without a
// query.
bool StatusOf(const KDNetworkReachabilityController::Ref& controller) {
    return controller && controller->status() == 1;
}

// Takes the address in host order and stores it in network order;
// networkReachabilityControllerWithAddress converts it back.
sockaddr_in IPv4(uint32_t hostOrder) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_addr.s_addr = htonl(hostOrder);
    return a;
}

}  // namespace

KDNetworkReachabilityController::Ref KDNetworkReachabilityController::networkReachabilityControllerWithHostName(
    const std::optional<std::string>& hostName) {
    // A name with an embedded NUL is refused, since code reading it as a C string would see only
    // the part before it.
    if (!hostName || hostName->empty() || hostName->find('\0') != std::string::npos) return nullptr;
    return std::make_shared<KDNetworkReachabilityController>(ReachabilityTarget::HostName(*hostName));
}

KDNetworkReachabilityController::Ref KDNetworkReachabilityController::networkReachabilityControllerWithAddress(
    const sockaddr_in& address) {
    if (address.sin_family != AF_INET) return nullptr;
    // Only the address is used; the port in the structure is ignored.
    return std::make_shared<KDNetworkReachabilityController>(ReachabilityTarget::Address(ntohl(address.sin_addr.s_addr)));
}

KDNetworkReachabilityController::Ref KDNetworkReachabilityController::networkReachabilityControllerForInternetConnection() {
    return networkReachabilityControllerWithAddress(IPv4(kAnyAddress));
}

KDNetworkReachabilityController::Ref KDNetworkReachabilityController::networkReachabilityControllerForLocalWiFi() {
    return networkReachabilityControllerWithAddress(IPv4(kLinkLocalAddress));
}

bool KDNetworkReachabilityController::checkWithHostName(const std::optional<std::string>& hostName) {
    return StatusOf(networkReachabilityControllerWithHostName(hostName));
}

bool KDNetworkReachabilityController::checkWithAddress(const sockaddr_in& address) {
    return StatusOf(networkReachabilityControllerWithAddress(address));
}

bool KDNetworkReachabilityController::checkForInternetConnection() {
    return StatusOf(networkReachabilityControllerForInternetConnection());
}

bool KDNetworkReachabilityController::checkForLocalWiFi() { return StatusOf(networkReachabilityControllerForLocalWiFi()); }

int64_t KDNetworkReachabilityController::StatusOfFlags(std::optional<uint32_t> flags) {
    if (!flags) return 0;
    const uint32_t f = *flags;
    if (!(f & platform::kReachableFlag)) return 0;
    if (!(f & platform::kConnectionRequiredFlag)) return 1;
    // Reachable with connection required gives 0; adding the on-demand or on-traffic flag gives 1;
    // adding intervention required as well gives 0 again.
    const bool automatic = (f & (platform::kConnectionOnTrafficFlag | platform::kConnectionOnDemandFlag)) != 0;
    return automatic && !(f & platform::kInterventionRequiredFlag) ? 1 : 0;
}

int64_t KDNetworkReachabilityController::status() const {
    return StatusOfFlags(platform::DefaultReachability().Flags(target_));
}

// False also when no flags can be read, so false alone does not mean the target is reachable.
bool KDNetworkReachabilityController::connectionRequired() const {
    const std::optional<uint32_t> flags = platform::DefaultReachability().Flags(target_);
    return flags && (*flags & platform::kConnectionRequiredFlag);
}

bool KDNetworkReachabilityController::startNotifier() {
    if (!platform::MainDispatcher()) return false;
    std::lock_guard<std::mutex> lock(mutex_);
    // Repeated starts keep the single existing watch and still report success.
    if (watch_) return true;
    platform::ReachabilityService& service = platform::DefaultReachability();
    // A strong reference in the callback would keep the controller alive, and its destructor,
    // which ends the watch, would not run.
    std::weak_ptr<KDNetworkReachabilityController> weak = weak_from_this();
    // Serves only as the notification's identity and is not dereferenced here.
    const void* object = this;
    const platform::ReachabilityWatchId id = service.Watch([weak, object] {
        // Looked up again at each change, because the dispatcher present at the start may be gone
        // by then.
        platform::Dispatcher* dispatcher = platform::MainDispatcher();
        if (!dispatcher) return;
        dispatcher->RunOnMain([weak, object] {
            // The controller may be gone by the time the main queue runs this.
            if (weak.expired()) return;
            platform::NotificationCenter::DefaultCenter().Post(kKDNetworkReachabilityChangedNotification, object);
        });
    });
    if (!id) return false;
    watch_ = id;
    // Remembered so that the id goes back to the service that issued it.
    watchService_ = &service;
    return true;
}

// Does nothing without a watch, so it can be repeated. A change already queued on the main
// dispatcher may still be posted afterwards if the controller is alive.
void KDNetworkReachabilityController::stopNotifier() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!watch_) return;
    watchService_->Unwatch(watch_);
    watch_ = 0;
    watchService_ = nullptr;
}

KDNetworkReachabilityController::~KDNetworkReachabilityController() { stopNotifier(); }

}  // namespace lexiscope::foundation
