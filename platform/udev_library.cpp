// libudev opened on first use. See udev_library.h.
#include "platform/udev_library.h"

#include <dlfcn.h>

#include "platform/log.h"
#include "platform/shared_library.h"

namespace lexiscope::platform {
namespace {

// Resolves libudev at run time into a table of function pointers. Udev() asks Loaded() for the
// table on its first call, and the result is all or nothing: one symbol that cannot be found
// discards the whole table. StandIn() then supplies one whose creating calls give null, so callers
// check the objects they get and not whether the library is there. The chosen table is kept for
// the rest of the process, so the reference from Udev() stays valid.
const UdevLibrary* Loaded() {
    // RTLD_NOW binds the library's own undefined symbols here, so a broken one fails at this call
    // and not at a later one; RTLD_LOCAL keeps its symbols out of the lookups of other libraries.
    void* handle = dlopen("libudev.so.1", RTLD_NOW | RTLD_LOCAL);
    auto* lib = new UdevLibrary();
    // The chain stops at the first failure and leaves the later members null, which is why a
    // partly filled table is deleted below. A new member of UdevLibrary needs its line here too,
    // or it stays null even when loading succeeds.
    const bool ok = LoadSymbol(handle, "udev_new", &lib->udev_new) &&
                   LoadSymbol(handle, "udev_unref", &lib->udev_unref) &&
                   LoadSymbol(handle, "udev_device_get_action", &lib->udev_device_get_action) &&
                   LoadSymbol(handle, "udev_device_get_devnode", &lib->udev_device_get_devnode) &&
                   LoadSymbol(handle, "udev_device_get_devtype", &lib->udev_device_get_devtype) &&
                   LoadSymbol(handle, "udev_device_get_parent_with_subsystem_devtype", &lib->udev_device_get_parent_with_subsystem_devtype) &&
                   LoadSymbol(handle, "udev_device_get_property_value", &lib->udev_device_get_property_value) &&
                   LoadSymbol(handle, "udev_device_get_subsystem", &lib->udev_device_get_subsystem) &&
                   LoadSymbol(handle, "udev_device_get_sysattr_value", &lib->udev_device_get_sysattr_value) &&
                   LoadSymbol(handle, "udev_device_get_syspath", &lib->udev_device_get_syspath) &&
                   LoadSymbol(handle, "udev_device_new_from_syspath", &lib->udev_device_new_from_syspath) &&
                   LoadSymbol(handle, "udev_device_unref", &lib->udev_device_unref) &&
                   LoadSymbol(handle, "udev_enumerate_add_match_property", &lib->udev_enumerate_add_match_property) &&
                   LoadSymbol(handle, "udev_enumerate_add_match_subsystem", &lib->udev_enumerate_add_match_subsystem) &&
                   LoadSymbol(handle, "udev_enumerate_get_list_entry", &lib->udev_enumerate_get_list_entry) &&
                   LoadSymbol(handle, "udev_enumerate_new", &lib->udev_enumerate_new) &&
                   LoadSymbol(handle, "udev_enumerate_scan_devices", &lib->udev_enumerate_scan_devices) &&
                   LoadSymbol(handle, "udev_enumerate_unref", &lib->udev_enumerate_unref) &&
                   LoadSymbol(handle, "udev_list_entry_get_name", &lib->udev_list_entry_get_name) &&
                   LoadSymbol(handle, "udev_list_entry_get_next", &lib->udev_list_entry_get_next) &&
                   LoadSymbol(handle, "udev_monitor_enable_receiving", &lib->udev_monitor_enable_receiving) &&
                   LoadSymbol(handle, "udev_monitor_filter_add_match_subsystem_devtype", &lib->udev_monitor_filter_add_match_subsystem_devtype) &&
                   LoadSymbol(handle, "udev_monitor_get_fd", &lib->udev_monitor_get_fd) &&
                   LoadSymbol(handle, "udev_monitor_new_from_netlink", &lib->udev_monitor_new_from_netlink) &&
                   LoadSymbol(handle, "udev_monitor_receive_device", &lib->udev_monitor_receive_device) &&
                   LoadSymbol(handle, "udev_monitor_unref", &lib->udev_monitor_unref);
    if (ok) return lib;
    delete lib;
    return nullptr;
}

// Fills in the four creating calls and their unref calls. The other members stay null, so calling
// one without first checking the object it works on would jump through a null pointer.
UdevLibrary StandIn() {
    UdevLibrary lib;
    // A lambda without captures converts to a plain function pointer. The return type is spelled
    // out because a bare nullptr would be deduced as std::nullptr_t, which does not match.
    lib.udev_new = []() -> struct udev* { return nullptr; };
    lib.udev_unref = [](struct udev*) -> struct udev* { return nullptr; };
    lib.udev_enumerate_new = [](struct udev*) -> struct udev_enumerate* { return nullptr; };
    lib.udev_enumerate_unref = [](struct udev_enumerate*) -> struct udev_enumerate* { return nullptr; };
    lib.udev_monitor_new_from_netlink = [](struct udev*, const char*) -> struct udev_monitor* { return nullptr; };
    lib.udev_monitor_unref = [](struct udev_monitor*) -> struct udev_monitor* { return nullptr; };
    lib.udev_device_new_from_syspath = [](struct udev*, const char*) -> struct udev_device* { return nullptr; };
    lib.udev_device_unref = [](struct udev_device*) -> struct udev_device* { return nullptr; };
    return lib;
}

}  // namespace

const UdevLibrary& Udev() {
    // A function-local static is initialised once even when several threads make the first call,
    // so the warning is logged at most once. The table is not deleted, so it can still be used
    // while other statics are destroyed at exit.
    static const UdevLibrary* const library = [] {
        if (const UdevLibrary* loaded = Loaded()) return loaded;
        LogWarning("libudev cannot be loaded: no USB devices are seen");
        // The cast gives both returns the same type, as the deduced return type of the lambda
        // requires.
        return static_cast<const UdevLibrary*>(new UdevLibrary(StandIn()));
    }();
    return *library;
}

}  // namespace lexiscope::platform
