// The StarDict engine: dictionary folder -> open index and text -> up to three
// definitions -> one HTML fragment -> close.
#include "app/dictionary/stardict_engine.h"

#include <sys/stat.h>

#include <atomic>
#include <memory>
#include <string_view>

#include "app/ocr/kd_ocr_controller.h"
#include "platform/xml_library.h"

namespace lexiscope::dictionary {

namespace {

// Looks a word up in a StarDict folder and turns the definitions into one HTML fragment. A
// registered repository maps the dictionary id to a folder; the OCR bridge then opens the index
// and text files, answers the word and closes them again, all under one process-wide mutex. Each
// definition is then formatted by its markers: tagged ones are renamed, parsed as XML and reduced
// to their leaf texts, others are escaped as plain text. The repository must be set before the
// first lookup, or no folder can be found.
constexpr const char* kDomain = "StarDictDictionaryTranslationEngine";
constexpr const char* kDefaultFileName = "dict";

// The slot holds a plain pointer and owns nothing, so a registered repository must outlive its
// use. Being atomic, it can be set on one thread and read on another.
std::atomic<const BaseDictionaryDataSourceRepositoryProtocol*>& RepositorySlot() {
    static std::atomic<const BaseDictionaryDataSourceRepositoryProtocol*> repository{nullptr};
    return repository;
}

void ReplaceAll(std::string& text, std::string_view from, std::string_view to) {
    // An empty pattern would match at every position and the loop would not end.
    if (from.empty()) return;
    size_t at = 0;
    while ((at = text.find(from, at)) != std::string::npos) {
        text.replace(at, from.size(), to);
        // Searching goes on after the inserted text, so a replacement is not itself replaced: with
        // "<<" to "[", "<<<" becomes "[<".
        at += to.size();
    }
}

bool IsDirectory(const std::string& path) {
    struct stat st {};
    return ::stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// The element names of tagged definitions, renamed to ASCII before parsing;
// each text includes its closing ">" so that opening and closing tags change alike.
struct Renaming {
    const char* from;
    const char* to;
};
// Forms with and without the attribute share one new name because a closing tag carries no
// attribute: "<单词原型 索引类型='数字'>" and "</单词原型>" become "<WordPrototype>" and "</WordPrototype>",
// which match. The attribute is dropped, and it is recognised only in exactly this spelling.
constexpr Renaming kElementRenamings[] = {
    {"单词解释块>", "WordBlock>"},
    {"基本词义>", "BasicMeaning>"},
    {"词性变化>", "Lexical>"},
    {"继承用法>", "Inheritance>"},
    {"习惯用语>", "Speaking>"},
    {"特殊用法>", "SpecialUsage>"},
    {"参考词汇>", "ReferenceGlossary>"},
    {"单词项>", "WordEntries>"},
    {"单词原型 索引类型='数字'>", "WordPrototype>"},
    {"单词原型>", "WordPrototype>"},
    {"单词音标>", "WordPhonetic>"},
    {"词典音标>", "DictPhonetic>"},
    {"单词词性>", "WordSpeech>"},
    {"解释项>", "ExplainItems>"},
    {"例句 索引类型='数字'>", "ExampleType>"},
    {"<例句>", "<ExampleType>"},
    {"</例句>", "</ExampleType>"},
    {"例句原型>", "ExampleOrg>"},
    {"例句解释>", "ExampleTran>"},
    {"相关词>", "RelatedWords>"},
    {"<解释项 索引类型='圆点'>", "<ExplainItems>"},
    {"预解释> ", "ExplainItems>"},
};

using platform::XmlLibrary;

// unique_ptr calls this only for a non-null document, and FormatTaggedDefinition gets one only
// after it has found the library present.
struct XmlDocFree {
    void operator()(xmlDoc* doc) const { platform::Xml()->FreeDoc(doc); }
};

// Appends the text value of every childless node below and including `node`,
// in document order, each escaped and followed by "<br>".
void AppendLeafTexts(const XmlLibrary& xml, const xmlNode* node, std::string& out) {
    // The loop walks the siblings and the recursion walks the children, so the stack grows with
    // the nesting depth and not with the number of nodes.
    for (; node; node = node->next) {
        if (node->children) {
            AppendLeafTexts(xml, node->children, out);
            continue;
        }
        // The content is a copy that the caller owns; it has to go back through the library's own
        // Free.
        xmlChar* content = xml.NodeGetContent(node);
        if (content) {
            out += EscapeHTML(reinterpret_cast<const char*>(content));
            xml.Free(content);
        }
        // The break is added even for a leaf without content: "<a>x</a><b/>" inside the root gives
        // "x<br><br>".
        out += "<br>";
    }
}

std::string FormatTaggedDefinition(std::string markup) {
    for (const Renaming& r : kElementRenamings) ReplaceAll(markup, r.from, r.to);
    // No network, no external DTD, no entity substitution; whitespace and CDATA kept.
    const int options = XML_PARSE_NONET | XML_PARSE_NOERROR | XML_PARSE_NOWARNING;
    const XmlLibrary* xml = platform::Xml();
    if (!xml) return std::string();
    std::unique_ptr<xmlDoc, XmlDocFree> doc(
        xml->ReadMemory(markup.data(), int(markup.size()), nullptr, "UTF-8", options));
    // Markup that is not well-formed gives no document, and the definition then adds no text; the
    // same empty string stands for a missing library.
    if (!doc) return std::string();
    const xmlNode* root = xml->DocGetRootElement(doc.get());
    if (!root) return std::string();
    std::string out;
    // The root alone: its siblings (comments, processing instructions) are not part of the walk.
    if (!root->children) {
        xmlChar* content = xml->NodeGetContent(root);
        if (content) {
            out += EscapeHTML(reinterpret_cast<const char*>(content));
            xml->Free(content);
        }
        out += "<br>";
    } else {
        // The walk starts at the first child, since starting at the root would also follow the
        // root's own siblings.
        AppendLeafTexts(*xml, root->children, out);
    }
    return out;
}

}  // namespace

void SetClassOfDataSourceRepository(const BaseDictionaryDataSourceRepositoryProtocol* repository) {
    RepositorySlot().store(repository);
}

const BaseDictionaryDataSourceRepositoryProtocol* ClassOfDataSourceRepository() { return RepositorySlot().load(); }

std::optional<std::string> UserDictionaryFolder(bool starDict, const std::string& domain,
                                                const std::string& dictionaryID, foundation::KDErrorRef* error) {
    const BaseDictionaryDataSourceRepositoryProtocol* repository = ClassOfDataSourceRepository();
    if (!repository) {
        if (error)
            *error = foundation::KDError::errorWithDomain(domain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                                          foundation::kKDErrorMessageParameterInvalidity,
                                                          std::string("classOfRepository is nil"));
        return std::nullopt;
    }
    const std::optional<std::string> folder = starDict
                                                  ? repository->dbPathOfStarDictWithDictionaryID(dictionaryID, error)
                                                  : repository->dbPathOfLingoesWithDictionaryID(dictionaryID, error);
    if (!folder) return std::nullopt;
    // The slash is added here so that callers can append a file name directly.
    return *folder + "/";
}

// The mutex is recursive, so a thread that already holds it can call dictionaryWithString, which
// locks it again, without blocking itself.
std::recursive_mutex& StarDictEngineMutex() {
    static std::recursive_mutex mutex;
    return mutex;
}

StarDictDictionaryTranslationEngine& StarDictDictionaryTranslationEngine::sharedInstance() {
    static StarDictDictionaryTranslationEngine engine;
    return engine;
}

std::optional<std::string> StarDictDictionaryTranslationEngine::dictionaryDirectoryPathWithDictionaryID(
    const std::string& dictionaryID, foundation::KDErrorRef* error) {
    return UserDictionaryFolder(true, kDomain, dictionaryID, error);
}

std::optional<std::string> StarDictDictionaryTranslationEngine::dictionaryWithString(const std::string& word,
                                                                                     const std::string& dictionaryID,
                                                                                     foundation::KDErrorRef* error) {
    // With the default name the files opened are "dict.idx" and "dict.dict" in the dictionary's
    // folder.
    return dictionaryWithString(word, dictionaryID, kDefaultFileName, error);
}

std::optional<std::string> StarDictDictionaryTranslationEngine::dictionaryWithString(const std::string& word,
                                                                                     const std::string& dictionaryID,
                                                                                     const std::string& fileName,
                                                                                     foundation::KDErrorRef* error) {
    // The lock covers open, lookup and close as one unit. The bridge is a shared instance and its
    // calls take no handle, so another thread in between could query or close the wrong
    // dictionary.
    std::lock_guard<std::recursive_mutex> lock(StarDictEngineMutex());
    const std::optional<std::string> folder = dictionaryDirectoryPathWithDictionaryID(dictionaryID, error);
    if (!folder) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, true, false, "dictionary is nil");
        return std::nullopt;
    }
    if (!IsDirectory(*folder)) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, false, false, "dictionary directory path does not exist:%s",
                                       folder->c_str());
        return std::nullopt;
    }
    ocr::KDOCRController& bridge = ocr::KDOCRController::sharedInstance();
    if (!bridge.openStarDictFileMappingWithIdxFile(*folder + fileName + ".idx", *folder + fileName + ".dict", error)) {
        foundation::KDError::makeError(error, kDomain, foundation::kKDErrorCodeParameterInvalidity, __LINE__,
                                       std::nullopt, true, false, "openStarDictFileMappingWithIdxFile failed");
        return std::nullopt;
    }
    const std::optional<std::vector<std::string>> definitions =
        bridge.dictionaryResultArrayFromStarDictWithSourcePhrase(word, error);
    // The mapping is closed whether or not the lookup found anything; the definitions are strings
    // held here, so formatting can follow the close.
    bridge.closeStarDictFileMapping();
    // A failed or fruitless lookup still returns a value, the empty string; none is returned only
    // when the folder or the files cannot be opened.
    return sharedInstance().formattedStarDictResultWithResultArray(definitions);
}

std::string FormatStarDictDefinition(const std::string& definition) {
    const bool hasWord = definition.find("<word>") != std::string::npos;
    // XML allows a single root, so the wrapper lets several "<word>" elements stand side by side.
    // This test comes first and wins when both markers occur.
    if (hasWord)
        return FormatTaggedDefinition("<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<wordNet>" + definition +
                                      "</wordNet>");
    if (definition.find("<单词解释块>") == std::string::npos) {
        std::string text = definition;
        // The double brackets must be replaced before escaping, which would turn them into
        // entities, and the line breaks after it, or "<br>" would be escaped too: "<<n>> a<b"
        // followed by a new line gives "[n] a&lt;b<br>".
        ReplaceAll(text, "<<", "[");
        ReplaceAll(text, ">>", "]");
        text = EscapeHTML(text);
        ReplaceAll(text, "\n", "<br>");
        return text;
    }
    // No wrapper is added here, so the definition itself must have a single root element.
    return FormatTaggedDefinition(definition);
}

std::string StarDictDictionaryTranslationEngine::formattedStarDictResultWithResultArray(
    const std::optional<std::vector<std::string>>& results) const {
    std::string out;
    if (!results) return out;
    // Every definition is followed by a break, the last one and empty ones included: "a" and "b"
    // give "a<br>b<br>".
    for (const std::string& definition : *results) {
        out += FormatStarDictDefinition(definition);
        out += "<br>";
    }
    return out;
}

}  // namespace lexiscope::dictionary
