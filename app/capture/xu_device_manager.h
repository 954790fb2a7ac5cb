// XuDeviceManager: the pen as a device. Watches USB for the pen, tells a
// device delegate when it is plugged in or removed and starts or stops the
// pen camera with it, polls the pen's snapshot and hot keys ten times a second
// and turns each press into one event for a key delegate, and sets the pen's
// LED colour. Keys and LED are extension-unit registers reached through the
// XU_ calls of platform/xu.
//
//   XuDeviceManagerDelegate         key events
//   XuDeviceManagerDeviceDelegate   plug-in and removal
//   XuDeviceManager                 the manager; XuDeviceManager::Class holds the
//                                   class operations the rest of the application uses
//
// Notes:
//  1. A key event is the rising edge between the state stored by the previous
//     poll and a test reading of this poll; the stored state always comes from
//     a second, fresh reading. A held key gives one event; a press while keys
//     are blocked gives none, also when the block lifts while the key is held.
//     The snapshot key is handled before the hot key.
//  2. A failed key read is logged "Vandrake_GetHotkey return error(code:%d)!\n"
//     and counts as released; a failed LED write logs "Vandrake_SetLed return
//     error(code:%d)!\n" and answers false.
//  3. The extension unit's id and the register selectors come from the settings
//     "XuDeviceManager_ExtensionUnitId", "XuDeviceManager_LedSelector",
//     "XuDeviceManager_HotKeySelector" and "XuDeviceManager_SnapshotKeySelector",
//     read at each device start; a missing one leaves its register unusable.
//  4. Everything runs on the main thread; only the key block may be set from any thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <string>

#include "app/capture/capture_environment.h"
#include "app/capture/kd_usb_atom.h"
#include "platform/main_loop.h"

namespace lexiscope::capture {

class XuDeviceManager;
class GlobalCameraController;

inline constexpr int64_t kSnapwandVendorID = 0x060B;
inline constexpr int64_t kSnapwandProductID = 0x8074;
inline constexpr int kXuRegisterLed = 0xB89;
inline constexpr int kXuRegisterHotKey = 0xB8A;
inline constexpr int kXuRegisterSnapshotKey = 0xB8B;
// The one colour the application sets: after each camera start and at each LED refresh.
inline constexpr unsigned kXuLedColorInUse = 2;

// The settings keys of note 3.
inline constexpr const char* kXuSettingExtensionUnitId = "XuDeviceManager_ExtensionUnitId";
inline constexpr const char* kXuSettingLedSelector = "XuDeviceManager_LedSelector";
inline constexpr const char* kXuSettingHotKeySelector = "XuDeviceManager_HotKeySelector";
inline constexpr const char* kXuSettingSnapshotKeySelector = "XuDeviceManager_SnapshotKeySelector";

// The byte written to the LED register for a colour number (1 -> 3, 2 -> 2, 3 -> 0, 4 -> 1, else 4).
uint8_t XuLedRegisterByte(unsigned color);

class XuDeviceManagerDelegate {
public:
    virtual ~XuDeviceManagerDelegate() = default;
    virtual void didXuDevicePressedSnapshotkey(XuDeviceManager& /*manager*/) {}
    virtual void didXuDevicePressedHotkey(XuDeviceManager& /*manager*/) {}
};

class XuDeviceManagerDeviceDelegate {
public:
    virtual ~XuDeviceManagerDeviceDelegate() = default;
    virtual void didXuDevicePlugin(XuDeviceManager& /*manager*/) {}
    virtual void didXuDeviceRemoved(XuDeviceManager& /*manager*/) {}
};

class XuDeviceManager : public KDUsbAtomDelegate {
public:
    // init: clears the key states and the block, then startUSBDeviceMonitor (a pen
    // already present is reported at once). `camera` null: the shared camera controller.
    explicit XuDeviceManager(const CaptureEnvironment& environment, GlobalCameraController* camera = nullptr);
    ~XuDeviceManager() override;  // stopMonitorFeeder, stopDevice
    XuDeviceManager(const XuDeviceManager&) = delete;
    XuDeviceManager& operator=(const XuDeviceManager&) = delete;

    // The one manager, made on first use with the process's capture environment.
    static XuDeviceManager& sharedInstance();

    // The class operations, forwarding to the shared manager.
    struct Class {
        static void setDelegate(XuDeviceManagerDelegate* delegate);
        static void setDeviceDelegate(XuDeviceManagerDeviceDelegate* delegate);
        static bool setLedColor(unsigned color);
        static void startDevice();  // startDeviceAndMonitor
        static void stopDevice();   // stopMonitorAndDevice
        static bool isXuDevicePlugin();
        static bool isBlockKeyPressed();
        static void setBlockKeyPressed(bool block);
    };

    void startUSBDeviceMonitor();
    // XU_GetDevFD into deviceFunction; logs "DeviceFunction:%d", and "Open USB Device Error" when not 1.
    void startDevice();
    // XU_deInit(deviceFunction); the stored handle stays.
    void stopDevice();
    // The key-poll and LED timers on the main loop; timers already running are replaced.
    void startMonitorFeeder();
    void stopMonitorFeeder();
    // The class forms of startDevice and stopDevice.
    void startDeviceAndMonitor();  // startDevice, startMonitorFeeder
    void stopMonitorAndDevice();   // stopMonitorFeeder, stopDevice

    void handleMonitorTimer();  // the key poll (note 1)
    void handleLedTimer();      // LED colour 2 while plugged in
    bool isHotKeyPressed();
    bool isSnapshotKeyPressed();
    bool setLedColor(unsigned color);

    void usbAtomDeviceDidPlugInWithNotification(KDUsbNotificationInfo* info) override;
    void usbAtomDeviceDidRemoveWithNotification(KDUsbNotificationInfo* info) override;

    bool previousHotKeyState() const { return previousHotKeyState_; }
    bool previousSnapshotKeyState() const { return previousSnapshotKeyState_; }
    bool isPlugin() const { return isPlugin_; }
    bool isBlockKeyPressed() const { return isBlockKeyPressed_; }
    void setBlockKeyPressed(bool block) { isBlockKeyPressed_ = block; }
    int deviceFunction() const { return deviceFunction_; }
    XuDeviceManagerDelegate* delegate() const { return delegate_; }
    void setDelegate(XuDeviceManagerDelegate* delegate) { delegate_ = delegate; }
    XuDeviceManagerDeviceDelegate* deviceDelegate() const { return deviceDelegate_; }
    void setDeviceDelegate(XuDeviceManagerDeviceDelegate* delegate) { deviceDelegate_ = delegate; }
    platform::TimerId monitorKeyTimer() const { return monitorKeyTimer_; }
    platform::TimerId monitorLedTimer() const { return monitorLedTimer_; }
    KDUsbAtom* usbAtomForSnapwand() const { return usbAtomForSnapwand_.get(); }

private:
    bool ReadKey(int reg);
    void ConfigureRegisters();
    GlobalCameraController& Camera();

    CaptureEnvironment environment_;
    GlobalCameraController* camera_;
    bool previousHotKeyState_ = false;
    bool previousSnapshotKeyState_ = false;
    bool isPlugin_ = false;
    std::atomic<bool> isBlockKeyPressed_{false};
    int deviceFunction_ = 0;
    XuDeviceManagerDelegate* delegate_ = nullptr;
    XuDeviceManagerDeviceDelegate* deviceDelegate_ = nullptr;
    platform::TimerId monitorKeyTimer_ = 0;
    platform::TimerId monitorLedTimer_ = 0;
    std::unique_ptr<KDUsbAtom> usbAtomForSnapwand_;
};

}  // namespace lexiscope::capture
