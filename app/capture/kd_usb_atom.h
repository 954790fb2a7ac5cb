// KDUsbAtom: watches the USB bus for devices of one vendor and product id and
// tells its delegate when such a device is present (at once for one already
// plugged in, later for each plug-in) and when it is unplugged. The pen
// device manager watches the pen (0x060B, 0x8074) with it.
//
//   KDUsbNotificationInfo   the record of one watch
//   KDUsbAtomDelegate       the two reports; a delegate that does not override one does not get it
//   KDUsbAtom               initWithDelegate (the constructor), addDeviceWithVid, removeDevice
//
// Notes:
//  1. A record holds one device at a time: while it holds one, other devices
//     with the same ids are not reported, and an add event for the held device
//     (the monitor seeing a device the enumeration already found) is dropped.
//  2. Only arrival and removal are reported; other udev messages for the
//     device (change, bind, unbind) are ignored.
//  3. Reports arrive on the main thread; the watcher is used there only.
#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "platform/usb/usb_bus.h"

namespace lexiscope::capture {

class KDUsbAtom;

struct KDUsbNotificationInfo {
    KDUsbAtom* m_pUsbAtom = nullptr;                       // the watcher; cleared by removeDevice
    platform::usb::UsbListenerId m_notifyPort = 0;         // the bus listener of this watch
    std::optional<std::string> m_deviceInterface;          // the held device's path; none while absent
    bool m_interestingNotification = false;                // removal of the held device is watched
    int64_t m_devicePID = 0;
    int64_t m_deviceVID = 0;
};

class KDUsbAtomDelegate {
public:
    virtual ~KDUsbAtomDelegate() = default;
    virtual void usbAtomDeviceDidPlugInWithNotification(KDUsbNotificationInfo* /*info*/) {}
    virtual void usbAtomDeviceDidRemoveWithNotification(KDUsbNotificationInfo* /*info*/) {}
};

class KDUsbAtom {
public:
    // initWithDelegate:vid:pid: registers the watch at once (a present device is
    // reported before the constructor returns).
    KDUsbAtom(KDUsbAtomDelegate* delegate, int64_t vid, int64_t pid, platform::usb::UsbBus& bus);
    ~KDUsbAtom();  // removeDevice
    KDUsbAtom(const KDUsbAtom&) = delete;
    KDUsbAtom& operator=(const KDUsbAtom&) = delete;

    // Registers one watch; false (nothing kept) when the bus cannot be watched.
    bool addDeviceWithVid(int64_t vid, int64_t pid);
    // Ends every watch without a report and empties the list.
    void removeDevice();

    KDUsbAtomDelegate* delegate() const { return delegate_; }
    void setDelegate(KDUsbAtomDelegate* delegate) { delegate_ = delegate; }
    const std::vector<std::unique_ptr<KDUsbNotificationInfo>>& notificationObserverArray() const {
        return records_;
    }

private:
    void Matched(KDUsbNotificationInfo* record, const platform::usb::UsbDeviceInfo& device);
    void Terminated(KDUsbNotificationInfo* record, const platform::usb::UsbDeviceInfo& device);

    KDUsbAtomDelegate* delegate_;
    platform::usb::UsbBus& bus_;
    std::vector<std::unique_ptr<KDUsbNotificationInfo>> records_;
};

}  // namespace lexiscope::capture
