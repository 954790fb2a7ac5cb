// The dictionary view's menus and web searches: the engine menu (online
// engines and the imported StarDict and Lingoes dictionaries, each with an
// import entry), the source and target language menus, the exchange button,
// and the six web-search buttons. Menus are built as data; the view puts them
// on its popups and sends the chosen item back.
//
//   MenuItem, PopupMenu, DictionaryViewMenuState   the menus as data
//   DictionaryViewMenusHost                        what the menus ask of the view
//   DictionaryViewMenus                            refreshLanguageButtonState, the menu and button actions,
//                                                  refreshSearchToolButtonState, the web searches
//   WebSearchService, webSearchURL                 the search services and their addresses
//
// Notes:
//  1. Menu titles are localised texts; a chosen title is mapped back by
//     comparing it with the localised text of each candidate, so a menu built
//     before the lists changed can name nothing (each action says what then).
//  2. Every change to a preference is made on a copy that replaces the
//     dictionary controller's preference whole and is saved at once, so a
//     lookup under way never sees a half-changed preference.
//  3. A web search escapes only the search text, as one query component, and
//     appends it to the service's fixed address; the address is opened in the
//     desktop's browser through the user interface's URL handler, never a shell.
//  4. Main thread only.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "app/dictionary/kd_dictionary_translation_controller.h"

namespace lexiscope::ui {

// The action a menu item sends (kNone: an item without action, such as the engine menu's title).
enum class MenuAction {
    kNone,
    kSwitchOnlineSourceType,
    kSwitchStarDictDictionary,
    kSwitchLingoesDictionary,
    kShowStarDictControlPanel,
    kShowLingoesControlPanel,
    kSwitchSourceLang,
    kShowRecogntitionLanguageControlPanel,
    kSwitchDestLang,
};

struct MenuItem {
    bool separator = false;
    std::string title;
    MenuAction action = MenuAction::kNone;
    std::string image;              // bundle image name; empty: none
    std::vector<MenuItem> submenu;  // items of a submenu; empty: none

    static MenuItem Separator() {
        MenuItem item;
        item.separator = true;
        return item;
    }
    bool operator==(const MenuItem&) const = default;
};

struct PopupMenu {
    std::vector<MenuItem> items;
    bool enabled = true;
    std::string title;  // the selected item's title (" " for a language popup without a language)
};

struct DictionaryViewMenuState {
    PopupMenu engine;
    PopupMenu source;
    PopupMenu target;
    bool exchangeEnabled = false;
};

// The web-search buttons, in the order they are laid out.
enum class WebSearchService { kGoogle, kWiki, kYoutube, kBaidu, kSoku, kNE };
inline constexpr int kWebSearchServiceCount = 6;

struct WebSearchServiceInfo {
    WebSearchService service;
    const char* hostSettingKey;  // the host is a setting with this default
    const char* defaultHost;
    const char* pathAndQueryKey;  // the escaped search text follows
    const char* toolTipKey;
};
const WebSearchServiceInfo& webSearchServiceInfo(WebSearchService service);

// The search address of `text` on `service`: "https://" host, the service's path and
// query key, then the text escaped as one query component.
std::string webSearchURL(WebSearchService service, const std::string& text);

// The encyclopedia setting's value that shows NE in place of Wikipedia or Baidu.
inline constexpr int64_t kWikiSourceNE = 1;
// The image of the import items.
inline constexpr const char* kImportItemImage = "ic_import.png";

// What the menus need of the dictionary view.
class DictionaryViewMenusHost {
public:
    virtual ~DictionaryViewMenusHost() = default;
    virtual std::string searchFieldText() const = 0;
    virtual void clearUI() = 0;
    virtual void searchDictionaryAndRefreshWebViewWithSourceString(const std::string& text) = 0;
    // The rebuilt menus and button states, to be put on the popups.
    virtual void showMenus(const DictionaryViewMenuState& /*state*/) {}
    // The visible search buttons (the others are hidden).
    virtual void showSearchButtons(const std::vector<WebSearchService>& /*visible*/) {}
    // The import items and the add-new-language item ask for a settings tab.
    virtual void requestShowStarDictSettingPanel() {}
    virtual void requestShowLingoesSettingPanel() {}
    virtual void requestShowRecognitionLanguageSettingPanel() {}
};

class DictionaryViewMenus {
public:
    // Over the view and the dictionary controller (both not owned, both outlive this).
    explicit DictionaryViewMenus(DictionaryViewMenusHost& host,
                                 dictionary::KDDictionaryTranslationController& dictionaryController =
                                     dictionary::KDDictionaryTranslationController::sharedInstance());

    // The common target languages, in menu order.
    static const std::vector<std::string>& commonUseLanguagesOfOCR();

    // Rebuilds the three menus, the popups' states and the exchange button's
    // state, and hands them to the host.
    void refreshLanguageButtonState();
    // The menus as last built.
    const DictionaryViewMenuState& state() const { return state_; }

    // Sends `item`'s action with its title (an item without action does nothing).
    void perform(const MenuItem& item);

    // ---- menu actions (each takes the chosen item's title) ----
    void switchOnlineSourceType(const std::string& title);
    void switchStarDictDictionary(const std::string& title);
    void switchLingoesDictionary(const std::string& title);
    void showStarDictControlPanel();
    void showLingoesControlPanel();
    void switchSourceLang(const std::string& title);
    void showRecogntitionLanguageControlPanel();
    void switchDestLang(const std::string& title);

    // ---- buttons ----
    void exchangeLang();
    // Google always; in region CN Soku and NE or Baidu, elsewhere YouTube and NE or Wikipedia.
    std::vector<WebSearchService> refreshSearchToolButtonState();
    // Opens the search of the search field's text on `service` through the
    // process's user interface; false without one or when the desktop refused it.
    bool openSearch(WebSearchService service);
    bool openGoogleURL() { return openSearch(WebSearchService::kGoogle); }
    bool openWikiURL() { return openSearch(WebSearchService::kWiki); }
    bool openYoutubeURL() { return openSearch(WebSearchService::kYoutube); }
    bool openBaiduURL() { return openSearch(WebSearchService::kBaidu); }
    bool openSokuURL() { return openSearch(WebSearchService::kSoku); }
    bool openNEURL() { return openSearch(WebSearchService::kNE); }

private:
    std::shared_ptr<dictionary::KDLanguagePreference> preferenceCopy() const;
    void storeDictionaryPreference(std::shared_ptr<dictionary::KDLanguagePreference> preference);
    void switchUserDictionary(const std::string& title, dictionary::DictionaryEngineType engineType);

    DictionaryViewMenusHost& host_;
    dictionary::KDDictionaryTranslationController& dictionary_;
    DictionaryViewMenuState state_;
};

}  // namespace lexiscope::ui
