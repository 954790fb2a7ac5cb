// The in-memory toolkit the controller tests drive: clicks on disabled or
// hidden buttons do nothing, menu choices walk submenus and skip separators,
// and a window's close request asks its callback.
#include "platform/gui/fake_gui.h"

#include <gtest/gtest.h>

namespace lexiscope::platform::gui {
namespace {

// Drives the in-memory widgets as a user would and checks which callbacks run and what state they
// leave. FakeGui hands out widgets that the tests cast to their fake types, to reach calls that
// stand for user actions, such as Click, Choose and RequestClose. These return whether the action
// took effect, so a test can check both the answer and its trace.
TEST(FakeGui, ButtonsClickOnlyWhenEnabledAndShown) {
    FakeGui gui;
    auto& button = static_cast<FakeButton&>(gui.NewButton("Go"));
    int clicks = 0;
    button.SetOnClicked([&] { ++clicks; });
    EXPECT_TRUE(button.Click());
    button.SetEnabled(false);
    EXPECT_FALSE(button.Click());
    // Enabled again before hiding, so the next refusal comes from the hidden state alone.
    button.SetEnabled(true);
    button.SetHidden(true);
    EXPECT_FALSE(button.Click());
    EXPECT_EQ(clicks, 1);
}

TEST(FakeGui, MenuChoicesWalkSubmenusAndSelectTopLevelItems) {
    FakeGui gui;
    auto& popup = static_cast<FakePopupButton&>(gui.NewPopupButton());
    std::vector<std::string> chosen;
    MenuItem online{false, "Online", "", nullptr, {}};
    MenuItem google{false, "Google", "", [&] { chosen.push_back("Google"); }, {}};
    // Filled before SetMenu, because the braced list there copies the item as it is at that
    // moment.
    online.submenu = {google, MenuItem::Separator()};
    MenuItem english{false, "English", "", [&] { chosen.push_back("English"); }, {}};
    MenuItem current{false, "Current", "", nullptr, {}};
    popup.SetMenu({current, MenuItem::Separator(), online, english});

    EXPECT_EQ(popup.Titles(), (std::vector<std::string>{"Current", "-", "Online", "English"}));
    EXPECT_EQ(popup.SubmenuTitles("Online"), (std::vector<std::string>{"Google", "-"}));
    EXPECT_TRUE(popup.Choose({"Online", "Google"}));
    EXPECT_EQ(popup.Title(), "");  // a submenu item selects nothing
    EXPECT_TRUE(popup.Choose({"English"}));
    EXPECT_EQ(popup.Title(), "English");
    EXPECT_FALSE(popup.Choose({"Current"}));   // no action
    EXPECT_FALSE(popup.Choose({"Online"}));    // a submenu, not an item
    EXPECT_FALSE(popup.Choose({"-"}));         // separators are not items
    // English could be chosen a moment ago, so only the disabled state can refuse it now.
    popup.SetEnabled(false);
    EXPECT_FALSE(popup.Choose({"English"}));
    // Just the two accepted choices ran their actions; the refused ones left no trace.
    EXPECT_EQ(chosen, (std::vector<std::string>{"Google", "English"}));
    // Selecting by title works although the button is disabled and the item has no action.
    EXPECT_TRUE(popup.SelectItemWithTitle("Current"));
    EXPECT_FALSE(popup.SelectItemWithTitle("Nothing"));
    // The failed selection also cleared the earlier one, "Current".
    EXPECT_EQ(popup.Title(), "");
}

TEST(FakeGui, WindowsModalRunsAndWebViews) {
    FakeGui gui;
    auto& window = static_cast<FakeWindow&>(gui.NewWindow("W", 10, 10));
    bool allow = false;
    window.SetOnCloseRequest([&] { return allow; });
    // Returns at once instead of blocking: it shows the window and records it as modal, so the
    // test can go on.
    gui.RunModal(window);
    EXPECT_TRUE(window.IsVisible());
    EXPECT_EQ(gui.modalWindow, &window);
    EXPECT_FALSE(window.RequestClose());
    EXPECT_TRUE(window.IsVisible());
    allow = true;
    EXPECT_TRUE(window.RequestClose());
    EXPECT_FALSE(window.IsVisible());
    gui.StopModal();
    EXPECT_EQ(gui.modalWindow, nullptr);

    auto& web = static_cast<FakeWebView&>(gui.NewWebView());
    int loads = 0;
    web.SetOnLoadFinished([&] { ++loads; });
    web.LoadHtml("<b>a</b> b", "file:///r/");
    EXPECT_EQ(loads, 0);  // not from inside LoadHtml
    EXPECT_TRUE(web.FinishLoad());
    // One load finishes once. With nothing pending the call is refused and the callback does not
    // run again.
    EXPECT_FALSE(web.FinishLoad());
    EXPECT_EQ(loads, 1);
    std::string text;
    web.ReadPageText([&](const std::string& t) { text = t; });
    // The callback has run by the time ReadPageText returns, and the tags are gone from the text.
    EXPECT_EQ(text, "a b");
    EXPECT_TRUE(gui.OpenUrl("https://example.org/?q=a%20b"));
    // The address is recorded as given, with %20 still encoded.
    EXPECT_EQ(gui.openedUrls, std::vector<std::string>{"https://example.org/?q=a%20b"});
}

}  // namespace
}  // namespace lexiscope::platform::gui
