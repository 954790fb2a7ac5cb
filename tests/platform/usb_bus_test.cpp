// The USB bus layer: ids read from sysfs text and the kernel's PRODUCT value,
// and the fake bus delivering injected events on the main loop.
#include "platform/usb/usb_bus.h"

#include <gtest/gtest.h>

#include <vector>

using namespace lexiscope::platform;
using namespace lexiscope::platform::usb;

namespace {

constexpr int64_t kGuard = 5 * 1000000;

TEST(UsbBusTest, ParsesIdsAndProductProperty) {
    struct Case {
        const char* text;
        int value;
    };
    for (const Case& c : {Case{"060b", 0x060B}, Case{"8074", 0x8074}, Case{"FFFF", 0xFFFF}, Case{"", -1},
                          Case{"12345", -1}, Case{"06g0", -1}, Case{"0x60", -1}}) {
        EXPECT_EQ(ParseUsbId(c.text), c.value) << c.text;
    }
    int vendor = 0, product = 0;
    ASSERT_TRUE(ParseUsbProductProperty("60b/8074/100", &vendor, &product));
    EXPECT_EQ(vendor, 0x060B);
    EXPECT_EQ(product, 0x8074);
    ASSERT_TRUE(ParseUsbProductProperty("1d6b/2", &vendor, &product));
    EXPECT_EQ(vendor, 0x1d6b);
    EXPECT_EQ(product, 2);
    EXPECT_FALSE(ParseUsbProductProperty("60b", &vendor, &product));
    EXPECT_FALSE(ParseUsbProductProperty("/8074/1", &vendor, &product));
    EXPECT_FALSE(ParseUsbProductProperty("xyz/8074/1", &vendor, &product));
}

TEST(UsbBusTest, FakeBusDeliversEventsInOrderOnTheMainLoopUntilRemoved) {
    MainLoop loop;
    FakeUsbBus bus(loop);
    const UsbDeviceInfo pen{0x060B, 0x8074, "/sys/devices/usb1/1-1"};
    bus.SetPresent({0x1d6b, 0x0002, "/sys/devices/usb1"});
    std::vector<std::pair<UsbAction, std::string>> seen;
    bool onMain = true;
    const UsbListenerId id = bus.AddListener([&](UsbAction action, const UsbDeviceInfo& device) {
        seen.emplace_back(action, device.sysPath);
        onMain = onMain && loop.IsMainThread();
    });
    ASSERT_NE(id, 0u);
    bus.Plug(pen);
    ASSERT_EQ(bus.Enumerate().size(), 2u);
    bus.Change(pen);
    bus.Unplug(pen);
    EXPECT_TRUE(seen.empty());  // nothing runs inline
    ASSERT_TRUE(loop.RunUntil([&] { return seen.size() == 3; }, kGuard));
    EXPECT_TRUE(onMain);
    EXPECT_EQ(seen[0].first, UsbAction::kAdded);
    EXPECT_EQ(seen[1].first, UsbAction::kOther);
    EXPECT_EQ(seen[2].first, UsbAction::kRemoved);
    EXPECT_EQ(seen[2].second, pen.sysPath);
    EXPECT_EQ(bus.Enumerate().size(), 1u);

    bus.RemoveListener(id);
    bus.Plug(pen);
    loop.RunFor(20000);
    EXPECT_EQ(seen.size(), 3u);
}

// The real bus on this machine: enumeration answers without a watch, and every
// device it lists carries ids in range (no pen needed).
TEST(UsbBusTest, UdevEnumerationListsDevicesWithValidIds) {
    MainLoop loop;
    UdevUsbBus bus(loop);
    for (const UsbDeviceInfo& device : bus.Enumerate()) {
        EXPECT_GE(device.vendorId, 0);
        EXPECT_LE(device.vendorId, 0xFFFF);
        EXPECT_FALSE(device.sysPath.empty());
    }
}

}  // namespace
