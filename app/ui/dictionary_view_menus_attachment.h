// Puts the dictionary view's menus and web searches on its controls: the
// engine and language popups, the exchange button and the six search
// buttons of a DictionaryViewController.
//
//   DictionaryViewMenusAttachment   the menus' host over the view; applyMenus, applySearchButtons
//
// Notes:
//  1. While attached, the view's refreshLanguageButtonState and
//     refreshSearchToolButtonState rebuild the menus and the visible search
//     buttons; the exchange and search buttons run the menus' actions.
//  2. A chosen menu item runs its action with its title (the toolkit runs
//     it after the menu has closed, so the action may rebuild that menu).
//  3. The attachment must not outlive the view; detaching (the destructor)
//     gives the view its refreshers back empty.
#pragma once

#include <vector>

#include "app/ui/dictionary_view_controller.h"
#include "app/ui/dictionary_view_menus.h"

namespace lexiscope::ui {

class DictionaryViewMenusAttachment : public DictionaryViewMenusHost {
public:
    explicit DictionaryViewMenusAttachment(DictionaryViewController& view);
    ~DictionaryViewMenusAttachment() override;
    DictionaryViewMenusAttachment(const DictionaryViewMenusAttachment&) = delete;
    DictionaryViewMenusAttachment& operator=(const DictionaryViewMenusAttachment&) = delete;

    DictionaryViewMenus& menus() { return menus_; }

    // ---- DictionaryViewMenusHost ----
    std::string searchFieldText() const override;
    void clearUI() override;
    void searchDictionaryAndRefreshWebViewWithSourceString(const std::string& text) override;
    void showMenus(const DictionaryViewMenuState& state) override;
    void showSearchButtons(const std::vector<WebSearchService>& visible) override;
    void requestShowStarDictSettingPanel() override;
    void requestShowLingoesSettingPanel() override;
    void requestShowRecognitionLanguageSettingPanel() override;

    // The search button of a service.
    platform::gui::Button* searchButton(WebSearchService service) const;

private:
    std::vector<platform::gui::MenuItem> toolkitItems(const std::vector<MenuItem>& items);

    DictionaryViewController& view_;
    DictionaryViewMenus menus_;
};

}  // namespace lexiscope::ui
