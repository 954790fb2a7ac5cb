// The dictionary view's menus on its popups and buttons.
#include "app/ui/dictionary_view_menus_attachment.h"

namespace lexiscope::ui {

namespace gui = platform::gui;

// Joins the menus to a live dictionary view by acting as the host that the menus call back. The
// constructor installs two refreshers and the click handlers, so a view refresh or a click enters
// menus_; menus_ answers through the host methods, which write to the view's outlets, call the
// view or ask its delegate. Menu items come back to menus_ through the actions built in
// toolkitItems. The refreshers and click handlers capture this object, so the destructor replaces
// them with empty ones and needs the view to be still alive.
DictionaryViewMenusAttachment::DictionaryViewMenusAttachment(DictionaryViewController& view)
    : view_(view), menus_(*this, view.lookupController()) {
    view_.setMenuRefreshers([this] { menus_.refreshLanguageButtonState(); },
                            [this] { menus_.refreshSearchToolButtonState(); });
    const DictionaryViewController::Outlets& o = view_.outlets();
    o.exchangeButton->SetOnClicked([this] { menus_.exchangeLang(); });
    // Indexes 0 to 5 are the enumerators from kGoogle to kNE, so a service added to the enum gets
    // no handler until kWebSearchServiceCount grows with it.
    for (int i = 0; i < kWebSearchServiceCount; ++i) {
        const auto service = static_cast<WebSearchService>(i);
        searchButton(service)->SetOnClicked([this, service] { menus_.openSearch(service); });
    }
}

DictionaryViewMenusAttachment::~DictionaryViewMenusAttachment() {
    view_.setMenuRefreshers({}, {});
    const DictionaryViewController::Outlets& o = view_.outlets();
    o.exchangeButton->SetOnClicked({});
    for (int i = 0; i < kWebSearchServiceCount; ++i) searchButton(static_cast<WebSearchService>(i))->SetOnClicked({});
}

gui::Button* DictionaryViewMenusAttachment::searchButton(WebSearchService service) const {
    const DictionaryViewController::Outlets& o = view_.outlets();
    switch (service) {
        case WebSearchService::kGoogle: return o.googleButton;
        case WebSearchService::kWiki: return o.wikiButton;
        case WebSearchService::kYoutube: return o.youtubeButton;
        case WebSearchService::kBaidu: return o.baiduButton;
        case WebSearchService::kSoku: return o.sokuButton;
        case WebSearchService::kNE: return o.neButton;
    }
    // Reached only by a value outside the enumerators, such as one cast from 6.
    return o.googleButton;
}

std::string DictionaryViewMenusAttachment::searchFieldText() const { return view_.outlets().searchField->Text(); }

void DictionaryViewMenusAttachment::clearUI() { view_.clearUI(); }

void DictionaryViewMenusAttachment::searchDictionaryAndRefreshWebViewWithSourceString(const std::string& text) {
    view_.searchDictionaryAndRefreshWebViewWithSourceString(text);
}

std::vector<gui::MenuItem> DictionaryViewMenusAttachment::toolkitItems(const std::vector<MenuItem>& items) {
    std::vector<gui::MenuItem> out;
    out.reserve(items.size());
    for (const MenuItem& item : items) {
        if (item.separator) {
            out.push_back(gui::MenuItem::Separator());
            continue;
        }
        gui::MenuItem entry;
        entry.title = item.title;
        entry.imageName = item.image;
        // Recursion builds nested menus of any depth and ends at an item whose submenu is empty.
        entry.submenu = toolkitItems(item.submenu);
        // The closure keeps its own copy of the item, because the action may rebuild the state
        // that the list came from. An item with kNone gets no action at all.
        if (item.action != MenuAction::kNone) entry.action = [this, item] { menus_.perform(item); };
        out.push_back(std::move(entry));
    }
    return out;
}

namespace {

// A language popup: its menu when it has items, its state, its title.
void ApplyLanguagePopup(gui::PopupButton& popup, std::vector<gui::MenuItem> items, const PopupMenu& state) {
    popup.SetMenu(std::move(items));
    popup.SetEnabled(state.enabled);
    // Selecting must follow SetMenu, since the title is looked up among the new items. A title
    // that no item has, such as the single space for no language, is shown as plain text instead.
    if (!popup.SelectItemWithTitle(state.title)) popup.SetTitle(state.title);
}

}  // namespace

void DictionaryViewMenusAttachment::showMenus(const DictionaryViewMenuState& state) {
    const DictionaryViewController::Outlets& o = view_.outlets();
    o.dictTypePopupButton->SetMenu(toolkitItems(state.engine.items));
    if (!o.dictTypePopupButton->SelectItemWithTitle(state.engine.title)) o.dictTypePopupButton->SetTitle(state.engine.title);
    ApplyLanguagePopup(*o.sourceLangButton, toolkitItems(state.source.items), state.source);
    ApplyLanguagePopup(*o.destLangButton, toolkitItems(state.target.items), state.target);
    o.exchangeButton->SetEnabled(state.exchangeEnabled);
}

void DictionaryViewMenusAttachment::showSearchButtons(const std::vector<WebSearchService>& visible) {
    // Hiding all buttons first means the list alone decides what shows: with Google, Soku and NE
    // given, the Wikipedia, YouTube and Baidu buttons stay hidden.
    for (int i = 0; i < kWebSearchServiceCount; ++i) searchButton(static_cast<WebSearchService>(i))->SetHidden(true);
    for (WebSearchService service : visible) searchButton(service)->SetHidden(false);
}

void DictionaryViewMenusAttachment::requestShowStarDictSettingPanel() {
    // Without a delegate the request is dropped.
    if (DictionaryViewControllerDelegate* d = view_.delegate()) d->dictionaryViewControllerRequestShowStarDictSettingPanel(view_);
}

void DictionaryViewMenusAttachment::requestShowLingoesSettingPanel() {
    if (DictionaryViewControllerDelegate* d = view_.delegate()) d->dictionaryViewControllerRequestShowLingoesSettingPanel(view_);
}

void DictionaryViewMenusAttachment::requestShowRecognitionLanguageSettingPanel() {
    if (DictionaryViewControllerDelegate* d = view_.delegate())
        d->dictionaryViewControllerRequestShowRecognitionLanguageSettingPanel(view_);
}

}  // namespace lexiscope::ui
