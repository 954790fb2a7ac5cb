// lexiscope app: starts the application: the settings' defaults, the lookup
// controller, a GTK main loop, the calibration window at the first launch,
// then the dictionary view with its menus in its window, with the pen on the
// real backends. With --search it types a word into the
// search field, and once the page has loaded can print the page's text and
// save a screenshot of the window, then quits (for scripts and tests).
#include "cli/app/app_command.h"

#include <csignal>
#include <cstdio>
#include <cstring>
#include <string>

#include "app/dictionary/kd_dictionary_translation_controller.h"
#include "app/ui/calibrate_window.h"
#include "app/ui/dictionary_view_controller.h"
#include "app/ui/dictionary_view_menus_attachment.h"
#include "app/ui/preference_controller.h"
#include "cli/commands.h"
#include "cli/lookup_setup.h"
#include "platform/bundle.h"
#include "platform/gui/gtk/gtk_gui.h"
#include "platform/gui/gtk/page_loader_webkit.h"
#include "platform/main_loop.h"
#include "platform/page_loader.h"

namespace lexiscope::cli {
namespace {

constexpr const char* kCommand = "app";
constexpr const char* kWindowTitle = "Lexiscope";
constexpr int kWindowWidth = 640, kWindowHeight = 520;
// How long --search waits for its page, and how long the page is given to paint before the screenshot.
constexpr int64_t kSearchTimeout = 60 * 1000000LL;
constexpr int64_t kPaintMicroseconds = 700000;
constexpr const char* kDefaultLanguage = "MLS_English";

void PrintHelp() {
    std::printf(
        "usage: lexiscope app [--dict NAME] [--search WORD [--print-page] [--screenshot FILE]]\n\n"
        "Opens the dictionary window: type a word and press Enter, or press the pen's snapshot key.\n"
        "At the first launch the pen is calibrated first (Cancel there quits).\n\n"
        "  --dict NAME        look words up in the imported dictionary NAME (for this run only)\n"
        "  --search WORD      type WORD into the search field; once its page has loaded, quit\n"
        "  --print-page       with --search: print the text of the page shown\n"
        "  --screenshot FILE  with --search: save the window as a PNG file before quitting\n");
}

}  // namespace

int RunApp(int argc, char** argv) {
    std::string dict, word, screenshot;
    bool search = false, printPage = false;
    for (int i = 0; i < argc; ++i) {
        const std::string arg = argv[i];
        auto value = [&](std::string* out) {
            if (i + 1 >= argc) return false;
            *out = argv[++i];
            return true;
        };
        if (arg == "--help" || arg == "-h") {
            PrintHelp();
            return kExitOk;
        } else if (arg == "--dict") {
            if (!value(&dict)) return UsageError(kCommand, "--dict needs a dictionary name");
        } else if (arg == "--search") {
            if (!value(&word)) return UsageError(kCommand, "--search needs a word");
            search = true;
        } else if (arg == "--screenshot") {
            if (!value(&screenshot)) return UsageError(kCommand, "--screenshot needs a file name");
        } else if (arg == "--print-page") {
            printPage = true;
        } else {
            return UsageError(kCommand, "unknown option '" + arg + "'");
        }
    }
    if (!search && (printPage || !screenshot.empty()))
        return UsageError(kCommand, "--print-page and --screenshot go with --search");
    if (search && word.empty()) return UsageError(kCommand, "--search needs a word");

    platform::MainLoop loop(0, true);
    platform::SetMainDispatcher(&loop);
    std::string problem;
    std::unique_ptr<platform::gui::GtkGui> gui = platform::gui::GtkGui::Create(platform::Bundle::Main().root(), &problem);
    if (!gui) {
        platform::SetMainDispatcher(nullptr);
        std::fprintf(stderr, "lexiscope app: %s\n", problem.c_str());
        return kExitFailed;
    }
    platform::gui::SetDefaultGui(gui.get());
    gui->SetOnQuit([&loop] { loop.Quit(); });
    // The online engines' pages load in an off-screen web view on this thread
    // while the window is open; the plain HTTP loader comes back on the way out.
    std::unique_ptr<platform::gui::WebKitPageLoader> pageLoader = platform::gui::MakeWebKitPageLoader();
    struct PageLoaderInstall {
        explicit PageLoaderInstall(platform::PageLoader* loader) : installed(loader != nullptr) {
            if (installed) platform::SetDefaultPageLoader(loader);
        }
        ~PageLoaderInstall() {
            if (installed) platform::SetDefaultPageLoader(nullptr);
        }
        bool installed;
    } pageLoaderInstall(pageLoader.get());

    ui::PreferenceController::setDefaultPreference();
    dictionary::KDDictionaryTranslationController& lookup = dictionary::KDDictionaryTranslationController::sharedInstance();
    if (!dict.empty() &&
        !ChooseLookupEngine(lookup, dict, dictionary::kEngineTypeUnknown, "", "", kDefaultLanguage, &problem)) {
        std::fprintf(stderr, "lexiscope app: %s\n", problem.c_str());
        platform::gui::SetDefaultGui(nullptr);
        gui.reset();
        platform::SetMainDispatcher(nullptr);
        return kExitFailed;
    }

    // The first launch calibrates the pen before the dictionary window opens;
    // Cancel there quits. A scripted --search goes straight to the window.
    bool quitAtCalibration = false;
    if (!search && !ui::PreferenceController::isAlreadyRun()) {
        ui::CalibrateWindow calibration(*gui);
        ui::CalibrateWindowRunner runner(ui::CalibrateWindowRunner::Kind::kFirstLaunch,
                                         {[&] { gui->StopModal(); }, [] {}, [&] { quitAtCalibration = true; }});
        calibration.controller().setDelegate(&runner);
        gui->RunModal(calibration.window());
        calibration.controller().setDelegate(nullptr);
    }

    int status = kExitOk;
    if (!quitAtCalibration) {
        ui::DictionaryViewEnvironment environment;
        environment.gui = gui.get();
        environment.dispatcher = &loop;
        ui::DictionaryViewController view(environment);
        ui::DictionaryViewMenusAttachment menus(view);
        platform::gui::Window& window = gui->NewWindow(kWindowTitle, kWindowWidth, kWindowHeight);
        window.SetContent(*view.outlets().view);
        window.SetOnCloseRequest([&loop] {
            loop.Quit();
            return true;
        });
        view.viewWillAppear();
        window.Show();

        if (!search) {
            loop.Run();
        } else {
            // The first document loaded after the search is its page.
            bool loaded = false;
            view.outlets().webView->SetOnLoadFinished([&] {
                if (!view.outlets().webView->Html().empty()) loaded = true;
            });
            view.outlets().searchField->SetText(word);
            view.searchWord();
            if (!loop.RunUntil([&] { return loaded; }, kSearchTimeout)) {
                std::fprintf(stderr, "lexiscope app: the page of '%s' did not load\n", word.c_str());
                status = kExitFailed;
            } else {
                loop.RunFor(kPaintMicroseconds);
                if (printPage) {
                    bool read = false;
                    std::string text;
                    view.outlets().webView->ReadPageText([&](const std::string& t) {
                        text = t;
                        read = true;
                    });
                    if (!loop.RunUntil([&] { return read; }, kSearchTimeout)) status = kExitFailed;
                    std::printf("%s\n", text.c_str());
                    std::fflush(stdout);
                }
                if (!screenshot.empty() && !window.SaveScreenshotPng(screenshot)) {
                    std::fprintf(stderr, "lexiscope app: cannot write the screenshot '%s'\n", screenshot.c_str());
                    status = kExitFailed;
                }
            }
        }
        window.Close();
    }
    platform::gui::SetDefaultGui(nullptr);
    gui.reset();
    platform::SetMainDispatcher(nullptr);
    return status;
}

}  // namespace lexiscope::cli
