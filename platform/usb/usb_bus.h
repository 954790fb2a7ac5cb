// The USB bus as the pen watcher sees it: the devices present now, and an
// event each time a device arrives or goes away.
//
//   UsbDeviceInfo   vendor and product id and the kernel's path of one USB device
//   UsbBus          interface: Enumerate, AddListener, RemoveListener
//   UdevUsbBus      the real one: libudev enumeration and a udev monitor read on a
//                   thread of its own, events handed to the main queue
//   FakeUsbBus      for tests: a list of present devices and injected events
//
// Notes:
//  1. Listeners are called on the main queue of the dispatcher given at
//     construction, one event at a time, in the order the events happened.
//  2. Only whole USB devices are reported (udev subsystem "usb", type
//     "usb_device"), not their interfaces. Actions other than "add" and
//     "remove" (change, bind, unbind) arrive as kOther.
#pragma once

#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "platform/main_loop.h"

struct udev;
struct udev_monitor;

namespace lexiscope::platform::usb {

struct UsbDeviceInfo {
    int vendorId = 0;     // idVendor
    int productId = 0;    // idProduct
    std::string sysPath;  // the kernel's device path; identifies the device while present
};

enum class UsbAction { kAdded, kRemoved, kOther };

using UsbListener = std::function<void(UsbAction action, const UsbDeviceInfo& device)>;
using UsbListenerId = uint64_t;

class UsbBus {
public:
    virtual ~UsbBus() = default;
    // The USB devices present now, in the kernel's order.
    virtual std::vector<UsbDeviceInfo> Enumerate() = 0;
    // Starts delivering events to `listener` (note 1); answers its id (never 0), or 0
    // when the bus cannot be watched.
    virtual UsbListenerId AddListener(UsbListener listener) = 0;
    // Stops delivery; after it returns on the main thread the listener is not called again.
    virtual void RemoveListener(UsbListenerId id) = 0;
};

// Reads "idVendor"/"idProduct" style hexadecimal text ("060b"); -1 when it is not 1-4 hex digits.
int ParseUsbId(const std::string& text);
// Reads the kernel's PRODUCT value "60b/8074/100" into vendor and product; false when malformed.
bool ParseUsbProductProperty(const std::string& text, int* vendorId, int* productId);

class UdevUsbBus : public UsbBus {
public:
    explicit UdevUsbBus(Dispatcher& dispatcher);
    ~UdevUsbBus() override;  // stops the monitor thread
    UdevUsbBus(const UdevUsbBus&) = delete;
    UdevUsbBus& operator=(const UdevUsbBus&) = delete;

    std::vector<UsbDeviceInfo> Enumerate() override;
    UsbListenerId AddListener(UsbListener listener) override;
    void RemoveListener(UsbListenerId id) override;

    struct Shared;  // listeners, reached from the main-queue tasks

private:
    bool StartMonitor();
    void MonitorThread();

    Dispatcher& dispatcher_;
    std::shared_ptr<Shared> shared_;
    std::thread thread_;
    int stopPipe_[2] = {-1, -1};
    ::udev* udev_ = nullptr;
    ::udev_monitor* monitor_ = nullptr;
};

class FakeUsbBus : public UsbBus {
public:
    explicit FakeUsbBus(Dispatcher& dispatcher);

    std::vector<UsbDeviceInfo> Enumerate() override;
    UsbListenerId AddListener(UsbListener listener) override;
    void RemoveListener(UsbListenerId id) override;

    // A device present before anyone watches (no event).
    void SetPresent(const UsbDeviceInfo& device);
    // A device plugged in / removed / another message for it: updates the
    // present list and queues the event on the main queue.
    void Plug(const UsbDeviceInfo& device);
    void Unplug(const UsbDeviceInfo& device);
    void Change(const UsbDeviceInfo& device);

private:
    void Deliver(UsbAction action, const UsbDeviceInfo& device);

    Dispatcher& dispatcher_;
    std::mutex mutex_;
    std::vector<UsbDeviceInfo> present_;
    std::shared_ptr<std::map<UsbListenerId, UsbListener>> listeners_;
    UsbListenerId nextId_ = 1;
};

}  // namespace lexiscope::platform::usb
