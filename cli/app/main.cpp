// lexiscope-app: the desktop application. It is a program of its own so that
// GTK and WebKitGTK (some hundred shared libraries) load only when the window
// opens, not with every other command; `lexiscope app` starts it.
#include "cli/app/app_command.h"

int main(int argc, char** argv) { return lexiscope::cli::RunApp(argc - 1, argv + 1); }
