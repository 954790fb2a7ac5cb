// FakeGui: the user interface held in memory, for controller tests. Every
// widget records what it was told; the test plays the user (clicks, menu
// choices, typing, Enter, closing a window) through the Fake... classes and
// reads the state back. Nothing is drawn and nothing blocks: RunModal only
// records the modal window, OpenUrl records the address.
#pragma once

#include <deque>
#include <memory>
#include <string>
#include <vector>

#include "platform/gui/gui.h"

namespace lexiscope::platform::gui {

// The state every fake widget keeps.
template <class Base>
class FakeWidget : public Base {
public:
    void SetEnabled(bool enabled) override { enabled_ = enabled; }
    bool IsEnabled() const override { return enabled_; }
    void SetHidden(bool hidden) override { hidden_ = hidden; }
    bool IsHidden() const override { return hidden_; }
    void SetToolTip(const std::string& text) override { toolTip_ = text; }
    std::string ToolTip() const override { return toolTip_; }

private:
    bool enabled_ = true;
    bool hidden_ = false;
    std::string toolTip_;
};

class FakeBox : public FakeWidget<Box> {
public:
    void Add(Widget& child, bool /*expand*/) override { children.push_back(&child); }
    std::vector<Widget*> children;
};

class FakeStack : public FakeWidget<Stack> {
public:
    void AddPage(Widget& page) override;
    void ShowPage(Widget& page) override { visible_ = &page; }
    Widget* VisiblePage() const override { return visible_; }
    std::vector<Widget*> pages;

private:
    Widget* visible_ = nullptr;
};

class FakeButton : public FakeWidget<Button> {
public:
    explicit FakeButton(std::string title) : title_(std::move(title)) {}
    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Title() const override { return title_; }
    void SetBackground(const std::string& colorHex, int cornerRadius) override {
        backgroundColor = colorHex;
        cornerRadius_ = cornerRadius;
    }
    void SetOnClicked(std::function<void()> onClicked) override { onClicked_ = std::move(onClicked); }
    // The user clicks: nothing happens while the button is disabled or hidden; false then.
    bool Click();
    int cornerRadius() const { return cornerRadius_; }
    std::string backgroundColor;

private:
    std::string title_;
    int cornerRadius_ = 0;
    std::function<void()> onClicked_;
};

class FakePopupButton : public FakeWidget<PopupButton> {
public:
    void SetMenu(std::vector<MenuItem> items) override;
    const std::vector<MenuItem>& Menu() const override { return items_; }
    bool SelectItemWithTitle(const std::string& title) override;
    std::string Title() const override { return title_; }
    void SetTitle(const std::string& title) override { title_ = title; }
    // The user opens the menu and chooses the item reached by these titles
    // (top level, then submenu...). False when the popup is disabled, the path
    // names no item, or the item has no action. A chosen top-level item
    // becomes the selection before its action runs.
    bool Choose(const std::vector<std::string>& titlePath);
    // Titles of the top-level items; a separator reads "-".
    std::vector<std::string> Titles() const;
    // The same for the submenu of the top-level item of that title (empty when none).
    std::vector<std::string> SubmenuTitles(const std::string& title) const;

private:
    std::vector<MenuItem> items_;
    std::string title_;
};

class FakeTextField : public FakeWidget<TextField> {
public:
    void SetText(const std::string& text) override { text_ = text; }
    std::string Text() const override { return text_; }
    void SetFont(const std::string& family, double points) override {
        fontFamily = family;
        fontPoints = points;
    }
    void SetPlaceholder(const std::string& text) override { placeholder = text; }
    void SetOnActivate(std::function<void()> onActivate) override { onActivate_ = std::move(onActivate); }
    // The user types `text` over the field's text and presses Enter (when `enter`).
    void Type(const std::string& text, bool enter);
    std::string fontFamily;
    double fontPoints = 0;
    std::string placeholder;

private:
    std::string text_;
    std::function<void()> onActivate_;
};

class FakeLabel : public FakeWidget<Label> {
public:
    explicit FakeLabel(std::string text) : text_(std::move(text)) {}
    void SetText(const std::string& text) override { text_ = text; }
    std::string Text() const override { return text_; }

private:
    std::string text_;
};

class FakeTextView : public FakeWidget<TextView> {
public:
    void SetText(const std::string& text) override { text_ = text; }
    std::string Text() const override { return text_; }

private:
    std::string text_;
};

class FakeImageView : public FakeWidget<ImageView> {
public:
    void SetPicture(std::optional<Picture> picture) override {
        picture_ = std::move(picture);
        ++setCount;
    }
    bool HasPicture() const override { return picture_.has_value(); }
    const std::optional<Picture>& picture() const { return picture_; }
    int setCount = 0;  // SetPicture calls

private:
    std::optional<Picture> picture_;
};

class FakeWebView : public FakeWidget<WebView> {
public:
    void LoadHtml(const std::string& html, const std::string& baseUrl) override;
    std::string Html() const override { return html_; }
    std::string BaseUrl() const override { return baseUrl_; }
    void SetOnLoadFinished(std::function<void()> onLoadFinished) override { onLoadFinished_ = std::move(onLoadFinished); }
    // The document's text: the HTML with its tags dropped.
    void ReadPageText(std::function<void(const std::string& text)> done) override;
    // Ends the pending load: the load-finished callback runs. False when none is pending.
    bool FinishLoad();
    int loadCount = 0;  // LoadHtml calls

private:
    std::string html_, baseUrl_;
    bool pending_ = false;
    std::function<void()> onLoadFinished_;
};

class FakeWindow : public FakeWidget<Window> {
public:
    explicit FakeWindow(std::string title) : title_(std::move(title)) {}
    void SetTitle(const std::string& title) override { title_ = title; }
    std::string Title() const override { return title_; }
    void SetContent(Widget& content) override { content_ = &content; }
    void Show() override { visible_ = true; }
    void Close() override { visible_ = false; }
    bool IsVisible() const override { return visible_; }
    void SetOnCloseRequest(std::function<bool()> onCloseRequest) override { onClose_ = std::move(onCloseRequest); }
    // No pixels here: always false.
    bool SaveScreenshotPng(const std::string& /*path*/) override { return false; }
    // The user clicks the window's close control; answers whether it closed.
    bool RequestClose();
    Widget* content() const { return content_; }

private:
    std::string title_;
    Widget* content_ = nullptr;
    bool visible_ = false;
    std::function<bool()> onClose_;
};

class FakeGui : public Gui {
public:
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
    void Quit() override { ++quitCount; }

    // The window of the modal run in progress (null when none).
    Window* modalWindow = nullptr;
    int modalRuns = 0;
    std::vector<std::string> openedUrls;
    int quitCount = 0;
    // Every window made, in order.
    std::vector<FakeWindow*> windows;

private:
    template <class T, class... Args>
    T& Make(Args&&... args) {
        auto owned = std::make_unique<T>(std::forward<Args>(args)...);
        T& ref = *owned;
        widgets_.push_back(std::move(owned));
        return ref;
    }
    std::deque<std::unique_ptr<Widget>> widgets_;
};

}  // namespace lexiscope::platform::gui
