// The process's toolkit.
#include "platform/gui/gui.h"

#include <atomic>

namespace lexiscope::platform::gui {

namespace {
std::atomic<Gui*> gDefaultGui{nullptr};
}

// The pointer is borrowed: nothing here deletes it, so it must outlive its use.
void SetDefaultGui(Gui* gui) { gDefaultGui.store(gui); }
Gui* DefaultGui() { return gDefaultGui.load(); }

}  // namespace lexiscope::platform::gui
