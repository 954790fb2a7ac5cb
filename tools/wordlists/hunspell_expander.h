// Hunspell affix expansion for the word-list builder: turns the stems of a
// hunspell dictionary into the word forms its affix rules make, so that a
// list of a language without suffix rules in the engine knows inflected
// words. Deterministic: the same .dic and .aff give the same forms in the
// same order.
//
//   AffixRules, ReadAffixRules    the .aff file: flag form, aliases, PFX / SFX rules
//   ExpandStem                    the forms of one stem, in a fixed order
//   ExpandDictionary              every stem's forms, capped, stems first
//
// Notes
//  1. Text is handled as UTF-32 code points (converted from the .aff SET
//     encoding), so conditions and flags of UTF-8 files compare per letter;
//     the forms are handed back as UTF-8.
//  2. Flags: single characters (default and "FLAG UTF-8"), two characters
//     ("FLAG long") or comma-separated numbers ("FLAG num"); "AF" aliases
//     replace a numeric flag field. Stems marked NEEDAFFIX or ONLYINCOMPOUND
//     are not words by themselves; FORBIDDENWORD stems are dropped, and so are
//     forms whose rule carries NEEDAFFIX, ONLYINCOMPOUND or CIRCUMFIX.
//  3. Order of one stem's forms: the stem, its prefixes, its suffixes (each
//     with the cross-product prefixes), then the suffixes' continuation
//     suffixes (one level). Rules apply in file order.
//  4. Cap: round r takes the r-th form of every stem in dictionary order;
//     the round that would pass the cap is filled shortest form first (ties
//     by bytes), so the result never depends on hash order.
#pragma once

#include <iconv.h>

#include <algorithm>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

namespace lexiscope::tools {

using Flag = uint32_t;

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
    enum class FlagForm { kChar, kLong, kNum } flagForm = FlagForm::kChar;
    std::vector<std::vector<Flag>> aliases;  // AF entries, numbered from 1
    std::map<Flag, AffixClass> prefixes;
    std::map<Flag, AffixClass> suffixes;
    Flag needAffix = 0, onlyInCompound = 0, forbidden = 0, circumfix = 0;
    std::string encoding = "ISO-8859-1";
};

// UTF-32 <-> a byte encoding through iconv.
inline std::u32string ToU32(const std::string& bytes, const std::string& encoding) {
    if (bytes.empty()) return {};
    iconv_t cd = iconv_open("UTF-32LE", encoding.c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    std::string out(bytes.size() * 4 + 8, '\0');
    char* in = const_cast<char*>(bytes.data());
    size_t inLeft = bytes.size();
    char* o = out.data();
    size_t oLeft = out.size();
    const size_t r = iconv(cd, &in, &inLeft, &o, &oLeft);
    iconv_close(cd);
    if (r == static_cast<size_t>(-1) || inLeft != 0) return {};
    const size_t n = (out.size() - oLeft) / 4;
    std::u32string s(n, U'\0');
    for (size_t i = 0; i < n; ++i)
        s[i] = static_cast<char32_t>(static_cast<uint8_t>(out[4 * i]) | (static_cast<uint8_t>(out[4 * i + 1]) << 8) |
                                     (static_cast<uint8_t>(out[4 * i + 2]) << 16) |
                                     (static_cast<uint32_t>(static_cast<uint8_t>(out[4 * i + 3])) << 24));
    return s;
}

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

inline std::vector<std::u32string> SplitFields(const std::u32string& line) {
    std::vector<std::u32string> fields;
    std::u32string cur;
    for (char32_t c : line) {
        if (c == U' ' || c == U'\t') {
            if (!cur.empty()) fields.push_back(cur);
            cur.clear();
        } else {
            cur += c;
        }
    }
    if (!cur.empty()) fields.push_back(cur);
    return fields;
}

// Flags of a flag field in the file's flag form (aliases not resolved).
inline std::vector<Flag> ParseFlags(const AffixRules& rules, const std::u32string& field) {
    std::vector<Flag> flags;
    switch (rules.flagForm) {
        case AffixRules::FlagForm::kChar:
            for (char32_t c : field) flags.push_back(static_cast<Flag>(c));
            break;
        case AffixRules::FlagForm::kLong:
            for (size_t i = 0; i + 1 < field.size(); i += 2)
                flags.push_back((static_cast<Flag>(field[i]) << 16) | static_cast<Flag>(field[i + 1]));
            break;
        case AffixRules::FlagForm::kNum: {
            Flag value = 0;
            bool any = false;
            for (char32_t c : field) {
                if (c >= U'0' && c <= U'9') {
                    value = value * 10 + static_cast<Flag>(c - U'0');
                    any = true;
                } else if (c == U',') {
                    if (any) flags.push_back(value);
                    value = 0;
                    any = false;
                }
            }
            if (any) flags.push_back(value);
            break;
        }
    }
    return flags;
}

// A flag field of the .dic or of a rule's continuation: an alias number when
// the file has aliases, else flags.
inline std::vector<Flag> ResolveFlags(const AffixRules& rules, const std::u32string& field) {
    if (!rules.aliases.empty() && !field.empty() &&
        std::all_of(field.begin(), field.end(), [](char32_t c) { return c >= U'0' && c <= U'9'; })) {
        size_t index = 0;
        for (char32_t c : field) index = std::min<size_t>(index * 10 + (c - U'0'), 1u << 30);
        if (index >= 1 && index <= rules.aliases.size()) return rules.aliases[index - 1];
        return {};
    }
    return ParseFlags(rules, field);
}

inline std::vector<std::vector<std::pair<bool, std::u32string>>> ParseCondition(const std::u32string& text) {
    std::vector<std::vector<std::pair<bool, std::u32string>>> positions;
    if (text == U".") return positions;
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
            positions.push_back({{negated, set}});
            i = j;
        } else if (text[i] == U'.') {
            positions.push_back({});
        } else {
            positions.push_back({{false, std::u32string(1, text[i])}});
        }
    }
    return positions;
}

inline bool PositionMatches(const std::vector<std::pair<bool, std::u32string>>& position, char32_t c) {
    if (position.empty()) return true;
    const auto& [negated, set] = position.front();
    const bool in = set.find(c) != std::u32string::npos;
    return negated ? !in : in;
}

// Reads the .aff file; false when it cannot be read.
inline bool ReadAffixRules(const std::string& path, AffixRules& rules) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        lines.push_back(line);
        if (line.rfind("SET ", 0) == 0 || line.rfind("SET\t", 0) == 0) {
            std::istringstream fields(line.substr(4));
            fields >> rules.encoding;
        }
    }
    if (rules.encoding == "ISO8859-7") rules.encoding = "ISO-8859-7";
    if (rules.encoding == "ISO8859-2") rules.encoding = "ISO-8859-2";
    if (rules.encoding == "ISO8859-1") rules.encoding = "ISO-8859-1";
    if (rules.encoding == "microsoft-cp1251") rules.encoding = "CP1251";
    // Flag form first: it decides how every other flag reads.
    for (const std::string& l : lines) {
        if (l.rfind("FLAG", 0) != 0) continue;
        if (l.find("long") != std::string::npos) rules.flagForm = AffixRules::FlagForm::kLong;
        else if (l.find("num") != std::string::npos) rules.flagForm = AffixRules::FlagForm::kNum;
    }
    bool aliasHeader = false;
    for (const std::string& raw : lines) {
        const std::u32string text = ToU32(raw, rules.encoding);
        const std::vector<std::u32string> f = SplitFields(text);
        if (f.empty() || f[0].empty() || f[0][0] == U'#') continue;
        const std::string key = ToUtf8(f[0]);
        auto single = [&](Flag& target) {
            if (f.size() >= 2) {
                const std::vector<Flag> flags = ParseFlags(rules, f[1]);
                if (!flags.empty()) target = flags.front();
            }
        };
        if (key == "AF" && f.size() >= 2) {
            if (!aliasHeader) {
                aliasHeader = true;  // "AF count"
                continue;
            }
            rules.aliases.push_back(ParseFlags(rules, f[1]));
        } else if (key == "NEEDAFFIX" || key == "PSEUDOROOT") {
            single(rules.needAffix);
        } else if (key == "ONLYINCOMPOUND") {
            single(rules.onlyInCompound);
        } else if (key == "FORBIDDENWORD") {
            single(rules.forbidden);
        } else if (key == "CIRCUMFIX") {
            single(rules.circumfix);
        } else if ((key == "PFX" || key == "SFX") && f.size() >= 4) {
            auto& table = key == "PFX" ? rules.prefixes : rules.suffixes;
            const std::vector<Flag> flag = ParseFlags(rules, f[1]);
            if (flag.empty()) continue;
            const bool header = f.size() == 4 && (f[2] == U"Y" || f[2] == U"N");
            if (header) {
                table[flag.front()].cross = f[2] == U"Y";
                continue;
            }
            AffixRule rule;
            rule.strip = f[2] == U"0" ? U"" : f[2];
            std::u32string add = f[3];
            const size_t slash = add.find(U'/');
            if (slash != std::u32string::npos) {
                rule.continuation = ResolveFlags(rules, add.substr(slash + 1));
                add.resize(slash);
            }
            rule.add = add == U"0" ? U"" : add;
            rule.condition = ParseCondition(f.size() >= 5 ? f[4] : U".");
            table[flag.front()].rules.push_back(std::move(rule));
        }
    }
    return true;
}

inline bool HasFlag(const std::vector<Flag>& flags, Flag f) {
    return f != 0 && std::find(flags.begin(), flags.end(), f) != flags.end();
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
    std::u32string form, crossed;
    for (Flag f : flags) {
        auto p = rules.prefixes.find(f);
        if (p == rules.prefixes.end()) continue;
        for (const AffixRule& rule : p->second.rules)
            if (MakesWord(rules, rule) && ApplyPrefix(rule, stem, form) && !out(form)) return;
    }
    for (Flag f : flags) {
        auto s = rules.suffixes.find(f);
        if (s == rules.suffixes.end()) continue;
        for (const AffixRule& rule : s->second.rules) {
            if (!ApplySuffix(rule, stem, form)) continue;
            if (MakesWord(rules, rule) && !out(form)) return;
            if (!s->second.cross) continue;
            for (Flag g : flags) {
                auto p = rules.prefixes.find(g);
                if (p == rules.prefixes.end() || !p->second.cross) continue;
                for (const AffixRule& prefix : p->second.rules)
                    if (MakesWord(rules, prefix) && MakesWord(rules, rule) && ApplyPrefix(prefix, form, crossed) &&
                        !out(crossed))
                        return;
            }
        }
    }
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

// Every stem of the .dic with its flags, as code points.
struct HunspellStem {
    std::u32string word;
    std::vector<Flag> flags;
};

inline bool ReadHunspellStems(const std::string& path, const AffixRules& rules, std::vector<HunspellStem>& stems) {
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::string line;
    bool first = true;
    while (std::getline(in, line)) {
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (first) {
            first = false;
            continue;  // entry count
        }
        const size_t end = line.find_first_of("\t ");
        if (end != std::string::npos) line.resize(end);
        if (line.empty()) continue;
        const std::u32string text = ToU32(line, rules.encoding);
        if (text.empty()) continue;
        HunspellStem stem;
        size_t slash = std::u32string::npos;
        for (size_t i = 1; i < text.size(); ++i)
            if (text[i] == U'/' && text[i - 1] != U'\\') {
                slash = i;
                break;
            }
        stem.word = text.substr(0, slash);
        if (slash != std::u32string::npos) stem.flags = ResolveFlags(rules, text.substr(slash + 1));
        stems.push_back(std::move(stem));
    }
    return true;
}

// The capped forms of a dictionary (note 4) as UTF-8. `accept` tells whether
// a form becomes a list word and returns its folded key (empty: not usable);
// the cap counts distinct keys.
inline std::vector<std::string> ExpandDictionary(const AffixRules& rules, const std::vector<HunspellStem>& stems,
                                                 size_t cap,
                                                 const std::function<std::string(const std::string&)>& accept) {
    constexpr size_t kMaxRounds = 64;
    // Every stem's first kMaxRounds forms, made once: stem i owns forms
    // formStart[i] .. formStart[i + 1] - 1, form k being text[ends[k - 1] .. ends[k]).
    std::string text;
    std::vector<size_t> ends;
    std::vector<size_t> formStart;
    formStart.reserve(stems.size() + 1);
    for (const HunspellStem& stem : stems) {
        formStart.push_back(ends.size());
        ExpandStem(rules, stem.word, stem.flags, kMaxRounds, [&](const std::u32string& w) {
            text += ToUtf8(w);
            ends.push_back(text.size());
        });
    }
    formStart.push_back(ends.size());
    auto form = [&](size_t k) {
        const size_t begin = k == 0 ? 0 : ends[k - 1];
        return text.substr(begin, ends[k] - begin);
    };

    std::vector<std::string> chosen;
    std::set<std::string> keys;
    for (size_t round = 0; round < kMaxRounds && keys.size() < cap; ++round) {
        // This round's new words: (utf8, key), in stem order.
        std::vector<std::pair<std::string, std::string>> fresh;
        std::set<std::string> freshKeys;
        bool any = false;
        for (size_t i = 0; i < stems.size(); ++i) {
            if (formStart[i] + round >= formStart[i + 1]) continue;
            any = true;
            std::string utf8 = form(formStart[i] + round);
            std::string key = accept(utf8);
            if (key.empty() || keys.count(key) != 0 || !freshKeys.insert(key).second) continue;
            fresh.emplace_back(std::move(utf8), std::move(key));
        }
        if (!any) break;
        if (keys.size() + fresh.size() > cap) {
            std::sort(fresh.begin(), fresh.end(), [](const auto& a, const auto& b) {
                return a.second.size() != b.second.size() ? a.second.size() < b.second.size() : a.second < b.second;
            });
            fresh.resize(cap - keys.size());
        }
        for (auto& [utf8, key] : fresh) {
            keys.insert(key);
            chosen.push_back(std::move(utf8));
        }
    }
    return chosen;
}

}  // namespace lexiscope::tools
