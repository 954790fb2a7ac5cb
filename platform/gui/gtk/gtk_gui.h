// GtkGui: the user interface on GTK 3, with WebKitGTK 4.1 for web views.
// Linked only into programs that show windows (lexiscope app and the GUI
// tests); everything else uses the interface of platform/gui/gui.h.
//
//   GtkGui::Create       opens the display (none: null and the reason)
//   GtkGui               the toolkit of gui.h over GTK widgets
//
// Notes:
//  1. The GTK main loop is the GLib default main context: the application's
//     MainLoop must be made on the default context (MainLoop's second
//     argument) so that its queues, its timers and GTK's events run together.
//  2. Web views: page scripts off (no script elements, no event handlers, no
//     JavaScript), no file access from file pages to other files, no
//     universal access; ReadPageText runs one script of ours in a world of
//     its own, which the page cannot reach. Each web view ends its web
//     process when it is destroyed.
//  3. Screenshots draw the window's widgets into an image surface (no X
//     server read-back), so a covered or composited window still comes out whole.
#pragma once

#include <deque>
#include <functional>
#include <memory>
#include <string>

#include "platform/gui/gui.h"

namespace lexiscope::platform::gui {

class GtkGui : public Gui {
public:
    // Initialises GTK on the calling thread, which becomes the GUI thread;
    // menu images are looked up in `resourceFolder`. Null (with `*problem`
    // set, when given) when no display can be opened.
    static std::unique_ptr<GtkGui> Create(const std::string& resourceFolder, std::string* problem);
    // Destroys every window and web view (ending the web processes).
    ~GtkGui() override;
    GtkGui(const GtkGui&) = delete;
    GtkGui& operator=(const GtkGui&) = delete;

    Window& NewWindow(const std::string& title, int width, int height) override;
    Box& NewBox(Orientation orientation, int spacing) override;
    Stack& NewStack() override;
    Button& NewButton(const std::string& title) override;
    PopupButton& NewPopupButton() override;
    TextField& NewTextField() override;
    Label& NewLabel(const std::string& text) override;
    TextView& NewTextView() override;
    ImageView& NewImageView(int width, int height) override;
    WebView& NewWebView() override;

    void RunModal(Window& window) override;
    void StopModal() override;
    bool OpenUrl(const std::string& url) override;
    // Stops a modal run, then calls the quit handler.
    void Quit() override;
    // What Quit does to the application's main loop.
    void SetOnQuit(std::function<void()> onQuit) { onQuit_ = std::move(onQuit); }

    // The resource folder's file address ("file:///.../resources/"), for web views.
    static std::string FileUrlOfFolder(const std::string& folder);

private:
    GtkGui() = default;
    template <class T, class... Args>
    T& Make(Args&&... args);

    std::deque<std::unique_ptr<Widget>> widgets_;
    std::function<void()> onQuit_;
    std::string resourceFolder_;
    struct ModalRun;
    std::unique_ptr<ModalRun> modal_;
};

}  // namespace lexiscope::platform::gui
