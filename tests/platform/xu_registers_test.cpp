// The extension-unit register calls over the in-memory backend: handles,
// configuration of unit and selectors, failures and release.
#include "platform/xu/xu_registers.h"

#include <gtest/gtest.h>

#include <cerrno>

using namespace lexiscope::platform::xu;

namespace {

// Runs the register calls against an in-memory backend, with a known configuration that maps three
// registers to selectors 1, 2 and 3 of unit 4. Backend and configuration are set through free
// functions and shared by the calls, so SetUp installs them before each test and TearDown clears
// them afterwards. A test obtains a handle from XU_GetDevFD, passes it to XU_RegGet or XU_RegSet,
// and checks the returned code together with the state of the fake.
class XuRegistersTest : public ::testing::Test {
protected:
    void SetUp() override {
        // The fixture keeps its own reference, so tests can inspect the fake after handing it to
        // SetXuBackend.
        fake_ = std::make_shared<FakeXuBackend>();
        SetXuBackend(fake_);
        XuConfig config;
        config.unitId = 4;
        config.selectors = {{kRegisterLed, 1}, {kRegisterHotKey, 2}, {kRegisterSnapshotKey, 3}};
        SetXuConfig(config);
    }
    void TearDown() override {
        SetXuBackend(nullptr);
        SetXuConfig(XuConfig{});
    }
    std::shared_ptr<FakeXuBackend> fake_;
};

TEST_F(XuRegistersTest, FirstHandleIsOneAndRegistersReadAndWriteThroughSelectors) {
    const int handle = XU_GetDevFD();
    EXPECT_EQ(handle, 1);
    // The fake is addressed by selector, not by register: selector 3 is what the configuration
    // assigns to kRegisterSnapshotKey.
    fake_->SetRegister(3, 1);
    // Starts at a value that neither read returns, so a call that reports success without storing
    // a byte is noticed.
    uint8_t value = 9;
    EXPECT_EQ(XU_RegGet(kRegisterSnapshotKey, &value, handle), 0);
    EXPECT_EQ(value, 1);
    EXPECT_EQ(XU_RegGet(kRegisterHotKey, &value, handle), 0);
    EXPECT_EQ(value, 0);
    EXPECT_EQ(XU_RegSet(kRegisterLed, 2, handle), 0);
    EXPECT_EQ(fake_->Register(1), 2);
    // A second open while the first is held gets the next handle.
    const int second = XU_GetDevFD();
    EXPECT_EQ(second, 2);
    XU_deInit(second);
    XU_deInit(handle);
    EXPECT_EQ(fake_->OpenCount(), 0);
    EXPECT_EQ(XU_GetDevFD(), 1);  // released handles are reused
}

TEST_F(XuRegistersTest, BadHandlesRegistersAndConfigurationFailWithoutTouchingTheByte) {
    const int handle = XU_GetDevFD();
    uint8_t value = 7;
    struct Case {
        int reg;
        int handle;
        int expected;
    };
    // The first three rows use handles that were never given out and expect -EBADF. The last two
    // use a valid handle with a register number that isn't accepted and expect -EINVAL.
    for (const Case& c : {Case{kRegisterHotKey, 0, -EBADF}, Case{kRegisterHotKey, -5, -EBADF},
                          Case{kRegisterHotKey, 99, -EBADF}, Case{0xB88, handle, -EINVAL},
                          Case{0xB8C, handle, -EINVAL}}) {
        EXPECT_EQ(XU_RegGet(c.reg, &value, c.handle), c.expected) << c.reg << " " << c.handle;
        EXPECT_EQ(value, 7);
    }
    EXPECT_EQ(XU_RegGet(kRegisterHotKey, nullptr, handle), -EINVAL);
    XuConfig config = CurrentXuConfig();
    // The register is still a known one but now has no selector, which gives -ENOENT and not the
    // -EINVAL of an unknown register.
    config.selectors.erase(kRegisterHotKey);
    // The new configuration applies to the handle that is already open.
    SetXuConfig(config);
    EXPECT_EQ(XU_RegGet(kRegisterHotKey, &value, handle), -ENOENT);
    // The LED register still has its selector, so the error below comes from the missing unit
    // alone.
    config.unitId = -1;
    SetXuConfig(config);
    EXPECT_EQ(XU_RegSet(kRegisterLed, 2, handle), -ENOENT);
    // The refused XU_RegSet must be stopped before it reaches the backend.
    EXPECT_TRUE(fake_->Writes().empty());
}

TEST_F(XuRegistersTest, DeInitOfZeroOrUnknownHandlesIsHarmless) {
    XU_deInit(0);
    XU_deInit(-1);
    XU_deInit(42);
    const int handle = XU_GetDevFD();
    XU_deInit(0);
    // Zero doesn't stand for the current device: the open handle survives.
    EXPECT_EQ(fake_->OpenCount(), 1);
    uint8_t value = 0;
    EXPECT_EQ(XU_RegGet(kRegisterLed, &value, handle), 0);
    XU_deInit(handle);
    XU_deInit(handle);  // twice: the second does nothing
    EXPECT_EQ(fake_->OpenCount(), 0);
    EXPECT_EQ(XU_RegGet(kRegisterLed, &value, handle), -EBADF);
}

TEST_F(XuRegistersTest, NoPenAndDriverErrorsAreNegativeCodes) {
    fake_->SetPresent(false);
    EXPECT_EQ(XU_GetDevFD(), -ENODEV);
    fake_->SetPresent(true);
    const int handle = XU_GetDevFD();
    // Only one read is set to fail, so the first XU_RegGet returns the driver's code and leaves
    // the byte alone, while the next one succeeds on the same handle.
    fake_->FailReads(1, -EIO);
    uint8_t value = 5;
    EXPECT_EQ(XU_RegGet(kRegisterHotKey, &value, handle), -EIO);
    EXPECT_EQ(value, 5);
    EXPECT_EQ(XU_RegGet(kRegisterHotKey, &value, handle), 0);
    EXPECT_EQ(value, 0);
}

}  // namespace
