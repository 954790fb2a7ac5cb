// The dictionary view's engine and language menus, the exchange button and
// the web-search buttons.
#include "app/ui/dictionary_view_menus.h"

#include <algorithm>

#include "app/dictionary/dictionary_models.h"
#include "app/dictionary/online_engine_tools.h"
#include "app/foundation/kd_string.h"
#include "app/foundation/kd_support_controller.h"
#include "app/ui/preference_controller.h"
#include "platform/gui/gui.h"

namespace lexiscope::ui {
namespace {

using dictionary::DictionaryEngineType;
using dictionary::KDLanguagePreference;
using dictionary::KDSpecialDictionaryPreference;
using foundation::KDString;

// webSearchServiceInfo indexes this table by the numeric value of WebSearchService, so the rows
// must stay in the enumerators' order; a row in the wrong place would send one button's search to
// another service. The path column ends exactly where the search text is appended, whether that is
// after a query key such as "q=" or inside the path, as in "/search_video/q_".
const WebSearchServiceInfo kWebSearchServices[kWebSearchServiceCount] = {
    {WebSearchService::kGoogle, "DictionaryViewController_GoogleSearchHost", "www.google.com", "/search?q=",
     "MLS_SearchTip_GOOGLE"},
    {WebSearchService::kWiki, "DictionaryViewController_WikiSearchHost", "en.wikipedia.org", "/w/index.php?search=",
     "MLS_SearchTip_WIKI"},
    {WebSearchService::kYoutube, "DictionaryViewController_YoutubeSearchHost", "www.youtube.com",
     "/results?search_query=", "MLS_SearchTip_YOUTUBE"},
    {WebSearchService::kBaidu, "DictionaryViewController_BaiduSearchHost", "www.baidu.com", "/s?wd=",
     "MLS_SearchTip_BAIDU"},
    {WebSearchService::kSoku, "DictionaryViewController_SokuSearchHost", "www.soku.com", "/search_video/q_",
     "MLS_SearchTip_SOKU"},
    {WebSearchService::kNE, "DictionaryViewController_NESearchHost", "www.ne.se", "/s%C3%B6k/?t=uppslagsverk&q=",
     "MLS_SearchTip_NE"},
};

std::string Localized(const std::string& key) { return KDString::localized(key); }

// Lets switchOnlineSourceType treat a language that was never set and one stored as empty text
// alike: both get filled in.
bool IsNoneOrEmpty(const dictionary::OptionalText& text) { return !text || text->empty(); }

// The candidate whose localised text is `title`; the empty text when none is.
std::string MatchTitle(const std::string& title, const std::vector<std::string>& candidates) {
    // Menu items carry the localised title and not the language or engine key, so the handlers use
    // this search to get back from title to key. If two candidates localise to the same title, the
    // earlier one wins, so the order of the candidates matters.
    for (const std::string& candidate : candidates)
        if (Localized(candidate) == title) return candidate;
    return std::string();
}

bool Contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

MenuItem Item(std::string title, MenuAction action) {
    MenuItem item;
    item.title = std::move(title);
    item.action = action;
    return item;
}

// A user-dictionary submenu: one item per dictionary, a separator and the import item.
std::vector<MenuItem> UserDictionaryMenu(const std::shared_ptr<KDSpecialDictionaryPreference>& preference,
                                         MenuAction switchAction, const char* kindKey, MenuAction importAction) {
    // Without a preference, or with no models in it, the result still holds the separator and the
    // import item, so the user can reach the import panel before any dictionary exists. Null
    // models are skipped.
    std::vector<MenuItem> items;
    if (preference)
        for (const dictionary::SpecialDictionaryModelRef& model : preference->dictionaryModelArray)
            if (model) items.push_back(Item(model->displayName.value_or(""), switchAction));
    items.push_back(MenuItem::Separator());
    MenuItem import = Item(Localized("MLS_Import") + " " + Localized(kindKey), importAction);
    import.image = kImportItemImage;
    items.push_back(std::move(import));
    return items;
}

// Applies the popup rules: an empty menu disables the popup; a language
// present enables it and selects its title, none disables it titled " ".
void SetLanguagePopup(PopupMenu& popup, std::vector<MenuItem> items, const dictionary::OptionalText& language) {
    popup.enabled = !items.empty();
    popup.items = std::move(items);
    if (language) {
        popup.enabled = true;
        popup.title = Localized(*language);
    } else {
        popup.enabled = false;
        popup.title = " ";
    }
}

}  // namespace

// The value is used as an index without a range check, so it must be one of the services that has
// a row in the table.
const WebSearchServiceInfo& webSearchServiceInfo(WebSearchService service) {
    return kWebSearchServices[static_cast<int>(service)];
}

std::string webSearchURL(WebSearchService service, const std::string& text) {
    const WebSearchServiceInfo& info = webSearchServiceInfo(service);
    return "https://" + dictionary::ServiceHost(info.hostSettingKey, info.defaultHost) + info.pathAndQueryKey +
           dictionary::EscapeQueryComponent(text);
}

// Construction builds no menus and calls nothing on the host; the menus reach the host with the
// first refreshLanguageButtonState.
DictionaryViewMenus::DictionaryViewMenus(DictionaryViewMenusHost& host,
                                         dictionary::KDDictionaryTranslationController& dictionaryController)
    : host_(host), dictionary_(dictionaryController) {}

// The order here is the order in which these languages lead the target menu under the default
// online engine. The entries are localisation keys, which are compared with the controller's
// language keys before they are turned into titles.
const std::vector<std::string>& DictionaryViewMenus::commonUseLanguagesOfOCR() {
    static const std::vector<std::string> languages = {
        "MLS_English", "MLS_Japanese", "MLS_Korean",  "MLS_ChineseTraditional", "MLS_ChineseSimplified", "MLS_French",
        "MLS_German",  "MLS_Italian",  "MLS_Spanish", "MLS_Dutch",              "MLS_Portuguese"};
    return languages;
}

// Rebuilds the whole menu state from what the dictionary controller holds now, rather than
// patching the old one, and hands it to the host in one call. The switch handlers therefore store
// their change first and call this afterwards; called earlier, it would show the old choice.
void DictionaryViewMenus::refreshLanguageButtonState() {
    using Controller = dictionary::KDDictionaryTranslationController;
    // With no stored preference the engine counts as unknown and both languages as none, so both
    // language popups end up disabled with a blank title.
    const auto preference = dictionary_.dictionaryLanguagePreference();
    const DictionaryEngineType engineType = preference ? preference->engineType : dictionary::kEngineTypeUnknown;
    const dictionary::OptionalText from = preference ? preference->fromLanguage() : std::nullopt;
    const dictionary::OptionalText to = preference ? preference->toLanguage() : std::nullopt;
    const auto starDict = dictionary_.starDictPreference();
    const auto lingoes = dictionary_.lingoesPreference();
    DictionaryViewMenuState state;

    // Online submenu: the default online engine and Baidu, in the offered order.
    std::vector<MenuItem> online;
    // The controller's list may be absent, which gives an empty submenu. Other engines in the list
    // are left out here; StarDict and Lingoes have submenus of their own below.
    for (const std::string& name : dictionary_.supportDictionaryEngineNames().value_or(std::vector<std::string>{})) {
        const DictionaryEngineType type = Controller::engineTypeFromEngineName(name);
        if (type == dictionary::kEngineTypeDefaultOnline || type == dictionary::kEngineTypeBaidu)
            online.push_back(Item(Localized(name), MenuAction::kSwitchOnlineSourceType));
    }

    // Engine menu: the current engine's title, a separator, the three submenus.
    std::string currentTitle;
    // For the two user-dictionary engines the title is the chosen dictionary's own name, shown as
    // it is; for other engines it is the localised engine name. It stays empty when neither is
    // known.
    if (engineType == dictionary::kEngineTypeStarDict)
        currentTitle = starDict ? starDict->currentDictionaryName().value_or("") : "";
    else if (engineType == dictionary::kEngineTypeLingoes)
        currentTitle = lingoes ? lingoes->currentDictionaryName().value_or("") : "";
    else if (const dictionary::OptionalText name = Controller::engineNameFromEngineType(engineType))
        currentTitle = Localized(*name);
    // The current title is also the first entry of the menu, with an action that perform ignores,
    // so picking it changes nothing.
    state.engine.items.push_back(Item(currentTitle, MenuAction::kNone));
    state.engine.items.push_back(MenuItem::Separator());
    MenuItem onlineItem = Item(Localized("MLS_OnlineDictionary"), MenuAction::kNone);
    onlineItem.submenu = std::move(online);
    MenuItem starDictItem = Item(Localized("MLS_StarDict"), MenuAction::kNone);
    starDictItem.submenu = UserDictionaryMenu(starDict, MenuAction::kSwitchStarDictDictionary, "MLS_StarDict",
                                              MenuAction::kShowStarDictControlPanel);
    MenuItem lingoesItem = Item(Localized("MLS_Lingoes"), MenuAction::kNone);
    lingoesItem.submenu = UserDictionaryMenu(lingoes, MenuAction::kSwitchLingoesDictionary, "MLS_Lingoes",
                                             MenuAction::kShowLingoesControlPanel);
    state.engine.items.push_back(std::move(onlineItem));
    state.engine.items.push_back(std::move(starDictItem));
    state.engine.items.push_back(std::move(lingoesItem));
    state.engine.title = currentTitle;

    // Source menu: ordered by the recognition languages, those not among them last.
    std::vector<std::string> sources = dictionary_.supportDictionaryFromLanguagesWithCurrentPreference();
    const std::vector<std::string> ocr = dictionary_.arrayOfAvailableOCRLanguages().value_or(std::vector<std::string>{});
    // A language missing from the recognition list gets the list's length as its rank, which is
    // larger than any found position and so puts it last.
    auto rank = [&](const std::string& language) {
        return size_t(std::find(ocr.begin(), ocr.end(), language) - ocr.begin());
    };
    // The sort must be stable because the languages outside the recognition list share one rank
    // and should keep the controller's order. With recognition languages English, French and
    // sources Dutch, French, English the ranks are 2, 1, 0, and the menu reads English, French,
    // Dutch.
    std::stable_sort(sources.begin(), sources.end(),
                     [&](const std::string& a, const std::string& b) { return rank(a) < rank(b); });
    std::vector<MenuItem> sourceItems;
    for (const std::string& language : sources)
        sourceItems.push_back(Item(Localized(language), MenuAction::kSwitchSourceLang));
    // The entry for adding a recognition language is offered for the default online engine alone;
    // it opens a settings panel instead of choosing a language.
    if (engineType == dictionary::kEngineTypeDefaultOnline) {
        sourceItems.push_back(MenuItem::Separator());
        sourceItems.push_back(Item(Localized("MLS_AddNewLanguage"), MenuAction::kShowRecogntitionLanguageControlPanel));
    }

    // Target menu: for the default online engine the common languages first, then a separator.
    const std::vector<std::string> targets = dictionary_.supportDictionaryToLanguagesWithCurrentPreference();
    std::vector<MenuItem> targetItems;
    // Two passes split the targets: first the common ones in the common list's order, then the
    // rest in the controller's order. Targets Russian, French, English become English, French,
    // separator, Russian. The two tests are opposites, so no language lands in both groups.
    if (engineType == dictionary::kEngineTypeDefaultOnline) {
        for (const std::string& language : commonUseLanguagesOfOCR())
            if (Contains(targets, language)) targetItems.push_back(Item(Localized(language), MenuAction::kSwitchDestLang));
        targetItems.push_back(MenuItem::Separator());
        for (const std::string& language : targets)
            if (!Contains(commonUseLanguagesOfOCR(), language))
                targetItems.push_back(Item(Localized(language), MenuAction::kSwitchDestLang));
    } else {
        for (const std::string& language : targets)
            targetItems.push_back(Item(Localized(language), MenuAction::kSwitchDestLang));
    }

    SetLanguagePopup(state.source, std::move(sourceItems), from);
    SetLanguagePopup(state.target, std::move(targetItems), to);
    // exchangeLang makes this same check before it swaps, so the button's state and the action
    // agree.
    state.exchangeEnabled = dictionary_.isSwitchableDictionaryLanguagePairWithFromLangauge(from, to, engineType);

    // The state is stored before the host is called, so the host receives the member and not the
    // local, which has been moved from by then.
    state_ = std::move(state);
    host_.showMenus(state_);
}

// Routes a picked item to its handler. Items that stand for a choice pass on their localised
// title, which the handler matches against the keys on offer, so a title must reach this point
// unchanged. The panel items need no title.
void DictionaryViewMenus::perform(const MenuItem& item) {
    switch (item.action) {
        case MenuAction::kNone: return;
        case MenuAction::kSwitchOnlineSourceType: return switchOnlineSourceType(item.title);
        case MenuAction::kSwitchStarDictDictionary: return switchStarDictDictionary(item.title);
        case MenuAction::kSwitchLingoesDictionary: return switchLingoesDictionary(item.title);
        case MenuAction::kShowStarDictControlPanel: return showStarDictControlPanel();
        case MenuAction::kShowLingoesControlPanel: return showLingoesControlPanel();
        case MenuAction::kSwitchSourceLang: return switchSourceLang(item.title);
        case MenuAction::kShowRecogntitionLanguageControlPanel: return showRecogntitionLanguageControlPanel();
        case MenuAction::kSwitchDestLang: return switchDestLang(item.title);
    }
}

// Handlers edit a fresh object and hand it over through a setter, so a handler that returns early
// has stored nothing. Without a current preference they start from a default one, which spares
// them a null check.
std::shared_ptr<KDLanguagePreference> DictionaryViewMenus::preferenceCopy() const {
    const auto current = dictionary_.dictionaryLanguagePreference();
    return current ? std::make_shared<KDLanguagePreference>(*current) : std::make_shared<KDLanguagePreference>();
}

// The save call takes no argument and works on what the controller holds, so the new preference
// has to be set before it.
void DictionaryViewMenus::storeDictionaryPreference(std::shared_ptr<KDLanguagePreference> preference) {
    dictionary_.setDictionaryLanguagePreference(std::move(preference));
    dictionary_.saveDictionaryLanguagePreference();
}

// Changes the source language and, where needed, the target with it. Unlike a change of target,
// this clears the view and starts no lookup, as the word in the field belonged to the previous
// source language.
void DictionaryViewMenus::switchSourceLang(const std::string& title) {
    auto preference = preferenceCopy();
    const DictionaryEngineType type = preference->engineType;
    const std::string language = MatchTitle(title, dictionary_.supportDictionaryFromLanguagesWithEngineType(type));
    // Picking the current language again stops here, so the page on screen is not cleared for
    // nothing.
    if (preference->fromLanguage() == language) return;
    preference->setFromLanguage(language);
    const std::vector<std::string> targets = dictionary_.supportDictionaryToLanguagesWithEngineType(type, language);
    const dictionary::OptionalText target = preference->toLanguage();
    // The target is kept if the new source still offers it; otherwise the first one offered
    // replaces it. With targets English and French, a German target becomes English while a French
    // one stays. If none are offered, the old target is left alone.
    if ((!target || !Contains(targets, *target)) && !targets.empty()) preference->setToLanguage(targets.front());
    storeDictionaryPreference(std::move(preference));
    host_.clearUI();
    refreshLanguageButtonState();
}

// The title is matched against the targets of the current engine and source language. After
// storing, the word in the search field is looked up again, so the page follows the new target
// language.
void DictionaryViewMenus::switchDestLang(const std::string& title) {
    auto preference = preferenceCopy();
    const std::string language = MatchTitle(
        title, dictionary_.supportDictionaryToLanguagesWithEngineType(preference->engineType, preference->fromLanguage()));
    if (preference->toLanguage() == language) return;
    preference->setToLanguage(language);
    storeDictionaryPreference(std::move(preference));
    refreshLanguageButtonState();
    host_.searchDictionaryAndRefreshWebViewWithSourceString(host_.searchFieldText());
}

void DictionaryViewMenus::exchangeLang() {
    auto preference = preferenceCopy();
    // Both languages are copied out before either is set; otherwise the first setter would
    // overwrite the source language that the second one needs.
    const dictionary::OptionalText from = preference->fromLanguage(), to = preference->toLanguage();
    // The pair is tested again here and not left to the button's state, so a call from elsewhere
    // cannot store a pair the engine does not accept.
    if (!dictionary_.isSwitchableDictionaryLanguagePairWithFromLangauge(from, to, preference->engineType)) return;
    preference->setFromLanguage(to);
    preference->setToLanguage(from);
    storeDictionaryPreference(std::move(preference));
    host_.clearUI();
    refreshLanguageButtonState();
}

// Switches the online engine, fills in languages that are missing and repeats the lookup of the
// word in the search field with the new engine.
void DictionaryViewMenus::switchOnlineSourceType(const std::string& title) {
    using Controller = dictionary::KDDictionaryTranslationController;
    auto preference = preferenceCopy();
    const std::string name =
        MatchTitle(title, dictionary_.supportDictionaryEngineNames().value_or(std::vector<std::string>{}));
    const DictionaryEngineType type = name.empty() ? dictionary::kEngineTypeUnknown : Controller::engineTypeFromEngineName(name);
    // A title that matches no engine leaves the current engine in place; the steps below still run
    // with it.
    if (type != dictionary::kEngineTypeUnknown) preference->engineType = type;
    // Languages already set are kept. The source is filled in before the target because the list
    // of targets depends on the source: the other way round, the target would be picked for a
    // missing source.
    if (IsNoneOrEmpty(preference->fromLanguage())) {
        const std::vector<std::string> sources = dictionary_.supportDictionaryFromLanguagesWithEngineType(preference->engineType);
        if (!sources.empty()) preference->setFromLanguage(sources.front());
    }
    if (IsNoneOrEmpty(preference->toLanguage())) {
        const std::vector<std::string> targets =
            dictionary_.supportDictionaryToLanguagesWithEngineType(preference->engineType, preference->fromLanguage());
        if (!targets.empty()) preference->setToLanguage(targets.front());
    }
    storeDictionaryPreference(std::move(preference));
    refreshLanguageButtonState();
    host_.searchDictionaryAndRefreshWebViewWithSourceString(host_.searchFieldText());
}

// Shared by StarDict and Lingoes. Choosing a dictionary changes two preferences: the engine type
// in the language preference and the current dictionary in that engine's own preference. The
// source and target languages stay as they were.
void DictionaryViewMenus::switchUserDictionary(const std::string& title, DictionaryEngineType engineType) {
    const bool starDict = engineType == dictionary::kEngineTypeStarDict;
    const auto current = starDict ? dictionary_.starDictPreference() : dictionary_.lingoesPreference();
    if (!current) return;
    dictionary::SpecialDictionaryModelRef chosen;
    // Dictionaries are found by display name, so of two with the same name the first in the array
    // is chosen.
    for (const dictionary::SpecialDictionaryModelRef& model : current->dictionaryModelArray)
        if (model && model->displayName == title) {
            chosen = model;
            break;
        }
    // This comes before the first setter, so an unknown title or a model without an identifier
    // leaves both preferences untouched.
    if (!chosen || !chosen->dictionaryID) return;
    auto dictionaries = std::make_shared<KDSpecialDictionaryPreference>(*current);
    dictionaries->currentDictionaryID = chosen->dictionaryID;
    auto preference = preferenceCopy();
    preference->engineType = engineType;
    // Both preferences are set before either is saved and before the menus are refreshed, since
    // the refresh takes the engine from one and the dictionary's name from the other.
    dictionary_.setDictionaryLanguagePreference(std::move(preference));
    if (starDict) {
        dictionary_.setStarDictPreference(std::move(dictionaries));
        dictionary_.saveDictionaryLanguagePreference();
        dictionary_.saveStarDictPreference();
    } else {
        dictionary_.setLingoesPreference(std::move(dictionaries));
        dictionary_.saveDictionaryLanguagePreference();
        dictionary_.saveLingoesPreference();
    }
    refreshLanguageButtonState();
    host_.searchDictionaryAndRefreshWebViewWithSourceString(host_.searchFieldText());
}

void DictionaryViewMenus::switchStarDictDictionary(const std::string& title) {
    switchUserDictionary(title, dictionary::kEngineTypeStarDict);
}

void DictionaryViewMenus::switchLingoesDictionary(const std::string& title) {
    switchUserDictionary(title, dictionary::kEngineTypeLingoes);
}

void DictionaryViewMenus::showStarDictControlPanel() { host_.requestShowStarDictSettingPanel(); }

void DictionaryViewMenus::showLingoesControlPanel() { host_.requestShowLingoesSettingPanel(); }

// The refresh comes first so that the source popup's title is set from the stored language again
// before the host is asked for the panel.
void DictionaryViewMenus::showRecogntitionLanguageControlPanel() {
    refreshLanguageButtonState();
    host_.requestShowRecognitionLanguageSettingPanel();
}

// Picks three buttons in display order: Google, a video service, then a reference service. The
// locale decides the second, and the wiki preference can replace the third with NE in either
// region. For the CN region with NE the list is Google, Soku, NE; elsewhere without NE it is
// Google, Youtube, Wiki.
std::vector<WebSearchService> DictionaryViewMenus::refreshSearchToolButtonState() {
    const bool ne = PreferenceController::wikiSource() == kWikiSourceNE;
    std::vector<WebSearchService> visible{WebSearchService::kGoogle};
    if (foundation::KDSystemInfoController::locale() == foundation::KDSystemInfoController::kRegionCN) {
        visible.push_back(WebSearchService::kSoku);
        visible.push_back(ne ? WebSearchService::kNE : WebSearchService::kBaidu);
    } else {
        visible.push_back(WebSearchService::kYoutube);
        visible.push_back(ne ? WebSearchService::kNE : WebSearchService::kWiki);
    }
    host_.showSearchButtons(visible);
    return visible;
}

// Takes the search field's text as it is at the moment of the click and leaves the escaping to
// webSearchURL. Returns false without a toolkit, otherwise what OpenUrl reports. Empty text is not
// filtered out, so the address then ends at the query key.
bool DictionaryViewMenus::openSearch(WebSearchService service) {
    platform::gui::Gui* gui = platform::gui::DefaultGui();
    return gui && gui->OpenUrl(webSearchURL(service, host_.searchFieldText()));
}

}  // namespace lexiscope::ui
