// libxml2 opened with dlopen by its first user: HTML pages of the online
// dictionaries, tagged StarDict definitions and property lists outside the
// form this program writes. Linked into the program, it and ICU, which it
// depends on, would be loaded by every command at start-up.
#pragma once

#include <libxml/HTMLparser.h>
#include <libxml/parser.h>
#include <libxml/tree.h>

namespace lexiscope::platform {

struct XmlLibrary {
    decltype(&xmlReadMemory) ReadMemory = nullptr;
    decltype(&htmlReadMemory) HtmlReadMemory = nullptr;
    decltype(&xmlFreeDoc) FreeDoc = nullptr;
    decltype(&xmlDocGetRootElement) DocGetRootElement = nullptr;
    decltype(&xmlNodeGetContent) NodeGetContent = nullptr;
    decltype(&xmlNodeListGetString) NodeListGetString = nullptr;
    decltype(&xmlGetProp) GetProp = nullptr;
    xmlFreeFunc* FreeSlot = nullptr;  // the library's xmlFree, a variable

    // Frees a string the library returned.
    void Free(void* p) const { (*FreeSlot)(p); }
};

// The loaded library; null when it cannot be loaded or lacks an entry. The
// library stays loaded until the process ends.
const XmlLibrary* Xml();

}  // namespace lexiscope::platform
