// Word services of the alphabetic passes (see word_services.h): the next word
// of a line as lower-cased text, the instance's word test and digit counts.
// What differs between instances (word length, which classes end a word, how
// capitals fold) is one row of a policy table.
#include "engine/alphabetic/word_services.h"

#include <cstring>

#include "engine/alphabetic/instances/central_european_words.h"
#include "engine/alphabetic/instances/script_runs.h"
#include "engine/alphabetic/instances/turkish_words.h"

#include "engine/alphabetic/class_tables.h"
#include "engine/alphabetic/instance_profile.h"
#include "engine/base/letter_case.h"

namespace lexiscope::alphabetic {
namespace {

// A record that can be part of a word: no separator, a word class read.
bool IsWordRecord(InstanceId instance, const GlyphRecord* r) {
    return r != nullptr && !r->separator && IsWordClass(instance, r->candidates.classes[0]);
}

uint8_t FoldedCode(InstanceId id, int cls) {
    return FoldWordCode(id, static_cast<uint8_t>(ClassCode(id, cls) & 0xFF));
}

}  // namespace

bool IsWordClass(InstanceId instance, int cls) {
    const WordPolicy& policy = ProfileOf(instance).words;
    if (cls < 0) return false;
    if (cls >= kFirstSymbolClass && cls <= policy.lastNonWordClass) return false;
    if (cls <= policy.lastNonWordClass || policy.endingCodes == nullptr) return true;
    const uint8_t code = static_cast<uint8_t>(ClassCode(instance, cls) & 0xFF);
    return code == 0 || std::strchr(policy.endingCodes, static_cast<char>(code)) == nullptr;
}

uint8_t FoldWordCode(InstanceId instance, uint8_t code) {
    const WordPolicy& policy = ProfileOf(instance).words;
    if (policy.fold == WordFold::kCodePage) return base::ToLowerForLanguage(policy.caseLanguage, code);
    if (policy.fold == WordFold::kGreek) return gr::FoldGreekByte(code);
    if (policy.fold == WordFold::kTurkish) return tr::FoldTurkish(code);
    if (policy.fold == WordFold::kCentralEuropean) return eeu::ToLowerCp1250(code);
    return code >= 'A' && code <= 'Z' ? static_cast<uint8_t>(code + ('a' - 'A')) : code;
}

int ExtractNextWord(InstanceId instance, GlyphRecord* first, GlyphRecord** wordFirst, GlyphRecord** afterWord,
                    char* text, bool slashJoin) {
    const WordPolicy& policy = ProfileOf(instance).words;
    GlyphRecord* r = first;
    while (r != nullptr && !IsWordRecord(instance, r)) r = r->next;
    if (wordFirst != nullptr) *wordFirst = r;
    int length = 0;
    GlyphRecord* after = nullptr;
    for (; r != nullptr; r = r->next) {
        if (!IsWordRecord(instance, r)) {
            // On an italic line a '/' between two word characters joins them.
            const bool joins = slashJoin && !r->separator && ClassCode(instance, r->candidates.classes[0]) == '/' &&
                               IsWordRecord(instance, r->next);
            if (!joins) {
                after = r->next;
                break;
            }
        }
        if (length < policy.maxLetters) {
            if (text != nullptr) text[length] = static_cast<char>(FoldedCode(instance, r->candidates.classes[0]));
            ++length;
        }
    }
    if (text != nullptr) text[length] = '\0';
    if (afterWord != nullptr) *afterWord = after;
    return 1;
}

int IsDictionaryWord(InstanceId instance, int16_t mode, const char* word) {
    // An instance without a word module knows no word.
    const auto accepts = ProfileOf(instance).acceptsWord;
    return accepts != nullptr && word != nullptr && accepts(mode, word) == 1 ? 1 : -1;
}

namespace {

// Code-page letters of a second script start here (Greek and Cyrillic alike).
constexpr uint8_t kFirstScriptCode = 0xC0;

}  // namespace

char WordLetterAcrossScripts(InstanceId instance, char letter) {
    const auto scriptLetter = ProfileOf(instance).scriptLetterOf;
    if (scriptLetter == nullptr) return letter;
    return static_cast<char>(FoldWordCode(instance, scriptLetter(static_cast<uint8_t>(letter))));
}

int IsKnownAcrossScripts(InstanceId instance, int16_t mode, const char* word) {
    if (IsDictionaryWord(instance, mode, word) == 1) return 1;
    const auto scriptLetter = ProfileOf(instance).scriptLetterOf;
    if (scriptLetter == nullptr || word == nullptr) return -1;
    char mapped[kWordTextCapacity];
    bool latin = false, native = false;
    int n = 0;
    for (; word[n] != '\0' && n + 1 < kWordTextCapacity; ++n) {
        const uint8_t c = static_cast<uint8_t>(word[n]);
        if (c >= kFirstScriptCode) native = true;
        else if ((c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z')) latin = true;
        mapped[n] = static_cast<char>(scriptLetter(c));
    }
    if (word[n] != '\0' || !latin || !native) return -1;
    mapped[n] = '\0';
    return IsDictionaryWord(instance, mode, mapped);
}

int CountDigits(const char* text) {
    int n = 0;
    for (; text && *text; ++text) n += IsAsciiDigit(static_cast<uint8_t>(*text));
    return n;
}

int CountDigitsOutsideSpan(const char* word, int start, int n) {
    int count = 0;
    for (int i = 0; word && word[i]; ++i) {
        if ((i < start || i > start + n - 1) && IsAsciiDigit(static_cast<uint8_t>(word[i]))) ++count;
    }
    return count;
}

}  // namespace lexiscope::alphabetic
