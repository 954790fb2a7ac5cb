// The calibration window on GTK under a display (the test script runs the
// suites under Xvfb; skipped without one): the guide and the result screens
// as real windows, written as screenshots, and the buttons as GTK buttons.
#include <cairo.h>
#include <glib.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "app/ui/calibrate_window.h"
#include "app/ui/preference_controller.h"
#include "platform/gui/gtk/gtk_gui.h"
#include "platform/main_loop.h"
#include "tests/app/capture/pen_rig.h"
#include "tests/app/ui/settings_fixture.h"
#include "tools/render/render.h"

namespace lexiscope::ui {
namespace {

namespace gui = platform::gui;
using capture::testing::PenRig;

// The word "provide" as the recognition controller's crop would be: black on white.
foundation::KDImageRef WordCrop() {
    const std::string font = lexiscope::testsupport::FindFont("DejaVuSans.ttf");
    if (font.empty()) return nullptr;
    const lexiscope::testsupport::GreyImage grey =
        lexiscope::testsupport::RenderTextImage("provide", font, 40, 170, 56, 8, 4);
    std::vector<uint8_t> rgba;
    rgba.reserve(grey.pixels.size() * 4);
    for (uint8_t g : grey.pixels) rgba.insert(rgba.end(), {g, g, g, 255});
    return foundation::KDImage::imageWithPixels(grey.width, grey.height, std::move(rgba));
}

// Turns GTK's main context until nothing is pending (layout and drawing).
void Settle() {
    for (int i = 0; i < 200 && g_main_context_iteration(nullptr, FALSE); ++i) {
    }
}

// Pixels of a PNG screenshot darker than mid grey (text, the word crop's ink);
// -1 when the file cannot be read.
int DarkPixels(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
        cairo_surface_destroy(s);
        return -1;
    }
    cairo_surface_flush(s);
    const int w = cairo_image_surface_get_width(s), h = cairo_image_surface_get_height(s);
    const int stride = cairo_image_surface_get_stride(s);
    const unsigned char* data = cairo_image_surface_get_data(s);
    int dark = 0;
    for (int y = 0; y < h; ++y) {
        const auto* row = reinterpret_cast<const uint32_t*>(data + size_t(y) * size_t(stride));
        for (int x = 0; x < w; ++x) {
            const uint32_t p = row[x];
            if (((p >> 16) & 0xFF) + ((p >> 8) & 0xFF) + (p & 0xFF) < 3 * 128) ++dark;
        }
    }
    cairo_surface_destroy(s);
    return dark;
}

// Writes the window's screenshot once it shows something: a loaded machine may
// need a few frame-clock turns before the new page is laid out and drawn.
int ShotWithInk(platform::gui::Window& window, const std::string& path) {
    int dark = -1;
    for (int turn = 0; turn < 50; ++turn) {
        if (!window.SaveScreenshotPng(path)) return -1;
        dark = DarkPixels(path);
        if (dark > 0) break;
        g_usleep(20000);
        Settle();
    }
    return dark;
}

class CalibrateWindowGuiTest : public testing::EmptySettingsTest {
protected:
    void SetUp() override {
        EmptySettingsTest::SetUp();
        std::string problem;
        gui_ = gui::GtkGui::Create(std::string(LEXISCOPE_SOURCE_DIR) + "/resources", &problem);
        if (!gui_) GTEST_SKIP() << "no display: " << problem;
        foundation::KDSettingsController::sharedInstance().setDefaultIntegerValue(0, kPreferenceKey_IsAreadyRun);
        rig_.Make();
    }

    std::unique_ptr<gui::GtkGui> gui_;
    PenRig rig_;
    RecognizerController recognizer_;
};

TEST_F(CalibrateWindowGuiTest, GuideAndResultScreens) {
    CalibrateWindow window(*gui_, *rig_.manager, *rig_.controller, recognizer_);
    window.window().Show();
    Settle();
    EXPECT_TRUE(window.window().IsVisible());
    EXPECT_EQ(window.window().Title(), "Calibrate Pen");
    const std::string guide = folder_ / "calibrate_guide.png";
    EXPECT_GT(ShotWithInk(window.window(), guide), 1000);  // the guide's lines and buttons

    window.controller().nextStepButtonClicked();
    const foundation::KDImageRef crop = WordCrop();
    ASSERT_NE(crop, nullptr);
    window.controller().didRecognizeControllerGetCalibratedCorrindate(recognizer_, foundation::KDPoint{640, 580}, crop);
    Settle();
    EXPECT_TRUE(window.outlets().nextStepButton->IsEnabled());
    EXPECT_EQ(window.outlets().calibarateWindowContentBox->VisiblePage(), window.outlets().calibrateResultView);
    EXPECT_TRUE(window.outlets().calibrateResultImageView->HasPicture());
    const std::string result = folder_ / "calibrate_result.png";
    EXPECT_GT(ShotWithInk(window.window(), result), 1000);  // the word crop, the text, the buttons
    if (const char* keep = std::getenv("LEXISCOPE_KEEP_SCREENSHOTS")) {
        std::ifstream a(guide, std::ios::binary), b(result, std::ios::binary);
        std::ofstream(std::string(keep) + "/calibrate_guide.png", std::ios::binary) << a.rdbuf();
        std::ofstream(std::string(keep) + "/calibrate_result.png", std::ios::binary) << b.rdbuf();
    }

    // Start to use closes the window.
    window.controller().nextStepButtonClicked();
    Settle();
    EXPECT_FALSE(window.window().IsVisible());
    EXPECT_TRUE(PreferenceController::isAlreadyRun());
}

}  // namespace
}  // namespace lexiscope::ui
