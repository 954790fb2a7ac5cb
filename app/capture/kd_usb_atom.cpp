// The USB watch of one vendor and product id: enumeration for a device already
// present, bus events for later plug-ins and removals.
#include "app/capture/kd_usb_atom.h"

namespace lexiscope::capture {

using platform::usb::UsbAction;
using platform::usb::UsbDeviceInfo;

namespace {
// Capacity the watch list starts with.
constexpr size_t kObserverCapacity = 5;

bool Matches(const KDUsbNotificationInfo& record, const UsbDeviceInfo& device) {
    return device.vendorId == record.m_deviceVID && device.productId == record.m_devicePID;
}
}  // namespace

KDUsbAtom::KDUsbAtom(KDUsbAtomDelegate* delegate, int64_t vid, int64_t pid, platform::usb::UsbBus& bus)
    : delegate_(delegate), bus_(bus) {
    records_.reserve(kObserverCapacity);
    addDeviceWithVid(vid, pid);
}

KDUsbAtom::~KDUsbAtom() { removeDevice(); }

bool KDUsbAtom::addDeviceWithVid(int64_t vid, int64_t pid) {
    auto record = std::make_unique<KDUsbNotificationInfo>();
    record->m_pUsbAtom = this;
    record->m_devicePID = pid;
    record->m_deviceVID = vid;
    KDUsbNotificationInfo* raw = record.get();
    // Watch before looking at what is present, so no plug-in falls between the two.
    const auto listener = bus_.AddListener([this, raw](UsbAction action, const UsbDeviceInfo& device) {
        if (!raw->m_pUsbAtom || !Matches(*raw, device)) return;
        if (action == UsbAction::kAdded) Matched(raw, device);
        if (action == UsbAction::kRemoved) Terminated(raw, device);
    });
    if (listener == 0) return false;
    record->m_notifyPort = listener;
    records_.push_back(std::move(record));
    for (const UsbDeviceInfo& device : bus_.Enumerate())
        if (Matches(*raw, device)) Matched(raw, device);
    return true;
}

void KDUsbAtom::Matched(KDUsbNotificationInfo* record, const UsbDeviceInfo& device) {
    if (record->m_deviceInterface) return;  // one device per record (note 1)
    record->m_deviceInterface = device.sysPath;
    record->m_interestingNotification = true;
    if (delegate_) delegate_->usbAtomDeviceDidPlugInWithNotification(record);
}

void KDUsbAtom::Terminated(KDUsbNotificationInfo* record, const UsbDeviceInfo& device) {
    if (!record->m_interestingNotification || record->m_deviceInterface != device.sysPath) return;
    record->m_deviceInterface.reset();
    record->m_interestingNotification = false;
    if (delegate_) delegate_->usbAtomDeviceDidRemoveWithNotification(record);
}

void KDUsbAtom::removeDevice() {
    for (auto& record : records_) {
        record->m_pUsbAtom = nullptr;
        record->m_deviceInterface.reset();
        record->m_interestingNotification = false;
        if (record->m_notifyPort) bus_.RemoveListener(record->m_notifyPort);
        record->m_notifyPort = 0;
    }
    records_.clear();
}

}  // namespace lexiscope::capture
