// lexiscope app: the desktop application's dictionary window.
#pragma once

namespace lexiscope::cli {

// lexiscope app [--dict NAME] [--search WORD [--screenshot FILE] [--print-page]]
int RunApp(int argc, char** argv);

}  // namespace lexiscope::cli
