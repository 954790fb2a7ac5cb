// GIO, with the GObject reference counting its objects need, opened with
// dlopen by its first user: only the D-Bus sleep lock and sleep events and the
// desktop's mail program need it, and a library linked into the program would
// be loaded (with its dependencies) by every command at start-up.
#pragma once

#include <gio/gio.h>
#include <gio/gunixfdlist.h>

namespace lexiscope::platform {

struct GioLibrary {
    decltype(&g_bus_get_sync) BusGetSync = nullptr;
    decltype(&g_dbus_connection_call_with_unix_fd_list_sync) CallWithUnixFdListSync = nullptr;
    decltype(&g_dbus_connection_signal_subscribe) SignalSubscribe = nullptr;
    decltype(&g_dbus_connection_signal_unsubscribe) SignalUnsubscribe = nullptr;
    decltype(&g_unix_fd_list_get) UnixFdListGet = nullptr;
    decltype(&g_unix_fd_list_get_length) UnixFdListGetLength = nullptr;
    decltype(&g_app_info_get_default_for_uri_scheme) AppInfoGetDefaultForUriScheme = nullptr;
    decltype(&g_app_info_launch_default_for_uri) AppInfoLaunchDefaultForUri = nullptr;
    decltype(&g_object_ref) ObjectRef = nullptr;
    decltype(&g_object_unref) ObjectUnref = nullptr;
};

// The loaded library; null when it cannot be loaded or lacks an entry. The
// library stays loaded until the process ends.
const GioLibrary* Gio();

}  // namespace lexiscope::platform
