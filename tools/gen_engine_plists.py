#!/usr/bin/env python3
"""Writes the online and speech engines' property lists into resources/.

Each list holds the engine's language lists and its "Code" table:
  DictionaryFromLanguages   source id -> {DictionaryToLanguages: [target ids]}
  TranslationFromLanguages  source id -> {TranslationToLanguages: [target ids]}
  TextToSpeechLanguages     [ids]
  Code                      id -> the service's language code

Sources are the languages the OCR engine reads (ids without the orientation
suffix; the application's language queries add "(Landscape)" when needed);
the web translation codes come from the language-code table in
app/dictionary/language_ids.cpp, read here so the two never disagree.
The output is deterministic: re-running gives the same bytes.

Usage: tools/gen_engine_plists.py   (from the repository root)
"""
import os
import plistlib
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
OUT = os.path.join(ROOT, "resources")

ORIENTATIONS = ("", "(Landscape)", "(Portrait)")
ORIENTED = ("MLS_ChineseHongKong", "MLS_ChineseSimplified", "MLS_ChineseTraditional", "MLS_Japanese")

# Languages the OCR engine reads, and the two extra recognition modes.
OCR_LANGUAGES = [
    "MLS_ChineseTraditional", "MLS_ChineseSimplified", "MLS_Japanese", "MLS_Korean", "MLS_English",
    "MLS_French", "MLS_German", "MLS_Dutch", "MLS_Italian", "MLS_Spanish", "MLS_Swedish", "MLS_Portuguese",
    "MLS_Norwegian", "MLS_Danish", "MLS_Finnish", "MLS_Turkish", "MLS_Russian", "MLS_Polish", "MLS_Hungarian",
    "MLS_Slovenian", "MLS_Romanian", "MLS_Czech", "MLS_Slovak", "MLS_Croatian", "MLS_Greek", "MLS_Indonesian",
    "MLS_Arabic", "MLS_Vietnamese", "MLS_Malay", "MLS_Thai",
]
OCR_MODES = ["MLS_ChineseHongKong", "MLS_Korean+Hanja"]

# Baidu's translation interface names its languages with its own codes.
BAIDU_CODES = {
    "MLS_ChineseSimplified": "zh", "MLS_ChineseTraditional": "cht", "MLS_ChineseHongKong": "cht",
    "MLS_Japanese": "jp", "MLS_Korean": "kor", "MLS_Korean+Hanja": "kor", "MLS_English": "en",
    "MLS_French": "fra", "MLS_German": "de", "MLS_Dutch": "nl", "MLS_Italian": "it", "MLS_Spanish": "spa",
    "MLS_Swedish": "swe", "MLS_Portuguese": "pt", "MLS_Danish": "dan", "MLS_Finnish": "fin",
    "MLS_Russian": "ru", "MLS_Polish": "pl", "MLS_Hungarian": "hu", "MLS_Slovenian": "slo",
    "MLS_Romanian": "rom", "MLS_Czech": "cs", "MLS_Greek": "el", "MLS_Arabic": "ara",
    "MLS_Vietnamese": "vie", "MLS_Thai": "th", "MLS_Bulgarian": "bul", "MLS_Estonian": "est",
}

# Yahoo's dictionary pages: (source, target) pairs; the codes must be the ids
# "MLS_Japanese" and "MLS_English" for the Japanese page to be chosen.
YAHOO_PAIRS = [
    ("MLS_English", "MLS_Japanese"), ("MLS_Japanese", "MLS_English"), ("MLS_Japanese", "MLS_Japanese"),
    ("MLS_ChineseHongKong", "MLS_English"), ("MLS_ChineseTraditional", "MLS_English"),
    ("MLS_English", "MLS_ChineseTraditional"),
]
YAHOO_CODES = {
    "MLS_English": "MLS_English", "MLS_Japanese": "MLS_Japanese",
    "MLS_ChineseTraditional": "zh-TW", "MLS_ChineseHongKong": "zh-TW",
}

# The system voices' languages (ids with a voice locale).
SPEECH_LANGUAGES = [
    "MLS_Arabic", "MLS_Czech", "MLS_Danish", "MLS_German", "MLS_Greek", "MLS_English", "MLS_Spanish",
    "MLS_Finnish", "MLS_French", "MLS_Hebrew", "MLS_Hindi", "MLS_Hungarian", "MLS_Indonesian", "MLS_Italian",
    "MLS_Korean", "MLS_Dutch", "MLS_Norwegian", "MLS_Polish", "MLS_Portuguese", "MLS_Romanian", "MLS_Russian",
    "MLS_Slovak", "MLS_Swedish", "MLS_Thai", "MLS_Turkish",
] + [base + o for base in ("MLS_ChineseSimplified", "MLS_ChineseTraditional", "MLS_ChineseHongKong",
                           "MLS_Japanese") for o in ORIENTATIONS]


def web_codes():
    """The "MLS_" rows of the language-code table, in file order."""
    with open(os.path.join(ROOT, "app/dictionary/language_ids.cpp"), encoding="utf-8") as f:
        text = f.read()
    block = text[text.index("kMlsLanguageCodes[]"):]
    block = block[:block.index("};")]
    pairs = re.findall(r'\{"(MLS_[^"]+)", "([^"]+)"\}', block)
    if len(pairs) != 77:
        sys.exit("gen_engine_plists: expected 77 MLS_ rows, found %d" % len(pairs))
    return dict(pairs)


def with_orientations(codes):
    """A code table with the orientation variants of the Chinese and Japanese ids added."""
    out = dict(codes)
    for base in ORIENTED:
        if base in codes:
            for o in ORIENTATIONS[1:]:
                out[base + o] = codes[base]
    return out


def pair_lists(sources, targets_of, to_key):
    return {s: {to_key: targets_of(s)} for s in sources}


def engine(sources, targets_of, codes, speech=None, translation=True):
    plist = {
        "DictionaryFromLanguages": pair_lists(sources, targets_of, "DictionaryToLanguages"),
        "Code": codes,
    }
    if translation:
        plist["TranslationFromLanguages"] = pair_lists(sources, targets_of, "TranslationToLanguages")
    if speech is not None:
        plist["TextToSpeechLanguages"] = speech
    return plist


def write(name, plist):
    os.makedirs(OUT, exist_ok=True)
    path = os.path.join(OUT, name + ".plist")
    with open(path, "wb") as f:
        plistlib.dump(plist, f, fmt=plistlib.FMT_XML, sort_keys=True)
    print("wrote", os.path.relpath(path, ROOT))


def main():
    codes = web_codes()
    proto = [i for i in codes if "(" not in i]
    google_sources = [l for l in OCR_LANGUAGES + OCR_MODES if l in codes]
    google_targets = [l for l in proto if l not in ("MLS_ChineseHongKong", "MLS_Korean+Hanja")]
    google_to = lambda s: [t for t in google_targets if t != s]
    google = engine(google_sources, google_to, codes, speech=list(google_sources))
    write("GoogleEngine", google)
    # The default online engine answers through Google (and Yahoo for a few pairs).
    write("DefaultOnlineEngine", engine(google_sources, google_to, codes))

    baidu_langs = list(BAIDU_CODES)
    baidu_sources = [l for l in OCR_LANGUAGES + OCR_MODES if l in BAIDU_CODES]
    baidu_targets = [l for l in baidu_langs if l not in ("MLS_ChineseHongKong", "MLS_Korean+Hanja")]
    baidu_to = lambda s: [t for t in baidu_targets if t != s]
    write("BaiduEngine", engine(baidu_sources, baidu_to, with_orientations(BAIDU_CODES)))

    yahoo_sources = []
    for s, _ in YAHOO_PAIRS:
        if s not in yahoo_sources:
            yahoo_sources.append(s)
    yahoo_to = lambda s: [t for src, t in YAHOO_PAIRS if src == s]
    write("YahooEngine", engine(yahoo_sources, yahoo_to, with_orientations(YAHOO_CODES), translation=False))

    write("AppleEngine", {"TextToSpeechLanguages": SPEECH_LANGUAGES})


if __name__ == "__main__":
    main()
