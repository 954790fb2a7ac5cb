// The desktop user interface as the application's controllers see it: windows,
// boxes that stack widgets, buttons, popup buttons with menus, text fields,
// labels, image views and a web view for result pages. Controllers hold
// pointers to these widgets and never see the toolkit behind them.
//
//   Widget, Box, Stack                 the common part, packing, one-of-many pages
//   Button, PopupButton, MenuItem      push buttons; popup buttons showing a menu
//   TextField, Label, TextView         editable line, one-line label, wrapped text
//   ImageView, Picture                 shows a picture (RGBA pixels)
//   WebView                            shows an HTML page (see note 2)
//   Window                             a top-level window; screenshots as PNG
//   Gui                                the toolkit: makes widgets, runs modal windows,
//                                      opens addresses in the desktop's browser
//   SetDefaultGui, DefaultGui          the process's toolkit
//
// Notes:
//  1. Everything here is used on the main thread only. Callbacks (clicked,
//     activated, menu item chosen, page loaded) run on the main thread; none
//     is called from inside the setter that changes the value it reports.
//  2. A web view runs no page scripts, gives remote content no access to
//     local files, and loads an HTML string against a base address (the
//     resource folder's file address for the application's own pages).
//  3. Two implementations: platform/gui/gtk/ (GTK 3 and WebKitGTK 4.1, linked
//     only into the programs that show windows) and FakeGui (fake_gui.h), an
//     in-memory record that tests drive and inspect.
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

namespace lexiscope::platform::gui {

// Top-down rows of 8-bit RGBA with premultiplied alpha, width x 4 bytes each.
struct Picture {
    int width = 0;
    int height = 0;
    std::vector<uint8_t> rgba;
};

class Widget {
public:
    virtual ~Widget() = default;
    virtual void SetEnabled(bool enabled) = 0;
    virtual bool IsEnabled() const = 0;
    virtual void SetHidden(bool hidden) = 0;
    virtual bool IsHidden() const = 0;
    virtual void SetToolTip(const std::string& text) = 0;
    virtual std::string ToolTip() const = 0;
};

enum class Orientation { kHorizontal, kVertical };

// Lays out its children in a row or a column, in the order added.
class Box : public Widget {
public:
    // `expand`: the child takes a share of the room left over.
    virtual void Add(Widget& child, bool expand) = 0;
};

// Shows one of its pages at a time (a calibration window's two steps).
class Stack : public Widget {
public:
    virtual void AddPage(Widget& page) = 0;
    virtual void ShowPage(Widget& page) = 0;
    // The page shown (null before the first page is added).
    virtual Widget* VisiblePage() const = 0;
};

class Button : public Widget {
public:
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
    // A rounded background of `colorHex` ("#RRGGBB") with the given corner radius in pixels.
    virtual void SetBackground(const std::string& colorHex, int cornerRadius) = 0;
    virtual void SetOnClicked(std::function<void()> onClicked) = 0;
};

// One entry of a menu: a separator, an item with a title (and optional image
// file name from the resource folder) and an action, or a submenu.
struct MenuItem {
    bool separator = false;
    std::string title;
    std::string imageName;             // empty: no image
    std::function<void()> action;      // empty: the item does nothing when chosen
    std::vector<MenuItem> submenu;     // non-empty: the item opens this submenu

    static MenuItem Separator() {
        MenuItem item;
        item.separator = true;
        return item;
    }
};

// A button showing the title of its selected item and, when pressed, its menu.
class PopupButton : public Widget {
public:
    // Replaces the menu; no item is selected until SelectItemWithTitle.
    virtual void SetMenu(std::vector<MenuItem> items) = 0;
    virtual const std::vector<MenuItem>& Menu() const = 0;
    // Selects the first top-level item of that title; false when there is none
    // (the selection is then cleared).
    virtual bool SelectItemWithTitle(const std::string& title) = 0;
    // The title the button shows: the selected item's, or the one set by SetTitle.
    virtual std::string Title() const = 0;
    // Shows `title` without selecting an item.
    virtual void SetTitle(const std::string& title) = 0;
};

class TextField : public Widget {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
    // The font by family name and size in points.
    virtual void SetFont(const std::string& family, double points) = 0;
    virtual void SetPlaceholder(const std::string& text) = 0;
    // Called when the user presses Enter (or the field's search icon).
    virtual void SetOnActivate(std::function<void()> onActivate) = 0;
};

class Label : public Widget {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
};

// Read-only wrapped text of several lines.
class TextView : public Widget {
public:
    virtual void SetText(const std::string& text) = 0;
    virtual std::string Text() const = 0;
};

class ImageView : public Widget {
public:
    // Shows the picture scaled to fit; none empties the view.
    virtual void SetPicture(std::optional<Picture> picture) = 0;
    virtual bool HasPicture() const = 0;
};

class WebView : public Widget {
public:
    // Loads `html` as the main frame's document with `baseUrl` for relative addresses.
    virtual void LoadHtml(const std::string& html, const std::string& baseUrl) = 0;
    // The last document given to LoadHtml and its base address.
    virtual std::string Html() const = 0;
    virtual std::string BaseUrl() const = 0;
    // Called each time a document has finished loading.
    virtual void SetOnLoadFinished(std::function<void()> onLoadFinished) = 0;
    // The text of the document shown (what a reader sees, without markup);
    // answered through `done` once known (empty on failure).
    virtual void ReadPageText(std::function<void(const std::string& text)> done) = 0;
};

class Window : public Widget {
public:
    virtual void SetTitle(const std::string& title) = 0;
    virtual std::string Title() const = 0;
    // The window's one child (a Box, usually).
    virtual void SetContent(Widget& content) = 0;
    virtual void Show() = 0;
    virtual void Close() = 0;
    virtual bool IsVisible() const = 0;
    // Called when the user asks to close the window; the window closes only
    // when the callback answers true (no callback: it closes).
    virtual void SetOnCloseRequest(std::function<bool()> onCloseRequest) = 0;
    // Writes what the window shows now as a PNG file; false when it cannot.
    virtual bool SaveScreenshotPng(const std::string& path) = 0;
};

// The toolkit. Widgets it makes live as long as the Gui.
class Gui {
public:
    virtual ~Gui() = default;
    virtual Window& NewWindow(const std::string& title, int width, int height) = 0;
    virtual Box& NewBox(Orientation orientation, int spacing) = 0;
    virtual Stack& NewStack() = 0;
    virtual Button& NewButton(const std::string& title) = 0;
    virtual PopupButton& NewPopupButton() = 0;
    virtual TextField& NewTextField() = 0;
    virtual Label& NewLabel(const std::string& text) = 0;
    virtual TextView& NewTextView() = 0;
    virtual ImageView& NewImageView(int width, int height) = 0;
    virtual WebView& NewWebView() = 0;

    // Shows `window` and runs the main loop until StopModal; the other windows
    // take no input meanwhile. A fake answers at once (tests drive the window).
    virtual void RunModal(Window& window) = 0;
    virtual void StopModal() = 0;
    // Opens `url` in the desktop's browser through its URL handler (never a
    // shell); false when the desktop refused it.
    virtual bool OpenUrl(const std::string& url) = 0;
    // Ends the application's main loop.
    virtual void Quit() = 0;
};

// The process's toolkit (null until set).
void SetDefaultGui(Gui* gui);
Gui* DefaultGui();

}  // namespace lexiscope::platform::gui
