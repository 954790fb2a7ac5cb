// lexiscope pen: watches the pen (USB 060b:8074) with the device manager and
// the camera controller on the real backends (udev, V4L2, the UVC extension
// unit, logind) and a GLib main loop, and prints what they report.
#include "cli/pen_command.h"

#include <unistd.h>

#include <atomic>
#include <csignal>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>

#include "app/capture/global_camera_controller.h"
#include "app/capture/xu_device_manager.h"
#include "app/foundation/kd_settings_controller.h"
#include "cli/commands.h"
#include "platform/main_loop.h"

namespace lexiscope::cli {
namespace {

// Runs the pen's device manager and camera controller on one main loop, either printing events
// until a signal or saving a single still. Both objects report to a Printer, whose fields RunPen
// polls through the loop's RunUntil to learn that the camera has started or a still has come. The
// loop, the backends and the environment are made before the controller and manager that use them.
// On every path after that set-up the camera is stopped before the main dispatcher is cleared.
constexpr const char* kCommand = "pen";
// How long --still waits for the camera's first frame, and then for the still.
constexpr int64_t kCameraStartTimeout = 15 * 1000000;
constexpr int64_t kStillTimeout = 5 * 1000000;

// The one thing the signal handlers touch: they set it, and the watch loop notices it and leaves
// in the ordinary way, so the camera is still stopped.
std::atomic<bool> gInterrupted{false};

void PrintHelp() {
    std::printf(
        "usage: lexiscope pen --watch\n"
        "       lexiscope pen --still FILE\n\n"
        "Talks to the Snapwand pen (USB vendor 060b, product 0x8074) on this machine.\n\n"
        "  --watch        print the pen's plug-in and removal, the camera start, snapshot- and\n"
        "                 hot-key presses and the still each snapshot key takes, until Ctrl-C\n"
        "  --still FILE   wait for the pen's camera, take one still and save it as a JPEG file\n\n"
        "The camera is the video device whose name contains \"Snapwand\". The keys and the LED\n"
        "are read through the pen's extension unit, whose id and selectors are the settings\n"
        "%s, %s, %s and %s.\n",
        capture::kXuSettingExtensionUnitId, capture::kXuSettingLedSelector, capture::kXuSettingHotKeySelector,
        capture::kXuSettingSnapshotKeySelector);
}

// Prints every event of the pen classes; optionally takes a still on each snapshot key.
class Printer : public capture::XuDeviceManagerDelegate,
                public capture::XuDeviceManagerDeviceDelegate,
                public capture::GlobalCameraControllerDelegate {
public:
    // With print false the events are recorded but not shown, so --still prints only its own
    // result line.
    explicit Printer(bool print) : print_(print) {}
    // Not owned. RunPen fills it in after the controller is made, hence the null check in the
    // snapshot handler.
    capture::GlobalCameraController* controller = nullptr;
    bool stillOnSnapshot = false;
    // Set once and never cleared, so it means the camera has started at some time, not that it is
    // running now.
    bool started = false;
    // Counts answers, failed ones included, so that waiting for a still ends at once on a failure.
    // Whether it worked is told by lastStill.
    int stills = 0;
    capture::CameraStillPtr lastStill;

    void didXuDevicePlugin(capture::XuDeviceManager&) override { Say("pen plugged in"); }
    void didXuDeviceRemoved(capture::XuDeviceManager&) override { Say("pen removed"); }
    void didXuDevicePressedSnapshotkey(capture::XuDeviceManager&) override {
        Say("snapshot key pressed");
        // Only asks for the still; the result is reported through
        // globalCameraControllerCaptureStillimage.
        if (stillOnSnapshot && controller) controller->captureStillImage();
    }
    void didXuDevicePressedHotkey(capture::XuDeviceManager&) override { Say("hot key pressed"); }
    void globalCameraControllerStartedCamera(capture::GlobalCameraController&) override {
        started = true;
        Say("camera started");
    }
    void globalCameraControllerCaptureStillimage(capture::GlobalCameraController&,
                                                 capture::CameraStillPtr still) override {
        ++stills;
        // A null still is stored as well, replacing an earlier good one, so lastStill always
        // matches the latest answer.
        lastStill = still;
        if (still)
            Say("still " + std::to_string(still->image.width) + " x " + std::to_string(still->image.height) + ", " +
                std::to_string(still->jpeg.size()) + " bytes of JPEG");
        else
            Say("still failed");
    }

    void Say(const std::string& line) {
        if (!print_) return;
        std::printf("%s\n", line.c_str());
        // Flushed line by line so that events show at once when stdout is a pipe or a file, where
        // it is normally buffered in full.
        std::fflush(stdout);
    }

private:
    bool print_;
};

// Writes `bytes` to a temporary file beside `path`, then renames it into place.
bool WriteFileAtomically(const std::string& path, const std::vector<uint8_t>& bytes) {
    // Staying in the same folder keeps the rename within one file system, which rename needs. The
    // process id separates the temporary files of two commands running at once.
    const std::string temporary = path + ".tmp" + std::to_string(getpid());
    {
        // The inner block closes the stream before the rename.
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out) return false;
        out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
        // Pushes buffered bytes out so that a full disk shows up in the check below, while the
        // target file is still untouched.
        out.flush();
        if (!out) {
            out.close();
            std::remove(temporary.c_str());
            return false;
        }
    }
    // Replaces an existing file at path in one step; if it fails, the old file stays and the
    // temporary one is removed.
    if (std::rename(temporary.c_str(), path.c_str()) != 0) {
        std::remove(temporary.c_str());
        return false;
    }
    return true;
}

// Takes a negative setting as not configured; 0 counts as set. It looks at the unit id and the two
// key selectors, not the LED selector, and the result only decides whether a warning is printed.
bool KeysConfigured() {
    auto& settings = foundation::KDSettingsController::sharedInstance();
    for (const char* key : {capture::kXuSettingExtensionUnitId, capture::kXuSettingHotKeySelector,
                            capture::kXuSettingSnapshotKeySelector})
        if (settings.integerValueWithKey(key) < 0) return false;
    return true;
}

}  // namespace

int RunPen(int argc, char** argv) {
    bool watch = false;
    std::string stillPath;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--watch") {
            watch = true;
        } else if (arg == "--still") {
            // An empty name is refused because an empty stillPath later stands for "--still not
            // given".
            if (i + 1 >= argc || argv[i + 1][0] == '\0') return UsageError(kCommand, "--still needs a file name");
            stillPath = argv[++i];
        } else {
            return UsageError(kCommand, "unknown option '" + arg + "'");
        }
    }
    // Equal sides mean both options or neither: with both it is true == true, with none false ==
    // false. Past this line exactly one mode is chosen.
    if (watch == !stillPath.empty()) return UsageError(kCommand, "give either --watch or --still FILE");

    platform::MainLoop loop;
    platform::SetMainDispatcher(&loop);
    platform::usb::UdevUsbBus usb(loop);
    platform::camera::V4l2Camera camera;
    // Sleep and wake matter only to a watch that may last.
    std::unique_ptr<platform::power::LogindPowerEvents> power;
    // Stays null for --still, and the environment then carries a null power pointer.
    if (watch) power = std::make_unique<platform::power::LogindPowerEvents>(loop);
    capture::CaptureEnvironment environment;
    environment.dispatcher = &loop;
    environment.usbBus = &usb;
    environment.camera = &camera;
    environment.power = power.get();

    Printer printer(watch);
    capture::GlobalCameraController controller(environment);
    printer.controller = &controller;
    controller.setDelegate(&printer);
    // A pen already present is reported while the manager is made, before it has delegates.
    capture::XuDeviceManager manager(environment, &controller);
    // Controller and manager refer to each other: the manager takes the controller when it is
    // made, so the controller can only be given the manager afterwards.
    controller.setDeviceManager(&manager);
    manager.setDelegate(&printer);
    manager.setDeviceDelegate(&printer);

    int status = kExitOk;
    if (watch) {
        printer.stillOnSnapshot = true;
        if (!KeysConfigured())
            std::fprintf(stderr,
                         "lexiscope pen: the extension-unit settings are not set (see 'lexiscope pen --help'); "
                         "key reads will fail\n");
        // A pen that was already attached was reported before the Printer was a delegate, so its
        // line has to be printed from isPlugin() here.
        printer.Say(manager.isPlugin() ? "pen plugged in"
                                       : "no pen attached (no USB device 060b:8074); waiting for one, Ctrl-C stops");
        gInterrupted = false;
        // The handler does not wake the loop itself; the limit on each RunUntil call makes the
        // flag be looked at again even when no pen event arrives.
        std::signal(SIGINT, [](int) { gInterrupted = true; });
        std::signal(SIGTERM, [](int) { gInterrupted = true; });
        while (!gInterrupted) loop.RunUntil([] { return gInterrupted.load(); }, 1000000);
        // With the default action back, a second Ctrl-C during the shutdown below ends the
        // process.
        std::signal(SIGINT, SIG_DFL);
        std::signal(SIGTERM, SIG_DFL);
    } else if (!manager.isPlugin()) {
        std::fprintf(stderr, "lexiscope pen: no pen attached (no USB device 060b:8074)\n");
        status = kExitFailed;
    } else if (!loop.RunUntil([&] { return printer.started; }, kCameraStartTimeout)) {
        std::fprintf(stderr, "lexiscope pen: the pen's camera did not start (no video device whose name contains \"%s\")\n",
                     environment.cameraDeviceName.c_str());
        status = kExitFailed;
    } else {
        controller.captureStillImage();
        // Two failures share this message: no answer within the time limit, and an answer that
        // came with a null still. The null test also guards the use of lastStill below.
        if (!loop.RunUntil([&] { return printer.stills > 0; }, kStillTimeout) || !printer.lastStill) {
            std::fprintf(stderr, "lexiscope pen: the camera gave no still\n");
            status = kExitFailed;
        } else if (!WriteFileAtomically(stillPath, printer.lastStill->jpeg)) {
            std::fprintf(stderr, "lexiscope pen: cannot write '%s'\n", stillPath.c_str());
            status = kExitFailed;
        } else {
            std::printf("saved a %d x %d still to %s\n", printer.lastStill->image.width,
                        printer.lastStill->image.height, stillPath.c_str());
        }
    }
    controller.stopCameraViewAndDevice();
    // The loop is a local object, so the global pointer to it must be cleared before RunPen
    // returns.
    platform::SetMainDispatcher(nullptr);
    return status;
}

}  // namespace lexiscope::cli
