// The extension-unit register calls: a handle table over a backend, the UVC
// backend that finds the pen's video node with libudev, and the fake.
#include "platform/xu/xu_registers.h"

#include <fcntl.h>
#include <linux/usb/video.h>
#include <linux/uvcvideo.h>
#include <sys/ioctl.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

#include "platform/udev_library.h"
#include "platform/usb/usb_bus.h"

namespace lexiscope::platform::xu {
namespace {

// Turns a register call into a one-byte control transfer in three steps: handle to backend token,
// register number to selector, then the backend's Get or Set. Handles, configuration and backend
// sit in one shared object, and its mutex is held for the whole call, device I/O included. A
// handle must come from XU_GetDevFD first and go back through XU_deInit, which closes the token
// behind it. The UVC backend keeps no state, its token being the file descriptor; the fake has its
// own mutex, taken inside the shared one.
struct Library {
    std::mutex mutex;
    XuConfig config;
    std::shared_ptr<XuBackend> backend;
    std::map<int, int> handles;  // handle -> backend token
};

// Built on the first call, so the order in which static objects of other files are set up does not
// matter.
Library& TheLibrary() {
    static Library library;
    return library;
}

// The caller holds library.mutex and uses the reference only under it, since SetXuBackend may drop
// the object afterwards.
XuBackend& BackendLocked(Library& library) {
    if (!library.backend) library.backend = std::make_shared<UvcXuBackend>();
    return *library.backend;
}

// The selector of a register, or -ENOENT / -EINVAL.
int SelectorLocked(const Library& library, int reg) {
    // The number is checked before the configuration, so an unknown register answers -EINVAL even
    // when nothing is configured.
    if (reg != kRegisterLed && reg != kRegisterHotKey && reg != kRegisterSnapshotKey) return -EINVAL;
    auto it = library.config.selectors.find(reg);
    // A default XuConfig has unit id -1, so every known register answers -ENOENT until SetXuConfig
    // is called.
    if (library.config.unitId < 0 || it == library.config.selectors.end() || it->second < 0) return -ENOENT;
    return it->second;
}

}  // namespace

void SetXuConfig(const XuConfig& config) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Open handles stay valid: unit id and selector are looked up on each call, so the next one
    // uses the new values.
    library.config = config;
}

XuConfig CurrentXuConfig() {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    return library.config;
}

void SetXuBackend(std::shared_ptr<XuBackend> backend) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    // Tokens mean something only to the backend that issued them. They are closed before the swap
    // and the table is emptied, or an old token would reach the new backend, where the UVC one
    // would take it for a file descriptor.
    if (library.backend)
        for (const auto& [handle, token] : library.handles) library.backend->Close(token);
    library.handles.clear();
    library.backend = std::move(backend);
}

int XU_GetDevFD() {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    const int token = BackendLocked(library).Open();
    if (token < 0) return token;
    // Takes the lowest free number: with 1 and 3 open the next handle is 2. A released number can
    // therefore name a later open.
    int handle = 1;
    while (library.handles.count(handle)) ++handle;
    library.handles[handle] = token;
    return handle;
}

int XU_RegGet(int reg, uint8_t* value, int handle) {
    if (!value) return -EINVAL;
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    auto it = library.handles.find(handle);
    if (it == library.handles.end()) return -EBADF;
    const int selector = SelectorLocked(library, reg);
    if (selector < 0) return selector;
    // The backend fills a local byte, so the caller's value stays unchanged even if a failing read
    // has written something.
    uint8_t byte = 0;
    const int rc = BackendLocked(library).Get(it->second, library.config.unitId, selector, &byte);
    if (rc < 0) return rc;
    *value = byte;
    return 0;
}

int XU_RegSet(int reg, uint8_t value, int handle) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    auto it = library.handles.find(handle);
    if (it == library.handles.end()) return -EBADF;
    const int selector = SelectorLocked(library, reg);
    if (selector < 0) return selector;
    const int rc = BackendLocked(library).Set(it->second, library.config.unitId, selector, value);
    // A positive backend result is folded into 0, as callers are promised 0 or a negative errno.
    return rc < 0 ? rc : 0;
}

void XU_deInit(int handle) {
    Library& library = TheLibrary();
    std::lock_guard<std::mutex> lock(library.mutex);
    auto it = library.handles.find(handle);
    if (it == library.handles.end()) return;
    BackendLocked(library).Close(it->second);
    library.handles.erase(it);
}

// ---- UvcXuBackend -------------------------------------------------------------------

int UvcXuBackend::Open() {
    struct udev* udev = Udev().udev_new();
    if (!udev) return -ENOMEM;
    struct udev_enumerate* enumerate = Udev().udev_enumerate_new(udev);
    std::vector<std::string> nodes;
    // Without an enumerator the node list stays empty and the result is -ENODEV.
    if (enumerate) {
        Udev().udev_enumerate_add_match_subsystem(enumerate, "video4linux");
        Udev().udev_enumerate_scan_devices(enumerate);
        for (struct udev_list_entry* entry = Udev().udev_enumerate_get_list_entry(enumerate); entry;
             entry = Udev().udev_list_entry_get_next(entry)) {
            // Each list entry's name is a sysfs path. The device made from it is a new reference,
            // released at the end of the pass.
            struct udev_device* device = Udev().udev_device_new_from_syspath(udev, Udev().udev_list_entry_get_name(entry));
            if (!device) continue;
            // The parent is owned by `device`.
            struct udev_device* parent = Udev().udev_device_get_parent_with_subsystem_devtype(device, "usb", "usb_device");
            // This string belongs to the device, so it is copied into nodes before the unref.
            const char* node = Udev().udev_device_get_devnode(device);
            if (parent && node) {
                const char* vendor = Udev().udev_device_get_sysattr_value(parent, "idVendor");
                const char* product = Udev().udev_device_get_sysattr_value(parent, "idProduct");
                if (vendor && product && usb::ParseUsbId(vendor) == kPenVendorId &&
                    usb::ParseUsbId(product) == kPenProductId)
                    nodes.push_back(node);
            }
            Udev().udev_device_unref(device);
        }
        Udev().udev_enumerate_unref(enumerate);
    }
    Udev().udev_unref(udev);
    // A pen has one node for frames and one for metadata; the extension unit
    // answers on either, so the first that opens is used.
    std::sort(nodes.begin(), nodes.end());
    // Stays -ENODEV only when no node matched. If nodes matched but none opened, the last open's
    // errno is answered, for example -EACCES for missing permission.
    int lastError = -ENODEV;
    for (const std::string& node : nodes) {
        // O_CLOEXEC keeps the descriptor out of programs this process starts.
        const int fd = open(node.c_str(), O_RDWR | O_CLOEXEC);
        if (fd >= 0) return fd;
        lastError = -errno;
    }
    return lastError;
}

namespace {
// Serves both directions; the query code decides whether the driver fills the byte or reads it.
// The range check comes first because the casts below would wrap, turning selector 256 into 0.
int Query(int fd, int unitId, int selector, uint8_t query, uint8_t* byte) {
    if (unitId < 0 || unitId > 255 || selector < 0 || selector > 255) return -EINVAL;
    uvc_xu_control_query request{};
    request.unit = uint8_t(unitId);
    request.selector = uint8_t(selector);
    request.query = query;
    request.size = 1;
    request.data = byte;
    if (ioctl(fd, UVCIOC_CTRL_QUERY, &request) < 0) return -errno;
    return 0;
}
}  // namespace

int UvcXuBackend::Get(int token, int unitId, int selector, uint8_t* value) {
    return Query(token, unitId, selector, UVC_GET_CUR, value);
}

int UvcXuBackend::Set(int token, int unitId, int selector, uint8_t value) {
    // The address of the by-value parameter is enough, as the ioctl is finished with it on return.
    return Query(token, unitId, selector, UVC_SET_CUR, &value);
}

void UvcXuBackend::Close(int token) {
    if (token >= 0) close(token);
}

// ---- FakeXuBackend ----------------------------------------------------------------------

int FakeXuBackend::Open() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return -ENODEV;
    ++open_;
    // Tokens count up from 0 and are not reused after Close, unlike the handles above.
    return nextToken_++;
}

int FakeXuBackend::Get(int, int, int selector, uint8_t* value) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Counted before the failure checks, so Reads() includes reads that failed.
    ++reads_;
    // Injected failures win over an absent pen and are used up one by one: after FailReads(2,
    // -EIO) two reads answer -EIO and the third reads normally.
    if (failReads_ > 0) {
        --failReads_;
        return failCode_;
    }
    if (!present_) return -ENODEV;
    *value = registers_[selector];
    return 0;
}

int FakeXuBackend::Set(int, int, int selector, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!present_) return -ENODEV;
    registers_[selector] = value;
    // Only writes that succeed are logged; values placed by SetRegister are not.
    writes_.emplace_back(selector, value);
    return 0;
}

void FakeXuBackend::Close(int) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (open_ > 0) --open_;
}

void FakeXuBackend::SetPresent(bool present) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Tokens already open are not closed: their reads and writes answer -ENODEV while the pen is
    // absent, and OpenCount() still includes them.
    present_ = present;
}

void FakeXuBackend::SetRegister(int selector, uint8_t value) {
    std::lock_guard<std::mutex> lock(mutex_);
    registers_[selector] = value;
}

uint8_t FakeXuBackend::Register(int selector) {
    std::lock_guard<std::mutex> lock(mutex_);
    // A selector never set reads as 0, because operator[] inserts a zero entry.
    return registers_[selector];
}

void FakeXuBackend::FailReads(int count, int code) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Replaces what is left of an earlier count; it does not add to it.
    failReads_ = count;
    failCode_ = code;
}

std::vector<std::pair<int, uint8_t>> FakeXuBackend::Writes() {
    std::lock_guard<std::mutex> lock(mutex_);
    return writes_;
}

int FakeXuBackend::OpenCount() {
    std::lock_guard<std::mutex> lock(mutex_);
    return open_;
}

int FakeXuBackend::Reads() {
    std::lock_guard<std::mutex> lock(mutex_);
    return reads_;
}

}  // namespace lexiscope::platform::xu
