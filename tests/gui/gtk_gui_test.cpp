// The GTK backend of the user interface under an X server (Xvfb in
// tools/test.sh): widgets keep what they are told, menus run their actions,
// and the web view runs no page script while our reader still gets the text.
#include "platform/gui/gtk/gtk_gui.h"

#include <cairo.h>
#include <gtest/gtest.h>
#include <stdlib.h>

#include <memory>

#include "platform/main_loop.h"
#include "tests/platform/temp_folder.h"

namespace lexiscope::platform::gui {
namespace {

constexpr int64_t kGuard = 60 * 1000000LL;

class GtkGuiTest : public ::testing::Test {
protected:
    void SetUp() override {
        const char* display = getenv("DISPLAY");
        if (!display || !*display)
            GTEST_SKIP() << "no X display: run the window tests through tools/test.sh, which starts Xvfb";
        std::string problem;
        gui_ = GtkGui::Create("", &problem);
        if (!gui_) GTEST_SKIP() << "the X display could not be opened: " << problem;
        loop_ = std::make_unique<MainLoop>(2, true);
    }
    void TearDown() override {
        gui_.reset();  // ends the web processes
        loop_.reset();
    }
    // Loads `html` and answers the page's text as the reader sees it.
    std::string PageText(WebView& view, const std::string& html, const std::string& base) {
        bool loaded = false;
        view.SetOnLoadFinished([&] { loaded = true; });
        view.LoadHtml(html, base);
        EXPECT_TRUE(loop_->RunUntil([&] { return loaded; }, kGuard));
        bool read = false;
        std::string text;
        view.ReadPageText([&](const std::string& t) {
            text = t;
            read = true;
        });
        EXPECT_TRUE(loop_->RunUntil([&] { return read; }, kGuard));
        return text;
    }

    std::unique_ptr<GtkGui> gui_;
    std::unique_ptr<MainLoop> loop_;
};

TEST_F(GtkGuiTest, WidgetsKeepWhatTheyAreTold) {
    Window& window = gui_->NewWindow("Test", 300, 200);
    Box& box = gui_->NewBox(Orientation::kVertical, 4);
    Button& button = gui_->NewButton("One");
    TextField& field = gui_->NewTextField();
    PopupButton& popup = gui_->NewPopupButton();
    box.Add(button, false);
    box.Add(field, false);
    box.Add(popup, false);
    window.SetContent(box);
    window.Show();
    EXPECT_TRUE(window.IsVisible());

    button.SetTitle("Two");
    EXPECT_EQ(button.Title(), "Two");
    button.SetEnabled(false);
    EXPECT_FALSE(button.IsEnabled());
    button.SetHidden(true);
    EXPECT_TRUE(button.IsHidden());
    button.SetToolTip("tip");
    EXPECT_EQ(button.ToolTip(), "tip");
    field.SetText("caf\xC3\xA9");
    EXPECT_EQ(field.Text(), "caf\xC3\xA9");

    std::vector<MenuItem> items(3);
    items[0].title = "First";
    items[1] = MenuItem::Separator();
    items[2].title = "Second";
    popup.SetMenu(items);
    EXPECT_EQ(popup.Menu().size(), 3u);
    EXPECT_TRUE(popup.SelectItemWithTitle("Second"));
    EXPECT_EQ(popup.Title(), "Second");
    EXPECT_FALSE(popup.SelectItemWithTitle("Third"));
    EXPECT_EQ(popup.Title(), "");
    window.Close();
    EXPECT_FALSE(window.IsVisible());
}

// Page scripts do not run (script elements, inline handlers, javascript:
// addresses); the text is read from the embedding side.
TEST_F(GtkGuiTest, WebViewRunsNoPageScripts) {
    Window& window = gui_->NewWindow("Web", 400, 300);
    WebView& view = gui_->NewWebView();
    window.SetContent(view);
    window.Show();
    const std::string text = PageText(
        view,
        "<html><body><p id='x'>before</p>"
        "<script>document.getElementById('x').textContent = 'script ran';</script>"
        "<img src='missing.png' onerror=\"document.body.textContent = 'handler ran'\">"
        "</body></html>",
        "");
    // innerText ends the block with line breaks.
    EXPECT_EQ(text.substr(0, text.find_last_not_of('\n') + 1), "before");
    EXPECT_EQ(text.find("ran"), std::string::npos);
    EXPECT_EQ(view.Html().substr(0, 12), "<html><body>");
}

// The resource folder as base: our page's relative image is found there, and
// the screenshot shows the page.
TEST_F(GtkGuiTest, ScreenshotOfAWindowWithAPage) {
    lexiscope::testing::TempFolder folder;
    Window& window = gui_->NewWindow("Shot", 320, 200);
    WebView& view = gui_->NewWebView();
    window.SetContent(view);
    window.Show();
    const std::string text =
        PageText(view, "<body style='margin:0;background:#ffffff'><div style='width:100px;height:100px;background:#000000'></div>Entry</body>",
                 GtkGui::FileUrlOfFolder(folder.path()));
    EXPECT_EQ(text, "Entry");
    loop_->RunFor(500000);  // let the page paint
    const std::string png = folder / "shot.png";
    ASSERT_TRUE(window.SaveScreenshotPng(png));
    FILE* f = fopen(png.c_str(), "rb");
    ASSERT_TRUE(f);
    unsigned char header[24] = {};
    ASSERT_EQ(fread(header, 1, sizeof header, f), sizeof header);
    fclose(f);
    EXPECT_EQ(std::string(reinterpret_cast<char*>(header) + 1, 3), "PNG");
    const uint32_t width = (header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19];
    const uint32_t height = (header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23];
    EXPECT_EQ(width, 320u);
    EXPECT_EQ(height, 200u);
}

// Our own page with the resource folder as its base finds "problem.png" there.
TEST_F(GtkGuiTest, PageFindsItsImageInTheResourceFolder) {
    lexiscope::testing::TempFolder folder;
    Window& window = gui_->NewWindow("Resources", 200, 120);
    WebView& view = gui_->NewWebView();
    window.SetContent(view);
    window.Show();
    PageText(view, "<body style='margin:0'><img src='problem.png'/>No result</body>",
             GtkGui::FileUrlOfFolder(std::string(LEXISCOPE_SOURCE_DIR) + "/resources"));
    const std::string png = folder / "page.png";
    ASSERT_TRUE(window.SaveScreenshotPng(png));
    // The picture's orange disc is in the top-left corner of the page.
    cairo_surface_t* surface = cairo_image_surface_create_from_png(png.c_str());
    ASSERT_EQ(cairo_surface_status(surface), CAIRO_STATUS_SUCCESS);
    const int stride = cairo_image_surface_get_stride(surface);
    const unsigned char* data = cairo_image_surface_get_data(surface);
    int orange = 0;
    for (int y = 0; y < 20; ++y)
        for (int x = 0; x < 20; ++x) {
            const unsigned char* p = data + y * stride + x * 4;  // B, G, R, A
            orange += p[2] > 200 && p[1] > 110 && p[1] < 170 && p[0] < 80;
        }
    cairo_surface_destroy(surface);
    EXPECT_GT(orange, 100);
}

TEST(GtkGuiFileUrl, FolderAddressEndsWithASlash) {
    EXPECT_EQ(GtkGui::FileUrlOfFolder("/tmp/a b"), "file:///tmp/a%20b/");
    EXPECT_EQ(GtkGui::FileUrlOfFolder("/tmp/res/"), "file:///tmp/res/");
}

}  // namespace
}  // namespace lexiscope::platform::gui
