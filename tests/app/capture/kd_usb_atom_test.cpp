// The USB watch of the pen on the fake bus with a real main loop: a pen
// present at start is reported once, other ids never, unplug and plug give
// one removal then one plug-in, other messages nothing.
#include "app/capture/kd_usb_atom.h"

#include <gtest/gtest.h>

#include "platform/main_loop.h"

using namespace lexiscope::capture;
using namespace lexiscope::platform;
using namespace lexiscope::platform::usb;

namespace {

constexpr int64_t kGuard = 5 * 1000000;
const UsbDeviceInfo kPen{0x060B, 0x8074, "/sys/bus/usb/devices/1-2"};

class Reports : public KDUsbAtomDelegate {
public:
    std::vector<std::string> events;
    void usbAtomDeviceDidPlugInWithNotification(KDUsbNotificationInfo* info) override {
        events.push_back("plug " + info->m_deviceInterface.value_or("?"));
    }
    void usbAtomDeviceDidRemoveWithNotification(KDUsbNotificationInfo* info) override {
        events.push_back(info->m_deviceInterface ? "remove still holding" : "remove");
    }
};

TEST(KDUsbAtomTest, PenPresentAtStartIsReportedOnceDuringConstruction) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    bus.SetPresent({0x1d6b, 0x0002, "/sys/bus/usb/devices/usb1"});
    bus.SetPresent(kPen);
    Reports reports;
    KDUsbAtom atom(&reports, 0x060B, 0x8074, bus);
    ASSERT_EQ(reports.events, std::vector<std::string>{"plug " + kPen.sysPath});
    // The monitor also sees the pen arrive (it was plugged in while the watch
    // started): still one report.
    bus.Plug(kPen);
    loop.RunFor(30000);
    EXPECT_EQ(reports.events.size(), 1u);
    ASSERT_EQ(atom.notificationObserverArray().size(), 1u);
    const KDUsbNotificationInfo& record = *atom.notificationObserverArray()[0];
    EXPECT_EQ(record.m_pUsbAtom, &atom);
    EXPECT_EQ(record.m_deviceVID, 0x060B);
    EXPECT_EQ(record.m_devicePID, 0x8074);
    EXPECT_TRUE(record.m_interestingNotification);
}

TEST(KDUsbAtomTest, OtherVendorsAndProductsAreNeverReported) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    const std::vector<UsbDeviceInfo> others = {{0x060B, 0x8075, "/sys/a"}, {0x060C, 0x8074, "/sys/b"},
                                               {0x8074, 0x060B, "/sys/c"}, {0x046d, 0x0825, "/sys/d"}};
    bus.SetPresent(others[0]);
    Reports reports;
    KDUsbAtom atom(&reports, 0x060B, 0x8074, bus);
    for (const auto& device : others) {
        bus.Plug(device);
        bus.Unplug(device);
    }
    bus.Plug(kPen);  // a marker: once it arrives, every earlier event was handled
    ASSERT_TRUE(loop.RunUntil([&] { return !reports.events.empty(); }, kGuard));
    EXPECT_EQ(reports.events, std::vector<std::string>{"plug " + kPen.sysPath});
}

TEST(KDUsbAtomTest, UnplugAndPlugGiveOneRemovalThenOnePlugIn) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    bus.SetPresent(kPen);
    Reports reports;
    KDUsbAtom atom(&reports, 0x060B, 0x8074, bus);
    bus.Change(kPen);  // another message for the pen: nothing
    bus.Unplug(kPen);
    bus.Plug(kPen);
    ASSERT_TRUE(loop.RunUntil([&] { return reports.events.size() >= 3; }, kGuard));
    loop.RunFor(30000);
    EXPECT_EQ(reports.events, (std::vector<std::string>{"plug " + kPen.sysPath, "remove", "plug " + kPen.sysPath}));
}

TEST(KDUsbAtomTest, ASecondPenIsNotReportedWhileTheFirstIsHeld) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    Reports reports;
    KDUsbAtom atom(&reports, 0x060B, 0x8074, bus);
    const UsbDeviceInfo second{0x060B, 0x8074, "/sys/bus/usb/devices/1-3"};
    bus.Plug(kPen);
    bus.Plug(second);
    bus.Unplug(second);  // not the held pen: no removal
    bus.Unplug(kPen);
    ASSERT_TRUE(loop.RunUntil([&] { return reports.events.size() >= 2; }, kGuard));
    loop.RunFor(30000);
    EXPECT_EQ(reports.events, (std::vector<std::string>{"plug " + kPen.sysPath, "remove"}));
}

TEST(KDUsbAtomTest, RemoveDeviceEndsTheWatchWithoutReports) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    Reports reports;
    KDUsbAtom atom(&reports, 0x060B, 0x8074, bus);
    bus.Plug(kPen);
    atom.removeDevice();  // the queued plug-in must not arrive any more
    EXPECT_TRUE(atom.notificationObserverArray().empty());
    loop.RunFor(30000);
    bus.Unplug(kPen);
    loop.RunFor(30000);
    EXPECT_TRUE(reports.events.empty());
}

}  // namespace
