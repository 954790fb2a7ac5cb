// lexiscope pen: the pen on this machine through the application's pen
// classes. --watch prints plug-in, removal, camera start, key and still
// events until interrupted; --still FILE waits for the pen's camera, takes one
// still and saves it as JPEG.
#pragma once

namespace lexiscope::cli {

// lexiscope pen --watch | --still FILE
int RunPen(int argc, char** argv);

}  // namespace lexiscope::cli
