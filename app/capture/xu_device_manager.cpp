// The pen device manager: USB watch, key poll, LED, and the camera start and
// stop that plug-in and removal trigger.
#include "app/capture/xu_device_manager.h"

#include <cstdio>
#include <mutex>

#include "app/capture/global_camera_controller.h"
#include "app/foundation/kd_settings_controller.h"
#include "platform/system_log.h"
#include "platform/xu/xu_registers.h"

namespace lexiscope::capture {

namespace {

// A key register reads this byte while the key is down.
constexpr uint8_t kKeyPressedByte = 1;
// XU_GetDevFD answers this when the pen's extension unit was opened.
constexpr int kDeviceOpened = 1;

// `format` must take exactly one int. Text beyond 127 characters is cut off.
void Log(const char* format, int value) {
    char line[128];
    std::snprintf(line, sizeof line, format, value);
    platform::SystemLog(line);
}

}  // namespace

// Colours and register bytes are numbered differently: colour 2, set after a camera start, happens
// to be byte 2, but colour 3 is byte 0 and colour 4 is byte 1. Any other number, such as 0 or 5,
// gives byte 4.
uint8_t XuLedRegisterByte(unsigned color) {
    switch (color) {
        case 1: return 3;
        case 2: return 2;
        case 3: return 0;
        case 4: return 1;
        default: return 4;
    }
}

XuDeviceManager::XuDeviceManager(const CaptureEnvironment& environment, GlobalCameraController* camera)
    : environment_(environment), camera_(camera) {
    previousHotKeyState_ = false;
    previousSnapshotKeyState_ = false;
    isBlockKeyPressed_ = false;
    // This stays last: KDUsbAtom reports a pen that is already present before its own constructor
    // returns, so the plug-in handler can run inside this call, before usbAtomForSnapwand_ is
    // assigned. No device delegate can be set by then; a client that comes later asks isPlugin.
    startUSBDeviceMonitor();
}

XuDeviceManager::~XuDeviceManager() {
    // The watch goes first so that no report reaches a half-destroyed manager.
    usbAtomForSnapwand_.reset();
    // Both timers call back into this object, so they must be cancelled before it goes.
    stopMonitorFeeder();
    stopDevice();
}

XuDeviceManager& XuDeviceManager::sharedInstance() {
    // Made once, kept for the process.
    static XuDeviceManager* shared = new XuDeviceManager(ProcessCaptureEnvironment());
    return *shared;
}

GlobalCameraController& XuDeviceManager::Camera() {
    return camera_ ? *camera_ : GlobalCameraController::sharedInstance();
}

void XuDeviceManager::startUSBDeviceMonitor() {
    usbAtomForSnapwand_ = std::make_unique<KDUsbAtom>(this, kSnapwandVendorID, kSnapwandProductID,
                                                      *environment_.usbBus);
}

void XuDeviceManager::ConfigureRegisters() {
    foundation::KDSettingsController& settings =
        environment_.settings ? *environment_.settings : foundation::KDSettingsController::sharedInstance();
    // A missing setting reads -99: no register is reached through it.
    auto read = [&](const char* key) {
        const int64_t value = settings.integerValueWithKey(key);
        // Only values that fit one byte pass: 0 and 255 are kept, while 256 and -99 both become
        // -1.
        return value >= 0 && value <= 255 ? int(value) : -1;
    };
    platform::xu::XuConfig config;
    config.unitId = read(kXuSettingExtensionUnitId);
    config.selectors[kXuRegisterLed] = read(kXuSettingLedSelector);
    config.selectors[kXuRegisterHotKey] = read(kXuSettingHotKeySelector);
    config.selectors[kXuRegisterSnapshotKey] = read(kXuSettingSnapshotKeySelector);
    platform::xu::SetXuConfig(config);
}

void XuDeviceManager::startDevice() {
    // The settings are read again at each start, so a changed unit or selector takes effect at the
    // next start, and they are in place before the device is opened.
    ConfigureRegisters();
    deviceFunction_ = platform::xu::XU_GetDevFD();
    Log("DeviceFunction:%d", deviceFunction_);
    // A failed open is only logged. startDeviceAndMonitor still starts the timers, and register
    // errors then show up in ReadKey and setLedColor.
    if (deviceFunction_ != kDeviceOpened) platform::SystemLog("Open USB Device Error");
}

void XuDeviceManager::stopDevice() { platform::xu::XU_deInit(deviceFunction_); }

void XuDeviceManager::startMonitorFeeder() {
    // A second start without a stop would leave the first timers running with
    // no way to stop them (and two polls per tick): they are replaced.
    stopMonitorFeeder();
    platform::Dispatcher& dispatcher = *environment_.dispatcher;
    // With the default period the keys are sampled ten times a second; a press that begins and
    // ends between two samples goes unnoticed.
    monitorKeyTimer_ = dispatcher.AddTimer(environment_.timings.keyPollMicroseconds, true,
                                           [this] { handleMonitorTimer(); });
    monitorLedTimer_ = dispatcher.AddTimer(environment_.timings.ledRefreshMicroseconds, true,
                                           [this] { handleLedTimer(); });
}

void XuDeviceManager::stopMonitorFeeder() {
    // Zero stands for no timer, which makes repeated calls harmless; startMonitorFeeder and the
    // destructor rely on that.
    if (monitorKeyTimer_) environment_.dispatcher->CancelTimer(monitorKeyTimer_);
    monitorKeyTimer_ = 0;
    if (monitorLedTimer_) environment_.dispatcher->CancelTimer(monitorLedTimer_);
    monitorLedTimer_ = 0;
}

void XuDeviceManager::startDeviceAndMonitor() {
    startDevice();
    startMonitorFeeder();
}

void XuDeviceManager::stopMonitorAndDevice() {
    // Timers go first, so that no poll or LED refresh is started on a released device.
    stopMonitorFeeder();
    stopDevice();
}

bool XuDeviceManager::ReadKey(int reg) {
    uint8_t value = 0;
    const int rc = platform::xu::XU_RegGet(reg, &value, deviceFunction_);
    // A failed read counts as key up. If a read fails while a key is held, the next good read can
    // therefore report the same press again.
    if (rc < 0) {
        Log("Vandrake_GetHotkey return error(code:%d)!\n", rc);
        return false;
    }
    return value == kKeyPressedByte;
}

bool XuDeviceManager::isHotKeyPressed() { return ReadKey(kXuRegisterHotKey); }
bool XuDeviceManager::isSnapshotKeyPressed() { return ReadKey(kXuRegisterSnapshotKey); }

void XuDeviceManager::handleMonitorTimer() {
    // Reports the change from up to down, not the held state: samples up, down, down, up give one
    // report. While the previous state is down, the first test fails and this condition reads no
    // register.
    if (!previousSnapshotKeyState_ && isSnapshotKeyPressed() && !isBlockKeyPressed_) {
        platform::SystemLog("Snapshot Key Pressed");
        if (delegate_) delegate_->didXuDevicePressedSnapshotkey(*this);
    }
    // The state is also tracked while keys are blocked, so a key held when the block is lifted is
    // not reported until it has been released and pressed again.
    previousSnapshotKeyState_ = isSnapshotKeyPressed();
    // Follows the same rule with its own state; when both keys go down within one tick, the
    // snapshot report comes first.
    if (!previousHotKeyState_ && isHotKeyPressed() && !isBlockKeyPressed_) {
        platform::SystemLog("Hot Key Pressed");
        if (delegate_) delegate_->didXuDevicePressedHotkey(*this);
    }
    previousHotKeyState_ = isHotKeyPressed();
}

bool XuDeviceManager::setLedColor(unsigned color) {
    const int rc = platform::xu::XU_RegSet(kXuRegisterLed, XuLedRegisterByte(color), deviceFunction_);
    if (rc < 0) {
        Log("Vandrake_SetLed return error(code:%d)!\n", rc);
        return false;
    }
    return true;
}

void XuDeviceManager::handleLedTimer() {
    // The refresh writes the in-use colour whatever was set last, so a colour chosen through
    // setLedColor lasts at most until the next tick, 1800 s with the default period.
    if (!isPlugin_) return;
    platform::SystemLog("Set Led Color");
    setLedColor(kXuLedColorInUse);
}

void XuDeviceManager::usbAtomDeviceDidPlugInWithNotification(KDUsbNotificationInfo*) {
    if (deviceDelegate_) deviceDelegate_->didXuDevicePlugin(*this);
    // This only queues the start and returns at once, so the delegate above hears of the pen
    // before the camera or device is started. isPlugin still answers false during that delegate
    // call.
    Camera().startCameraViewDelayed();
    isPlugin_ = true;
}

void XuDeviceManager::usbAtomDeviceDidRemoveWithNotification(KDUsbNotificationInfo*) {
    // The camera, timers and device are stopped before the delegate is told, so in
    // didXuDeviceRemoved the view is already released and isPlugin answers false.
    Camera().stopCameraViewAndDevice();
    isPlugin_ = false;
    if (deviceDelegate_) deviceDelegate_->didXuDeviceRemoved(*this);
}

// ---- Class operations ------------------------------------------------------------------

void XuDeviceManager::Class::setDelegate(XuDeviceManagerDelegate* delegate) {
    sharedInstance().setDelegate(delegate);
}
void XuDeviceManager::Class::setDeviceDelegate(XuDeviceManagerDeviceDelegate* delegate) {
    sharedInstance().setDeviceDelegate(delegate);
}
bool XuDeviceManager::Class::setLedColor(unsigned color) { return sharedInstance().setLedColor(color); }
// Unlike the member function of the same name, this also starts the key and LED timers; the class
// stopDevice below likewise ends them.
void XuDeviceManager::Class::startDevice() { sharedInstance().startDeviceAndMonitor(); }
void XuDeviceManager::Class::stopDevice() { sharedInstance().stopMonitorAndDevice(); }
bool XuDeviceManager::Class::isXuDevicePlugin() { return sharedInstance().isPlugin(); }
bool XuDeviceManager::Class::isBlockKeyPressed() { return sharedInstance().isBlockKeyPressed(); }
// Blocking holds back only the two key reports; polling and the LED refresh go on.
void XuDeviceManager::Class::setBlockKeyPressed(bool block) { sharedInstance().setBlockKeyPressed(block); }

}  // namespace lexiscope::capture
