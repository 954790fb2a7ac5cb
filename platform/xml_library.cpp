// libxml2 opened on first use. See xml_library.h.
#include "platform/xml_library.h"
#include "platform/shared_library.h"

#include <dlfcn.h>

namespace lexiscope::platform {
// Resolves the eight libxml2 entry points once and hands the same table, or the same null, to
// every caller.
const XmlLibrary* Xml() {
    // A local static is initialised once even when threads race here. A failure is kept too: later
    // calls get null without trying again.
    static const XmlLibrary* const library = []() -> const XmlLibrary* {
        void* handle = dlopen("libxml2.so.2", RTLD_NOW | RTLD_LOCAL);
        auto* lib = new XmlLibrary();
        // The chain stops at the first missing symbol. xmlFree is a variable, so its content is
        // checked as well: Free calls through it.
        const bool ok = LoadSymbol(handle, "xmlReadMemory", &lib->ReadMemory) &&
                        LoadSymbol(handle, "htmlReadMemory", &lib->HtmlReadMemory) &&
                        LoadSymbol(handle, "xmlFreeDoc", &lib->FreeDoc) &&
                        LoadSymbol(handle, "xmlDocGetRootElement", &lib->DocGetRootElement) &&
                        LoadSymbol(handle, "xmlNodeGetContent", &lib->NodeGetContent) &&
                        LoadSymbol(handle, "xmlNodeListGetString", &lib->NodeListGetString) &&
                        LoadSymbol(handle, "xmlGetProp", &lib->GetProp) &&
                        LoadSymbol(handle, "xmlFree", &lib->FreeSlot) && *lib->FreeSlot != nullptr;
        if (ok) return lib;
        delete lib;
        return nullptr;
    }();
    return library;
}

}  // namespace lexiscope::platform
