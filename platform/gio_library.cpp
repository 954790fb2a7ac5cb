// GIO opened on first use. See gio_library.h.
#include "platform/gio_library.h"
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lexiscope::platform {
// Opens GIO on the first call and hands each caller the same table of function pointers. The
// static local runs the loading once, even when several threads arrive together, and keeps its
// outcome: after a failure later calls get null without another try. The handle is never closed,
// so the pointers stay valid, and callers must check for null before using them.
const GioLibrary* Gio() {
    static const GioLibrary* const library = []() -> const GioLibrary* {
        // GObject comes in as GIO's dependency; dlsym on GIO's handle finds its entries too.
        void* handle = dlopen("libgio-2.0.so.0", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new GioLibrary();
        const bool ok = LoadSymbol(handle, "g_bus_get_sync", &lib->BusGetSync) &&
                        LoadSymbol(handle, "g_dbus_connection_call_with_unix_fd_list_sync",
                                   &lib->CallWithUnixFdListSync) &&
                        LoadSymbol(handle, "g_dbus_connection_signal_subscribe", &lib->SignalSubscribe) &&
                        LoadSymbol(handle, "g_dbus_connection_signal_unsubscribe", &lib->SignalUnsubscribe) &&
                        LoadSymbol(handle, "g_unix_fd_list_get", &lib->UnixFdListGet) &&
                        LoadSymbol(handle, "g_unix_fd_list_get_length", &lib->UnixFdListGetLength) &&
                        LoadSymbol(handle, "g_app_info_get_default_for_uri_scheme",
                                   &lib->AppInfoGetDefaultForUriScheme) &&
                        LoadSymbol(handle, "g_app_info_launch_default_for_uri", &lib->AppInfoLaunchDefaultForUri) &&
                        LoadSymbol(handle, "g_object_ref", &lib->ObjectRef) &&
                        LoadSymbol(handle, "g_object_unref", &lib->ObjectUnref);
        // The chain of && stops at the first failed lookup and the whole table is then dropped, so
        // callers never see a partly filled one.
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::platform
