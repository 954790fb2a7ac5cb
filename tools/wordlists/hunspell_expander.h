// Hunspell affix expansion for the word-list builder: turns the stems of a
// hunspell dictionary into the word forms its affix rules make, so that a
// list of a language without suffix rules in the engine knows inflected
// words. Deterministic: the same .dic and .aff give the same forms in the
// same order.
//
//   AffixRules, ReadAffixRules    the .aff file: flag form, aliases, PFX / SFX rules
//   ReadHunspellStems             the .dic file: stems and their flags
//   ExpandStem                    the forms of one stem, in a fixed order
//   ShortestDirectForms           the forms of one stem with one affix, shortest first
//   ExpandDictionary              every stem's forms, capped, stems first
//
// Notes
//  1. Lines are split into fields on their bytes (space and tab), then each
//     field is read by what it holds: text (stems, strip and add strings,
//     conditions, every other directive) is decoded from the SET encoding
//     into UTF-32 code points, so conditions of UTF-8 files compare per
//     letter; flag fields are read in the FLAG form on their bytes. The
//     forms are handed back as UTF-8.
//  2. Flags: one byte each (the default, whatever the SET encoding), two
//     bytes each ("FLAG long"), comma-separated numbers 0..65535 ("FLAG num")
//     or UTF-8 characters ("FLAG UTF-8"). A UTF-8 file without a FLAG line
//     whose PFX / SFX classes are each one letter, one of them of several
//     bytes ("SFX í Y 23"), writes its flags as letters and is read as
//     "FLAG UTF-8"; byte by byte, two such classes starting with the same
//     byte would merge. With "AF" aliases every flag field
//     of the .dic and of a rule's continuation is an alias number. Stems
//     marked NEEDAFFIX or ONLYINCOMPOUND are not words by themselves;
//     FORBIDDENWORD stems are dropped, and so are forms whose rule carries
//     NEEDAFFIX, ONLYINCOMPOUND or CIRCUMFIX.
//  3. Order of one stem's forms: the stem, its prefixes, its suffixes (each
//     with the cross-product prefixes), then the suffixes' continuation
//     suffixes (one level). Rules apply in file order.
//     A language whose rules make hundreds of forms of every stem, derivations
//     first (Hungarian, Czech), takes its forms shortest first instead: the stem,
//     then the forms of one prefix, one suffix or one crossed pair, ordered
//     by length, then code points, without repeats. The common inflections
//     are the short ones; the rule order would fill a stem's share of the
//     cap with long derivations before its plural. A language whose reader
//     finds a prefixed word by the four or more letters after its prefix
//     (Hungarian) takes such forms after all the others, so that a stem's
//     share goes to the forms the reader cannot find another way. Hungarian
//     also takes, among them, the continuation suffixes (one level) of its
//     six shortest suffixed forms whose rule has any: the inflections of a
//     derived word ("futtatása", "kapcsolók", "listáját") are two suffixes
//     deep.
//  4. Cap: round r takes the r-th form of every stem in dictionary order;
//     the round that would pass the cap is filled shortest form first (ties
//     by bytes), so the result never depends on hash order. A stem gives at
//     most a set number of forms (64 unless the list says otherwise), the
//     rounds' bound where the cap is not reached first.
//  5. A line that does not read (text not in the SET encoding, a flag field
//     not in the FLAG form, an unknown alias, a rule outside its block, an
//     unknown SET or FLAG value) stops the reading with the file and line
//     number in the error. Comments and the descriptive NAME, HOME and
//     VERSION lines are free text nothing reads, so they are not decoded.
#pragma once


#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <string>
#include <unordered_set>
#include <vector>

#include "tools/iconv_converter.h"

namespace lexiscope::tools {

using Flag = uint32_t;
constexpr Flag kNoFlag = 0xFFFFFFFF;  // a directive the file does not set

struct AffixRule {
    std::u32string strip;
    std::u32string add;
    std::vector<std::vector<std::pair<bool, std::u32string>>> condition;  // per position: (negated, letters); empty: any
    std::vector<Flag> continuation;
};

struct AffixClass {
    bool cross = false;
    std::vector<AffixRule> rules;
};

struct AffixRules {
    enum class FlagForm { kChar, kLong, kNum, kUtf8 } flagForm = FlagForm::kChar;
    std::vector<std::vector<Flag>> aliases;  // AF entries, numbered from 1
    std::map<Flag, AffixClass> prefixes;
    std::map<Flag, AffixClass> suffixes;
    Flag needAffix = kNoFlag, onlyInCompound = kNoFlag, forbidden = kNoFlag, circumfix = kNoFlag;
    std::string encoding = "ISO-8859-1";
};

// Bytes of one encoding to UTF-32 code points.
class TextDecoder {
public:
    explicit TextDecoder(const std::string& encoding) : toUtf32_("UTF-32LE", encoding.c_str()) {}
    bool ok() const { return toUtf32_.ok(); }

    // False when the bytes are not text of the encoding.
    bool Decode(const std::string& bytes, std::u32string& out) {
        out.clear();
        if (!ok()) return false;
        if (bytes.empty()) return true;
        const std::string units = toUtf32_.Convert(bytes);
        if (units.empty()) return false;
        const size_t n = units.size() / 4;
        out.resize(n);
        for (size_t i = 0; i < n; ++i)
            out[i] = static_cast<char32_t>(static_cast<uint8_t>(units[4 * i]) |
                                           (static_cast<uint8_t>(units[4 * i + 1]) << 8) |
                                           (static_cast<uint8_t>(units[4 * i + 2]) << 16) |
                                           (static_cast<uint32_t>(static_cast<uint8_t>(units[4 * i + 3])) << 24));
        return true;
    }

private:
    Converter toUtf32_;
};

inline std::string ToUtf8(const std::u32string& s) {
    std::string out;
    for (char32_t c : s) {
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

// Fields of a line, split on its space and tab bytes.
inline std::vector<std::string> SplitFields(const std::string& line) {
    std::vector<std::string> fields;
    std::string cur;
    for (char c : line) {
        if (c == ' ' || c == '\t') {
            if (!cur.empty()) fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) fields.push_back(cur);
    return fields;
}

inline bool IsDecimal(const std::string& s) {
    return !s.empty() && std::all_of(s.begin(), s.end(), [](char c) { return c >= '0' && c <= '9'; });
}

// Flags of a flag field in the file's flag form (aliases not resolved);
// false when the field is not written in that form.
inline bool ParseFlags(const AffixRules& rules, const std::string& field, std::vector<Flag>& flags) {
    flags.clear();
    switch (rules.flagForm) {
        case AffixRules::FlagForm::kChar:
            for (char c : field) flags.push_back(static_cast<uint8_t>(c));
            return true;
        case AffixRules::FlagForm::kLong:
            if (field.size() % 2 != 0) return false;
            for (size_t i = 0; i < field.size(); i += 2)
                flags.push_back((static_cast<Flag>(static_cast<uint8_t>(field[i])) << 8) |
                                static_cast<uint8_t>(field[i + 1]));
            return true;
        case AffixRules::FlagForm::kNum: {
            size_t start = 0;
            while (start <= field.size() && !field.empty()) {
                size_t comma = field.find(',', start);
                if (comma == std::string::npos) comma = field.size();
                const std::string number = field.substr(start, comma - start);
                if (!IsDecimal(number) || number.size() > 5) return false;
                const Flag value = static_cast<Flag>(std::stoul(number));
                if (value > 65535) return false;
                flags.push_back(value);
                start = comma + 1;
            }
            return true;
        }
        case AffixRules::FlagForm::kUtf8: {
            std::u32string letters;
            TextDecoder utf8("UTF-8");
            if (!utf8.Decode(field, letters)) return false;
            for (char32_t c : letters) flags.push_back(static_cast<Flag>(c));
            return true;
        }
    }
    return false;
}

// A flag field of the .dic or of a rule's continuation: an alias number when
// the file has aliases, else flags. False when it does not read.
inline bool ResolveFlags(const AffixRules& rules, const std::string& field, std::vector<Flag>& flags) {
    if (rules.aliases.empty()) return ParseFlags(rules, field, flags);
    flags.clear();
    if (!IsDecimal(field) || field.size() > 9) return false;
    const size_t index = std::stoul(field);
    if (index < 1 || index > rules.aliases.size()) return false;
    flags = rules.aliases[index - 1];
    return true;
}

// Positions of a condition; false when a bracket is not closed.
inline bool ParseCondition(const std::u32string& text,
                           std::vector<std::vector<std::pair<bool, std::u32string>>>& positions) {
    positions.clear();
    if (text == U".") return true;
    for (size_t i = 0; i < text.size(); ++i) {
        if (text[i] == U'[') {
            size_t j = i + 1;
            bool negated = false;
            if (j < text.size() && text[j] == U'^') {
                negated = true;
                ++j;
            }
            std::u32string set;
            while (j < text.size() && text[j] != U']') set += text[j++];
            if (j >= text.size()) return false;
            positions.push_back({{negated, set}});
            i = j;
        } else if (text[i] == U'.') {
            positions.push_back({});
        } else {
            positions.push_back({{false, std::u32string(1, text[i])}});
        }
    }
    return true;
}

inline bool PositionMatches(const std::vector<std::pair<bool, std::u32string>>& position, char32_t c) {
    if (position.empty()) return true;
    const auto& [negated, set] = position.front();
    const bool in = set.find(c) != std::u32string::npos;
    return negated ? !in : in;
}

// The iconv name of a SET value.
inline std::string AffixEncodingName(const std::string& set) {
    if (set == "ISO8859-1") return "ISO-8859-1";
    if (set == "ISO8859-2") return "ISO-8859-2";
    if (set == "ISO8859-7") return "ISO-8859-7";
    if (set == "microsoft-cp1251") return "CP1251";
    return set;
}

// Directives whose value is one flag.
inline bool IsSingleFlagDirective(const std::string& key) {
    static const std::set<std::string> keys = {
        "NEEDAFFIX",      "PSEUDOROOT",         "ONLYINCOMPOUND",     "FORBIDDENWORD", "CIRCUMFIX",
        "KEEPCASE",       "NOSUGGEST",          "SUBSTANDARD",        "WARN",          "FORCEUCASE",
        "LEMMA_PRESENT",  "COMPOUNDFLAG",       "COMPOUNDBEGIN",      "COMPOUNDFIRST", "COMPOUNDMIDDLE",
        "COMPOUNDEND",    "COMPOUNDLAST",       "COMPOUNDPERMITFLAG", "COMPOUNDFORBIDFLAG",
        "COMPOUNDROOT",   "ONLYROOT"};
    return keys.count(key) != 0;
}

// Reads the .aff file (notes 1, 2 and 5). False when it cannot be opened,
// or, with `error` set to "path:line: what", when a line does not read.
inline bool ReadAffixRules(const std::string& path, AffixRules& rules, std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
    }
    auto fail = [&](size_t index, const std::string& what) {
        error = path + ":" + std::to_string(index + 1) + ": " + what;
        return false;
    };
    // SET and FLAG first: they decide how every other line reads.
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitFields(lines[i]);
        if (f.empty()) continue;
        if (f[0] == "SET") {
            if (f.size() < 2) return fail(i, "SET without an encoding");
            rules.encoding = AffixEncodingName(f[1]);
            if (!TextDecoder(rules.encoding).ok()) return fail(i, "unknown encoding " + f[1]);
        } else if (f[0] == "FLAG") {
            if (f.size() < 2) return fail(i, "FLAG without a form");
            if (f[1] == "long") rules.flagForm = AffixRules::FlagForm::kLong;
            else if (f[1] == "num") rules.flagForm = AffixRules::FlagForm::kNum;
            else if (f[1] == "UTF-8") rules.flagForm = AffixRules::FlagForm::kUtf8;
            else return fail(i, "unknown flag form " + f[1]);
        }
    }
    TextDecoder decoder(rules.encoding);
    std::u32string text;
    if (rules.flagForm == AffixRules::FlagForm::kChar && rules.encoding == "UTF-8") {
        // A UTF-8 file that names an affix class with a letter of several
        // bytes writes its flags as letters (note 2).
        bool multiByte = false, allLetters = true;
        TextDecoder utf8("UTF-8");
        for (const std::string& l : lines) {
            const std::vector<std::string> f = SplitFields(l);
            if (f.size() < 2 || (f[0] != "PFX" && f[0] != "SFX")) continue;
            multiByte = multiByte || f[1].size() > 1;
            allLetters = allLetters && utf8.Decode(f[1], text) && text.size() == 1;
        }
        if (multiByte && allLetters) rules.flagForm = AffixRules::FlagForm::kUtf8;
    }
    // Aliases next: rule continuations refer to them.
    bool aliasHeader = false;
    size_t aliasCount = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitFields(lines[i]);
        if (f.empty() || f[0] != "AF") continue;
        if (f.size() < 2) return fail(i, "AF without a value");
        if (!aliasHeader) {
            aliasHeader = true;  // "AF count"
            if (!IsDecimal(f[1]) || f[1].size() > 9) return fail(i, "AF count is not a number");
            aliasCount = std::stoul(f[1]);
            continue;
        }
        if (rules.aliases.size() >= aliasCount) return fail(i, "more AF entries than the AF count");
        std::vector<Flag> flags;
        if (!ParseFlags(rules, f[1], flags)) return fail(i, "AF entry not in the flag form");
        rules.aliases.push_back(std::move(flags));
    }
    if (rules.aliases.size() != aliasCount)
        return fail(lines.size() - 1, "fewer AF entries than the AF count");

    // The open PFX / SFX block: its directive, flag and rules still to come.
    std::string blockKey;
    Flag blockFlag = 0;
    size_t blockLeft = 0;
    size_t blockLine = 0;
    for (size_t i = 0; i < lines.size(); ++i) {
        const std::vector<std::string> f = SplitFields(lines[i]);
        if (f.empty() || f[0][0] == '#') continue;
        const std::string& key = f[0];
        if (key == "NAME" || key == "HOME" || key == "VERSION") continue;  // free text
        const bool affix = key == "PFX" || key == "SFX";
        if (blockLeft > 0 && !affix)
            return fail(i, "expected " + std::to_string(blockLeft) + " more " + blockKey + " rules of line " +
                               std::to_string(blockLine + 1));
        if (key == "SET" || key == "FLAG" || key == "AF") continue;  // read above
        if (IsSingleFlagDirective(key)) {
            std::vector<Flag> flags;
            if (f.size() < 2 || !ParseFlags(rules, f[1], flags) || flags.size() != 1)
                return fail(i, key + " needs one flag");
            if (key == "NEEDAFFIX" || key == "PSEUDOROOT") rules.needAffix = flags.front();
            else if (key == "ONLYINCOMPOUND") rules.onlyInCompound = flags.front();
            else if (key == "FORBIDDENWORD") rules.forbidden = flags.front();
            else if (key == "CIRCUMFIX") rules.circumfix = flags.front();
            continue;
        }
        if (key == "COMPOUNDRULE" && f.size() >= 2 && !IsDecimal(f[1])) {
            // A pattern of flags with * and ?; long and numeric flags in parentheses.
            std::string flagsOnly;
            bool ok = true;
            if (rules.flagForm == AffixRules::FlagForm::kLong || rules.flagForm == AffixRules::FlagForm::kNum) {
                size_t k = 0;
                while (ok && k < f[1].size()) {
                    if (f[1][k] == '*' || f[1][k] == '?') {
                        ++k;
                        continue;
                    }
                    const size_t close = f[1].find(')', k);
                    ok = f[1][k] == '(' && close != std::string::npos;
                    std::vector<Flag> flags;
                    ok = ok && ParseFlags(rules, f[1].substr(k + 1, close - k - 1), flags) && flags.size() == 1;
                    k = close + 1;
                }
            } else {
                for (char c : f[1])
                    if (c != '*' && c != '?') flagsOnly += c;
                std::vector<Flag> flags;
                ok = ParseFlags(rules, flagsOnly, flags);
            }
            if (!ok) return fail(i, "COMPOUNDRULE pattern not in the flag form");
            continue;
        }
        if (key == "CHECKCOMPOUNDPATTERN" || key == "SYLLABLENUM") {
            // Text fields, with flags after a slash (CHECKCOMPOUNDPATTERN) or a
            // field of flags (SYLLABLENUM).
            for (size_t k = 1; k < f.size() && f[k][0] != '#'; ++k) {
                std::vector<Flag> flags;
                if (key == "SYLLABLENUM") {
                    if (!ParseFlags(rules, f[k], flags)) return fail(i, "SYLLABLENUM flags not in the flag form");
                    continue;
                }
                const size_t slash = f[k].find('/');
                if (!decoder.Decode(f[k].substr(0, slash), text))
                    return fail(i, "text not in the encoding " + rules.encoding);
                if (slash != std::string::npos && !ParseFlags(rules, f[k].substr(slash + 1), flags))
                    return fail(i, "flags not in the flag form");
            }
            continue;
        }
        if (!affix) {
            // Every other directive holds text.
            if (!decoder.Decode(lines[i], text)) return fail(i, "text not in the encoding " + rules.encoding);
            continue;
        }
        std::vector<Flag> flag;
        if (f.size() < 4) return fail(i, key + " line with fewer than four fields");
        if (!ParseFlags(rules, f[1], flag) || flag.size() != 1) return fail(i, key + " needs one flag");
        auto& table = key == "PFX" ? rules.prefixes : rules.suffixes;
        if (blockLeft == 0) {
            // "PFX flag Y|N count" opens a block of count rules.
            if ((f[2] != "Y" && f[2] != "N") || !IsDecimal(f[3]) || f[3].size() > 9)
                return fail(i, key + " rule outside a block");
            table[flag.front()].cross = f[2] == "Y";
            blockKey = key;
            blockFlag = flag.front();
            blockLeft = std::stoul(f[3]);
            blockLine = i;
            continue;
        }
        if (key != blockKey || flag.front() != blockFlag)
            return fail(i, "expected " + std::to_string(blockLeft) + " more " + blockKey + " rules of line " +
                               std::to_string(blockLine + 1));
        --blockLeft;
        AffixRule rule;
        if (!decoder.Decode(f[2], rule.strip)) return fail(i, "strip text not in the encoding " + rules.encoding);
        if (rule.strip == U"0") rule.strip.clear();
        std::string add = f[3];
        const size_t slash = add.find('/');
        if (slash != std::string::npos) {
            if (!ResolveFlags(rules, add.substr(slash + 1), rule.continuation))
                return fail(i, "continuation flags not in the flag form or an unknown alias");
            add.resize(slash);
        }
        if (!decoder.Decode(add, rule.add)) return fail(i, "affix text not in the encoding " + rules.encoding);
        if (rule.add == U"0") rule.add.clear();
        if (!decoder.Decode(f.size() >= 5 ? f[4] : std::string("."), text) || !ParseCondition(text, rule.condition))
            return fail(i, "condition does not read");
        for (size_t k = 5; k < f.size(); ++k)  // morphological fields
            if (!decoder.Decode(f[k], text)) return fail(i, "text not in the encoding " + rules.encoding);
        table[flag.front()].rules.push_back(std::move(rule));
    }
    if (blockLeft > 0)
        return fail(blockLine, "expected " + std::to_string(blockLeft) + " more " + blockKey + " rules");
    return true;
}

inline bool HasFlag(const std::vector<Flag>& flags, Flag f) {
    return f != kNoFlag && std::find(flags.begin(), flags.end(), f) != flags.end();
}

// A rule that makes a complete word by itself.
inline bool MakesWord(const AffixRules& rules, const AffixRule& rule) {
    return !HasFlag(rule.continuation, rules.needAffix) && !HasFlag(rule.continuation, rules.onlyInCompound) &&
           !HasFlag(rule.continuation, rules.circumfix);
}

inline bool ApplySuffix(const AffixRule& rule, const std::u32string& word, std::u32string& out) {
    if (word.size() < rule.strip.size() || word.size() < rule.condition.size()) return false;
    if (word.compare(word.size() - rule.strip.size(), rule.strip.size(), rule.strip) != 0) return false;
    const size_t start = word.size() - rule.condition.size();
    for (size_t i = 0; i < rule.condition.size(); ++i)
        if (!PositionMatches(rule.condition[i], word[start + i])) return false;
    out = word.substr(0, word.size() - rule.strip.size()) + rule.add;
    return !out.empty();
}

inline bool ApplyPrefix(const AffixRule& rule, const std::u32string& word, std::u32string& out) {
    if (word.size() < rule.strip.size() || word.size() < rule.condition.size()) return false;
    if (word.compare(0, rule.strip.size(), rule.strip) != 0) return false;
    for (size_t i = 0; i < rule.condition.size(); ++i)
        if (!PositionMatches(rule.condition[i], word[i])) return false;
    out = rule.add + word.substr(rule.strip.size());
    return !out.empty();
}

// The forms of one stem made by one prefix, one suffix or a crossed pair, in
// rule order (note 3), each handed to `visit` with the length of the text its
// prefix added (0: no prefix); a false answer stops the walk. False when the
// walk was stopped.
inline bool VisitOneAffixForms(const AffixRules& rules, const std::u32string& stem, const std::vector<Flag>& flags,
                               const std::function<bool(const std::u32string&, size_t)>& visit) {
    std::u32string form, crossed;
    for (Flag f : flags) {
        auto p = rules.prefixes.find(f);
        if (p == rules.prefixes.end()) continue;
        for (const AffixRule& rule : p->second.rules)
            if (MakesWord(rules, rule) && ApplyPrefix(rule, stem, form) && !visit(form, rule.add.size())) return false;
    }
    for (Flag f : flags) {
        auto s = rules.suffixes.find(f);
        if (s == rules.suffixes.end()) continue;
        for (const AffixRule& rule : s->second.rules) {
            if (!MakesWord(rules, rule) || !ApplySuffix(rule, stem, form)) continue;
            if (!visit(form, 0)) return false;
            if (!s->second.cross) continue;
            for (Flag g : flags) {
                auto p = rules.prefixes.find(g);
                if (p == rules.prefixes.end() || !p->second.cross) continue;
                for (const AffixRule& prefix : p->second.rules)
                    if (MakesWord(rules, prefix) && ApplyPrefix(prefix, form, crossed) && !visit(crossed, prefix.add.size()))
                        return false;
            }
        }
    }
    return true;
}

// The forms of one stem (note 3), at most `limit` of them, handed to `emit`
// in order.
inline void ExpandStem(const AffixRules& rules, const std::u32string& stem, const std::vector<Flag>& flags, size_t limit,
                       const std::function<void(const std::u32string&)>& emit) {
    if (HasFlag(flags, rules.forbidden)) return;
    size_t produced = 0;
    auto out = [&](const std::u32string& w) {
        if (produced >= limit) return false;
        emit(w);
        ++produced;
        return produced < limit;
    };
    if (!HasFlag(flags, rules.needAffix) && !HasFlag(flags, rules.onlyInCompound) && !out(stem)) return;
    if (!VisitOneAffixForms(rules, stem, flags, [&](const std::u32string& w, size_t) { return out(w); })) return;
    std::u32string form, crossed;
    // One level of continuation suffixes.
    for (Flag f : flags) {
        auto s = rules.suffixes.find(f);
        if (s == rules.suffixes.end()) continue;
        for (const AffixRule& rule : s->second.rules) {
            if (rule.continuation.empty() || !ApplySuffix(rule, stem, form)) continue;
            for (Flag c : rule.continuation) {
                auto t = rules.suffixes.find(c);
                if (t == rules.suffixes.end()) continue;
                for (const AffixRule& next : t->second.rules)
                    if (MakesWord(rules, next) && ApplySuffix(next, form, crossed) && !out(crossed)) return;
            }
        }
    }
}

// The order of one stem's forms in ExpandDictionary (note 3).
enum class FormOrder {
    kRuleOrder,             // ExpandStem
    kShortestDirectFirst,   // ShortestDirectForms
    kShortestSuffixedFirst  // ShortestDirectForms, the prefixed forms found by their rest last
};

// The fewest letters after a prefix by which the Hungarian reader finds a
// prefixed word (what follows its verbal prefix looked up alone).
constexpr size_t kLettersFoundAfterPrefix = 4;
// The shortest suffixed forms of a Hungarian stem whose continuation
// suffixes are taken too (note 3).
constexpr size_t kContinuedBases = 6;

// The forms of one stem made by at most one prefix and one suffix (note 3,
// shortest first), at most `limit` of them, handed to `emit` in order. With
// lastRest above 0, the forms whose prefix is followed by at least lastRest
// letters follow all the others (note 3); with `continued` above 0, the
// continuation suffixes of that many of the shortest suffixed forms whose
// rule has any are sorted in with the others.
inline void ShortestDirectForms(const AffixRules& rules, const std::u32string& stem, const std::vector<Flag>& flags,
                                size_t limit, const std::function<void(const std::u32string&)>& emit,
                                size_t lastRest = 0, size_t continued = 0) {
    if (HasFlag(flags, rules.forbidden) || limit == 0) return;
    const bool stemIsWord = !HasFlag(flags, rules.needAffix) && !HasFlag(flags, rules.onlyInCompound);
    std::vector<std::pair<bool, std::u32string>> forms;  // (placed last, form)
    VisitOneAffixForms(rules, stem, flags, [&](const std::u32string& w, size_t prefix) {
        forms.emplace_back(lastRest > 0 && prefix > 0 && w.size() >= prefix + lastRest, w);
        return true;
    });
    if (continued > 0) {
        // The continuation suffixes of the `continued` shortest suffixed
        // forms whose rule has any.
        std::vector<std::pair<std::u32string, const AffixRule*>> bases;
        std::u32string form;
        for (Flag f : flags) {
            auto c = rules.suffixes.find(f);
            if (c == rules.suffixes.end()) continue;
            for (const AffixRule& rule : c->second.rules) {
                // A form whose rule continues is a base, unless its rule
                // keeps it for compounds or circumfixes.
                if (rule.continuation.empty() || HasFlag(rule.continuation, rules.onlyInCompound) ||
                    HasFlag(rule.continuation, rules.circumfix) || !ApplySuffix(rule, stem, form))
                    continue;
                bases.emplace_back(form, &rule);
            }
        }
        std::sort(bases.begin(), bases.end(), [](const auto& a, const auto& b) {
            return a.first.size() != b.first.size() ? a.first.size() < b.first.size() : a.first < b.first;
        });
        if (bases.size() > continued) bases.resize(continued);
        std::u32string next;
        for (const auto& [base, rule] : bases)
            for (Flag c : rule->continuation) {
                auto t = rules.suffixes.find(c);
                if (t == rules.suffixes.end()) continue;
                for (const AffixRule& r : t->second.rules)
                    if (MakesWord(rules, r) && ApplySuffix(r, base, next)) forms.emplace_back(false, next);
            }
    }
    std::sort(forms.begin(), forms.end(), [](const auto& a, const auto& b) {
        if (a.first != b.first) return b.first;
        return a.second.size() != b.second.size() ? a.second.size() < b.second.size() : a.second < b.second;
    });
    size_t produced = 0;
    if (stemIsWord) {
        emit(stem);
        ++produced;
    }
    std::set<std::u32string> given;  // a form a prefix and a suffix both make is given once, at its first place
    for (const auto& [last, w] : forms) {
        if (produced >= limit) return;
        if ((stemIsWord && w == stem) || !given.insert(w).second) continue;
        emit(w);
        ++produced;
    }
}

// Every stem of the .dic with its flags, as code points.
struct HunspellStem {
    std::u32string word;
    std::vector<Flag> flags;
};

// Reads the .dic: a count line, then "stem[/flags]" lines, a tab or space
// before any morphological fields. The stem and those fields are text of the
// SET encoding, the flags are read as the .aff says (note 2). False when the
// file cannot be opened, or, with `error` set to "path:line: what", when a
// line does not read.
inline bool ReadHunspellStems(const std::string& path, const AffixRules& rules, std::vector<HunspellStem>& stems,
                              std::string& error) {
    std::ifstream in(path, std::ios::binary);
    if (!in) {
        error = "cannot read " + path;
        return false;
    }
    TextDecoder decoder(rules.encoding);
    std::u32string text;
    std::string line;
    size_t number = 0;
    auto fail = [&](const std::string& what) {
        error = path + ":" + std::to_string(number) + ": " + what;
        return false;
    };
    while (std::getline(in, line)) {
        ++number;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (number == 1) continue;  // entry count
        const size_t end = line.find_first_of("\t ");
        if (end != std::string::npos && !decoder.Decode(line.substr(end), text))
            return fail("text not in the encoding " + rules.encoding);
        if (end != std::string::npos) line.resize(end);
        if (line.empty()) continue;
        size_t slash = std::string::npos;
        for (size_t i = 1; i < line.size(); ++i)
            if (line[i] == '/' && line[i - 1] != '\\') {
                slash = i;
                break;
            }
        HunspellStem stem;
        if (!decoder.Decode(line.substr(0, slash), stem.word))
            return fail("stem not in the encoding " + rules.encoding);
        if (slash != std::string::npos && !ResolveFlags(rules, line.substr(slash + 1), stem.flags))
            return fail("flags not in the flag form or an unknown alias");
        stems.push_back(std::move(stem));
    }
    return true;
}

// The capped forms of a dictionary (note 4) as UTF-8. `accept` tells whether
// a form becomes a list word and returns its folded key (empty: not usable);
// the cap counts distinct keys; a stem gives at most formsPerStem forms.
constexpr size_t kFormsPerStem = 64;
inline std::vector<std::string> ExpandDictionary(const AffixRules& rules, const std::vector<HunspellStem>& stems,
                                                 size_t cap,
                                                 const std::function<std::string(const std::string&)>& accept,
                                                 FormOrder order = FormOrder::kRuleOrder,
                                                 size_t formsPerStem = kFormsPerStem) {
    const size_t maxRounds = formsPerStem;
    // Every stem's first maxRounds forms, made once: stem i owns forms
    // formStart[i] .. formStart[i + 1] - 1, form k being text[ends[k - 1] .. ends[k]).
    std::string text;
    std::vector<size_t> ends;
    std::vector<size_t> formStart;
    formStart.reserve(stems.size() + 1);
    for (const HunspellStem& stem : stems) {
        formStart.push_back(ends.size());
        const auto keep = [&](const std::u32string& w) {
            text += ToUtf8(w);
            ends.push_back(text.size());
        };
        if (order == FormOrder::kRuleOrder) ExpandStem(rules, stem.word, stem.flags, maxRounds, keep);
        else ShortestDirectForms(rules, stem.word, stem.flags, maxRounds, keep,
                                 order == FormOrder::kShortestSuffixedFirst ? kLettersFoundAfterPrefix : 0,
                                 order == FormOrder::kShortestSuffixedFirst ? kContinuedBases : 0);
    }
    formStart.push_back(ends.size());
    auto form = [&](size_t k) {
        const size_t begin = k == 0 ? 0 : ends[k - 1];
        return text.substr(begin, ends[k] - begin);
    };

    // Keys are only asked whether they are taken, so they are hashed (quicker
    // than an ordered set for lists of millions of forms). A round's keys are
    // taken as its words are met; a round that overruns the cap gives back
    // the keys of the words it then leaves out.
    std::vector<std::string> chosen;
    std::unordered_set<std::string> keys;
    keys.reserve(std::min(cap, ends.size()));
    for (size_t round = 0; round < maxRounds && keys.size() < cap; ++round) {
        const size_t before = keys.size();
        // This round's new words: (utf8, key), in stem order.
        std::vector<std::pair<std::string, std::string>> fresh;
        bool any = false;
        for (size_t i = 0; i < stems.size(); ++i) {
            if (formStart[i] + round >= formStart[i + 1]) continue;
            any = true;
            std::string utf8 = form(formStart[i] + round);
            std::string key = accept(utf8);
            if (key.empty() || !keys.insert(key).second) continue;
            fresh.emplace_back(std::move(utf8), std::move(key));
        }
        if (!any) break;
        if (keys.size() > cap) {
            std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
                return a.second.size() != b.second.size() ? a.second.size() < b.second.size() : a.second < b.second;
            });
            for (size_t k = cap - before; k < fresh.size(); ++k) keys.erase(fresh[k].second);
            fresh.resize(cap - before);
        }
        for (auto& entry : fresh) chosen.push_back(std::move(entry.first));
    }
    return chosen;
}

}  // namespace lexiscope::tools
