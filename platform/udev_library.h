// libudev opened with dlopen by its first user: only the pen's USB watch and
// its camera registers need it, and a library linked into the program would
// be loaded by every command at start-up.
#pragma once

#include <libudev.h>

namespace lexiscope::platform {

// The library's entries, each under its own name. When the library cannot be
// loaded, udev_new, udev_enumerate_new, udev_monitor_new_from_netlink and
// udev_device_new_from_syspath give null (as libudev does when it cannot make
// one) and the unref calls do nothing; the others are reached only through an
// object those calls made, so never.
struct UdevLibrary {
    decltype(&::udev_new) udev_new = nullptr;
    decltype(&::udev_unref) udev_unref = nullptr;
    decltype(&::udev_device_get_action) udev_device_get_action = nullptr;
    decltype(&::udev_device_get_devnode) udev_device_get_devnode = nullptr;
    decltype(&::udev_device_get_devtype) udev_device_get_devtype = nullptr;
    decltype(&::udev_device_get_parent_with_subsystem_devtype) udev_device_get_parent_with_subsystem_devtype = nullptr;
    decltype(&::udev_device_get_property_value) udev_device_get_property_value = nullptr;
    decltype(&::udev_device_get_subsystem) udev_device_get_subsystem = nullptr;
    decltype(&::udev_device_get_sysattr_value) udev_device_get_sysattr_value = nullptr;
    decltype(&::udev_device_get_syspath) udev_device_get_syspath = nullptr;
    decltype(&::udev_device_new_from_syspath) udev_device_new_from_syspath = nullptr;
    decltype(&::udev_device_unref) udev_device_unref = nullptr;
    decltype(&::udev_enumerate_add_match_property) udev_enumerate_add_match_property = nullptr;
    decltype(&::udev_enumerate_add_match_subsystem) udev_enumerate_add_match_subsystem = nullptr;
    decltype(&::udev_enumerate_get_list_entry) udev_enumerate_get_list_entry = nullptr;
    decltype(&::udev_enumerate_new) udev_enumerate_new = nullptr;
    decltype(&::udev_enumerate_scan_devices) udev_enumerate_scan_devices = nullptr;
    decltype(&::udev_enumerate_unref) udev_enumerate_unref = nullptr;
    decltype(&::udev_list_entry_get_name) udev_list_entry_get_name = nullptr;
    decltype(&::udev_list_entry_get_next) udev_list_entry_get_next = nullptr;
    decltype(&::udev_monitor_enable_receiving) udev_monitor_enable_receiving = nullptr;
    decltype(&::udev_monitor_filter_add_match_subsystem_devtype) udev_monitor_filter_add_match_subsystem_devtype = nullptr;
    decltype(&::udev_monitor_get_fd) udev_monitor_get_fd = nullptr;
    decltype(&::udev_monitor_new_from_netlink) udev_monitor_new_from_netlink = nullptr;
    decltype(&::udev_monitor_receive_device) udev_monitor_receive_device = nullptr;
    decltype(&::udev_monitor_unref) udev_monitor_unref = nullptr;
};

// The loaded library (loaded on the first call), or the stand-in described above.
const UdevLibrary& Udev();

}  // namespace lexiscope::platform
