// FakeGui: the in-memory user interface of the controller tests.
#include "platform/gui/fake_gui.h"

namespace lexiscope::platform::gui {

// Keeps only the address of the page; FakeGui::Make owns the widget. The first page added becomes
// the visible one, and later ones wait for ShowPage.
void FakeStack::AddPage(Widget& page) {
    pages.push_back(&page);
    if (!visible_) visible_ = &page;
}

bool FakeButton::Click() {
    // IsEnabled and IsHidden read this button's own flags, so a disabled or hidden parent doesn't
    // block the click. A click with no callback set still counts and answers true.
    if (!IsEnabled() || IsHidden()) return false;
    if (onClicked_) onClicked_();
    return true;
}

void FakePopupButton::SetMenu(std::vector<MenuItem> items) {
    items_ = std::move(items);
    // A new menu starts with nothing selected, even if an item carries the old title.
    title_.clear();
}

bool FakePopupButton::SelectItemWithTitle(const std::string& title) {
    for (const MenuItem& item : items_) {
        if (!item.separator && item.title == title) {
            title_ = title;
            return true;
        }
    }
    // A title that matches no top-level item also drops the earlier selection.
    title_.clear();
    return false;
}

// Walks one menu level per title and takes the first match on each. {"View", "Zoom"} finds "View"
// in items_, then "Zoom" in its submenu. A path that goes on past a leaf fails, because the leaf's
// submenu is empty.
bool FakePopupButton::Choose(const std::vector<std::string>& titlePath) {
    if (!IsEnabled() || IsHidden() || titlePath.empty()) return false;
    const std::vector<MenuItem>* level = &items_;
    const MenuItem* found = nullptr;
    for (size_t depth = 0; depth < titlePath.size(); ++depth) {
        found = nullptr;
        for (const MenuItem& item : *level) {
            if (!item.separator && item.title == titlePath[depth]) {
                found = &item;
                break;
            }
        }
        if (!found) return false;
        level = &found->submenu;
    }
    if (!found->action) return false;
    // Only a one-title path changes the selection; a submenu choice leaves the title alone. It has
    // to happen before the action, which may replace items_ and leave `found` dangling.
    if (titlePath.size() == 1) title_ = found->title;
    // The action may rebuild this menu: run a copy.
    const std::function<void()> action = found->action;
    action();
    return true;
}

std::vector<std::string> FakePopupButton::Titles() const {
    std::vector<std::string> titles;
    for (const MenuItem& item : items_) titles.push_back(item.separator ? "-" : item.title);
    return titles;
}

std::vector<std::string> FakePopupButton::SubmenuTitles(const std::string& title) const {
    std::vector<std::string> titles;
    for (const MenuItem& item : items_) {
        // Separators and other titles are passed over; the first match ends the search, even when
        // its submenu is empty.
        if (item.separator || item.title != title) continue;
        for (const MenuItem& sub : item.submenu) titles.push_back(sub.separator ? "-" : sub.title);
        break;
    }
    return titles;
}

void FakeTextField::Type(const std::string& text, bool enter) {
    text_ = text;
    // The text changes even when the field is disabled; only the Enter callback depends on
    // IsEnabled.
    if (enter && onActivate_ && IsEnabled()) onActivate_();
}

void FakeWebView::LoadHtml(const std::string& html, const std::string& baseUrl) {
    html_ = html;
    baseUrl_ = baseUrl;
    // The load stays pending until the test calls FinishLoad. Two loads in a row leave one pending
    // load, so they finish with one callback.
    pending_ = true;
    ++loadCount;
}

// Answers before it returns. "<p>Hi</p> you" gives "Hi you"; entities such as &amp; stay as
// written.
void FakeWebView::ReadPageText(std::function<void(const std::string& text)> done) {
    std::string text;
    bool inTag = false;
    for (char c : html_) {
        if (c == '<') inTag = true;
        else if (c == '>') inTag = false;
        else if (!inTag) text += c;
    }
    if (done) done(text);
}

bool FakeWebView::FinishLoad() {
    if (!pending_) return false;
    // Cleared before the callback runs, so a callback that calls LoadHtml leaves a new load
    // pending.
    pending_ = false;
    if (onLoadFinished_) onLoadFinished_();
    return true;
}

bool FakeWindow::RequestClose() {
    // Without a handler the window closes; a handler that answers false keeps it open.
    if (onClose_ && !onClose_()) return false;
    Close();
    return true;
}

Window& FakeGui::NewWindow(const std::string& title, int /*width*/, int /*height*/) {
    FakeWindow& window = Make<FakeWindow>(title);
    // The list only points at the window; widgets_ owns it.
    windows.push_back(&window);
    return window;
}

Box& FakeGui::NewBox(Orientation /*orientation*/, int /*spacing*/) { return Make<FakeBox>(); }
Stack& FakeGui::NewStack() { return Make<FakeStack>(); }
Button& FakeGui::NewButton(const std::string& title) { return Make<FakeButton>(title); }
PopupButton& FakeGui::NewPopupButton() { return Make<FakePopupButton>(); }
TextField& FakeGui::NewTextField() { return Make<FakeTextField>(); }
Label& FakeGui::NewLabel(const std::string& text) { return Make<FakeLabel>(text); }
TextView& FakeGui::NewTextView() { return Make<FakeTextView>(); }
ImageView& FakeGui::NewImageView(int /*width*/, int /*height*/) { return Make<FakeImageView>(); }
WebView& FakeGui::NewWebView() { return Make<FakeWebView>(); }

// Returns at once, so the caller's next lines run while the window still counts as modal.
// FakeWindow::Close doesn't clear modalWindow; StopModal does.
void FakeGui::RunModal(Window& window) {
    window.Show();
    modalWindow = &window;
    ++modalRuns;
}

void FakeGui::StopModal() { modalWindow = nullptr; }

bool FakeGui::OpenUrl(const std::string& url) {
    openedUrls.push_back(url);
    return true;
}

}  // namespace lexiscope::platform::gui
