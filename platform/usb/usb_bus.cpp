// USB device enumeration and hot-plug events over libudev, and the fake bus.
#include "platform/usb/usb_bus.h"

#include <poll.h>
#include <unistd.h>

#include <cstring>

#include "platform/log.h"
#include "platform/udev_library.h"

namespace lexiscope::platform::usb {

// Lists USB devices and passes their events to listeners on the main queue, either from libudev or
// from a list set by the caller. In UdevUsbBus the first AddListener starts a thread that polls
// the udev monitor beside a stop pipe, reduces each message to an action and a UsbDeviceInfo, and
// posts it to the dispatcher. FakeUsbBus posts its events through Deliver. Posted tasks hold the
// listeners weakly and call a copy of the map. The real bus has no lock on its listeners, so they
// must be added and removed on the main thread, while the fake guards its state with a mutex.
int ParseUsbId(const std::string& text) {
    // Four hex digits give at most 65535, so the sum below cannot overflow and -1 cannot be
    // mistaken for an id.
    if (text.empty() || text.size() > 4) return -1;
    int value = 0;
    for (char c : text) {
        int digit;
        if (c >= '0' && c <= '9') digit = c - '0';
        else if (c >= 'a' && c <= 'f') digit = c - 'a' + 10;
        else if (c >= 'A' && c <= 'F') digit = c - 'A' + 10;
        else return -1;
        // For "060b" the value goes 0, 6, 96, 1547, which is 0x060b.
        value = value * 16 + digit;
    }
    return value;
}

bool ParseUsbProductProperty(const std::string& text, int* vendorId, int* productId) {
    // For "60b/8074/100" the slashes are at 3 and 8, so the vendor is the first 3 characters and
    // the product the 8 - 3 - 1 = 4 from index 4. What follows the second slash is ignored, and
    // without a second slash the product runs to the end.
    const size_t first = text.find('/');
    if (first == std::string::npos) return false;
    const size_t second = text.find('/', first + 1);
    const int vendor = ParseUsbId(text.substr(0, first));
    const int product = ParseUsbId(text.substr(first + 1, second == std::string::npos ? std::string::npos
                                                                                       : second - first - 1));
    // The outputs are written after both parts have parsed, so a malformed text leaves them
    // untouched.
    if (vendor < 0 || product < 0) return false;
    *vendorId = vendor;
    *productId = product;
    return true;
}

namespace {

// Vendor and product of a udev USB device: from its sysfs attributes while it
// is present, else from the PRODUCT property the kernel sends with every event
// (a removed device has no attributes left).
bool ReadIds(struct udev_device* device, UsbDeviceInfo* info) {
    const char* vendor = Udev().udev_device_get_sysattr_value(device, "idVendor");
    const char* product = Udev().udev_device_get_sysattr_value(device, "idProduct");
    if (vendor && product) {
        info->vendorId = ParseUsbId(vendor);
        info->productId = ParseUsbId(product);
        // A failed parse may leave -1 in info here; the fallback overwrites it, or the false
        // result makes the callers drop the device.
        if (info->vendorId >= 0 && info->productId >= 0) return true;
    }
    const char* property = Udev().udev_device_get_property_value(device, "PRODUCT");
    return property && ParseUsbProductProperty(property, &info->vendorId, &info->productId);
}

bool IsUsbDevice(struct udev_device* device) {
    const char* subsystem = Udev().udev_device_get_subsystem(device);
    const char* type = Udev().udev_device_get_devtype(device);
    return subsystem && type && std::strcmp(subsystem, "usb") == 0 && std::strcmp(type, "usb_device") == 0;
}

void CallListeners(const std::map<UsbListenerId, UsbListener>& listeners, UsbAction action,
                   const UsbDeviceInfo& device) {
    // The map is ordered by id, so listeners are called in the order they were added.
    for (const auto& [id, listener] : listeners) listener(action, device);
}

}  // namespace

// ---- UdevUsbBus ----------------------------------------------------------------

struct UdevUsbBus::Shared {
    // Touched on the main thread only.
    std::map<UsbListenerId, UsbListener> listeners;
    // Starts at 1 because AddListener answers 0 for failure.
    UsbListenerId nextId = 1;
};

UdevUsbBus::UdevUsbBus(Dispatcher& dispatcher) : dispatcher_(dispatcher), shared_(std::make_shared<Shared>()) {
    udev_ = Udev().udev_new();
}

UdevUsbBus::~UdevUsbBus() {
    // The thread uses the pipe and the monitor until it returns, so it is joined before either is
    // released.
    if (thread_.joinable()) {
        // The byte's value does not matter: its arrival ends the poll, which has no timeout and
        // could otherwise wait forever.
        const char stop = 1;
        (void)!write(stopPipe_[1], &stop, 1);
        thread_.join();
    }
    for (int fd : stopPipe_)
        if (fd >= 0) close(fd);
    if (monitor_) Udev().udev_monitor_unref(monitor_);
    if (udev_) Udev().udev_unref(udev_);
}

std::vector<UsbDeviceInfo> UdevUsbBus::Enumerate() {
    std::vector<UsbDeviceInfo> devices;
    if (!udev_) return devices;
    struct udev_enumerate* enumerate = Udev().udev_enumerate_new(udev_);
    if (!enumerate) return devices;
    Udev().udev_enumerate_add_match_subsystem(enumerate, "usb");
    Udev().udev_enumerate_add_match_property(enumerate, "DEVTYPE", "usb_device");
    if (Udev().udev_enumerate_scan_devices(enumerate) >= 0) {
        for (struct udev_list_entry* entry = Udev().udev_enumerate_get_list_entry(enumerate); entry;
             entry = Udev().udev_list_entry_get_next(entry)) {
            struct udev_device* device = Udev().udev_device_new_from_syspath(udev_, Udev().udev_list_entry_get_name(entry));
            // A device unplugged since the scan can no longer be opened and is skipped.
            if (!device) continue;
            UsbDeviceInfo info;
            // The path belongs to the device object, so it is copied into the string before the
            // unref below.
            info.sysPath = Udev().udev_device_get_syspath(device);
            if (IsUsbDevice(device) && ReadIds(device, &info)) devices.push_back(info);
            Udev().udev_device_unref(device);
        }
    }
    Udev().udev_enumerate_unref(enumerate);
    return devices;
}

bool UdevUsbBus::StartMonitor() {
    // A joinable thread means the monitor already runs, so later listeners share it.
    if (thread_.joinable()) return true;
    if (!udev_) return false;
    monitor_ = Udev().udev_monitor_new_from_netlink(udev_, "udev");
    if (!monitor_) return false;
    // The filter is set before receiving starts, so unwanted messages are not queued. The pipe
    // comes last, so a failure at any step leaves no descriptors to close, and with monitor_ reset
    // the next AddListener can try again.
    if (Udev().udev_monitor_filter_add_match_subsystem_devtype(monitor_, "usb", "usb_device") < 0 ||
        Udev().udev_monitor_enable_receiving(monitor_) < 0 || pipe(stopPipe_) != 0) {
        Udev().udev_monitor_unref(monitor_);
        monitor_ = nullptr;
        return false;
    }
    thread_ = std::thread([this] { MonitorThread(); });
    return true;
}

void UdevUsbBus::MonitorThread() {
    pollfd fds[2] = {{Udev().udev_monitor_get_fd(monitor_), POLLIN, 0}, {stopPipe_[0], POLLIN, 0}};
    // A posted task may run after the bus is destroyed; the weak pointer then fails to lock and
    // the event is dropped.
    std::weak_ptr<Shared> weak = shared_;
    for (;;) {
        // A poll interrupted by a signal is simply repeated.
        if (poll(fds, 2, -1) < 0) continue;
        // The stop pipe is checked first, so device messages still waiting at shutdown are not
        // read.
        if (fds[1].revents) return;
        if (!(fds[0].revents & POLLIN)) continue;
        struct udev_device* device = Udev().udev_monitor_receive_device(monitor_);
        if (!device) continue;
        UsbDeviceInfo info;
        info.sysPath = Udev().udev_device_get_syspath(device);
        const char* actionText = Udev().udev_device_get_action(device);
        // Stays kOther for a null action text as well as for other actions.
        UsbAction action = UsbAction::kOther;
        if (actionText && std::strcmp(actionText, "add") == 0) action = UsbAction::kAdded;
        if (actionText && std::strcmp(actionText, "remove") == 0) action = UsbAction::kRemoved;
        const bool known = IsUsbDevice(device) && ReadIds(device, &info);
        // The action text and the ids have been turned into values by now; pointers obtained from
        // the device are not valid after this.
        Udev().udev_device_unref(device);
        if (!known) continue;
        dispatcher_.RunOnMain([weak, action, info] {
            if (auto shared = weak.lock()) {
                const auto listeners = shared->listeners;  // a listener may remove itself
                CallListeners(listeners, action, info);
            }
        });
    }
}

UsbListenerId UdevUsbBus::AddListener(UsbListener listener) {
    if (!StartMonitor()) {
        LogWarning("usb: the udev monitor cannot be started; plug and removal events are not seen");
        return 0;
    }
    // The id is taken after the monitor has started, so a failed attempt uses none up.
    const UsbListenerId id = shared_->nextId++;
    shared_->listeners[id] = std::move(listener);
    return id;
}

// An unknown id, including the 0 of a failed AddListener, erases nothing.
void UdevUsbBus::RemoveListener(UsbListenerId id) { shared_->listeners.erase(id); }

// ---- FakeUsbBus -------------------------------------------------------------------

FakeUsbBus::FakeUsbBus(Dispatcher& dispatcher)
    : dispatcher_(dispatcher), listeners_(std::make_shared<std::map<UsbListenerId, UsbListener>>()) {}

std::vector<UsbDeviceInfo> FakeUsbBus::Enumerate() {
    std::lock_guard<std::mutex> lock(mutex_);
    return present_;
}

UsbListenerId FakeUsbBus::AddListener(UsbListener listener) {
    std::lock_guard<std::mutex> lock(mutex_);
    const UsbListenerId id = nextId_++;
    (*listeners_)[id] = std::move(listener);
    return id;
}

void FakeUsbBus::RemoveListener(UsbListenerId id) {
    std::lock_guard<std::mutex> lock(mutex_);
    listeners_->erase(id);
}

void FakeUsbBus::SetPresent(const UsbDeviceInfo& device) {
    std::lock_guard<std::mutex> lock(mutex_);
    present_.push_back(device);
}

void FakeUsbBus::Plug(const UsbDeviceInfo& device) {
    // The list is updated before the event is posted, so a listener that calls Enumerate finds the
    // new device. SetPresent has released the mutex by the time Deliver runs.
    SetPresent(device);
    Deliver(UsbAction::kAdded, device);
}

void FakeUsbBus::Unplug(const UsbDeviceInfo& device) {
    {
        std::lock_guard<std::mutex> lock(mutex_);
        // Matches by path alone, so the ids need not agree and duplicate entries go together. The
        // removal event is posted even when nothing matched.
        std::erase_if(present_, [&](const UsbDeviceInfo& d) { return d.sysPath == device.sysPath; });
    }
    Deliver(UsbAction::kRemoved, device);
}

void FakeUsbBus::Change(const UsbDeviceInfo& device) { Deliver(UsbAction::kOther, device); }

void FakeUsbBus::Deliver(UsbAction action, const UsbDeviceInfo& device) {
    std::weak_ptr<std::map<UsbListenerId, UsbListener>> weak = listeners_;
    dispatcher_.RunOnMain([this, weak, action, device] {
        auto listeners = weak.lock();
        // Checked before mutex_ is touched, because the task also captures the bus itself, which
        // may be gone.
        if (!listeners) return;
        std::map<UsbListenerId, UsbListener> copy;
        {
            std::lock_guard<std::mutex> lock(mutex_);
            // Copied under the lock but called outside it: a listener may call Enumerate,
            // AddListener or RemoveListener, which take this same non-recursive mutex.
            copy = *listeners;
        }
        CallListeners(copy, action, device);
    });
}

}  // namespace lexiscope::platform::usb
