#!/usr/bin/env python3
"""Builds the class tables of the ten alphabetic recogniser instances.

Reads the plain-text transcriptions in engine/alphabetic/tables/ (common.txt,
one <instance>.txt per instance, thai_clusters.txt) and writes
engine/alphabetic/tables/class_tables_data.inc, the constant tables that
class_tables.cpp compiles. Deterministic: the same inputs give the same bytes.

Usage: tools/gen_class_tables.py [--check] [repository root]
  --check  compare with the committed output instead of writing it (exit 1 when stale)
"""
import os
import re
import sys

from generated_file import write_or_check

INSTANCES = ["eng", "ar", "eeu", "gr", "weu", "alnum", "ru", "th", "tr", "vi"]
CAMEL = {"eng": "Eng", "ar": "Ar", "eeu": "Eeu", "gr": "Gr", "weu": "Weu", "alnum": "Alnum", "ru": "Ru",
         "th": "Th", "tr": "Tr", "vi": "Vi"}
FLAG_TABLES = ["PositionLookalike", "BaselineReference", "NeighbourReference", "ItalicMeasure", "WordSeparator",
               "MergeLeftPiece", "MergeRightPiece", "MergeAccept", "RecheckReplaceable", "RecheckPreferred"]
SYMBOL_NAMES = {
    "grave": "`", "tilde": "~", "excl": "!", "at": "@", "hash": "#", "dollar": "$", "percent": "%", "caret": "^",
    "amp": "&", "asterisk": "*", "lparen": "(", "rparen": ")", "hyphen": "-", "underscore": "_", "equals": "=",
    "plus": "+", "lbracket": "[", "lbrace": "{", "rbracket": "]", "rbrace": "}", "semicolon": ";", "colon": ":",
    "apostrophe": "'", "dquote": '"', "less": "<", "comma": ",", "greater": ">", "fullstop": ".", "question": "?",
    "slash": "/", "backslash": "\\", "vbar": "|",
}
CODECS = {"cp1252": "cp1252", "cp1250": "cp1250", "cp1253": "cp1253", "cp1251": "cp1251", "cp1254": "cp1254",
          "ascii": "ascii", "utf16": None}
CODE_FORM_ENUM = {"cp1252": "kWindows1252", "cp1250": "kWindows1250", "cp1253": "kWindows1253",
                  "cp1251": "kWindows1251", "cp1254": "kWindows1254", "ascii": "kAscii", "utf16": "kUtf16"}
NO_CLASS = 255


class TableError(Exception):
    pass


def read_entries(path):
    """Yields (key words, tokens or None) per non-comment line."""
    with open(path, encoding="utf-8") as f:
        for lineno, raw in enumerate(f, 1):
            line = raw.strip()
            if not line or line.startswith("//"):
                continue
            if " : " in line:
                key, rest = line.split(" : ", 1)
                yield lineno, key.split(), rest.split()
            else:
                yield lineno, line.split(), None


def token_code_point(tok):
    if tok in SYMBOL_NAMES:
        return ord(SYMBOL_NAMES[tok])
    if tok.startswith("U+"):
        return int(tok[2:], 16)
    if len(tok) == 1:
        return ord(tok)
    raise TableError("bad token %r" % tok)


class Instance:
    def __init__(self, key, root):
        self.key = key
        self.name = CAMEL[key]
        self.root = root
        self.codeform = None
        self.class_count = None
        self.code_class_size = 0
        self.chars = []          # code point of each class (clusters: None)
        self.char_class = {}     # code point -> class
        self.entries = list(read_entries(os.path.join(root, key + ".txt")))

    # Token -> list of classes.
    def classes_of(self, tokens, lenient=False):
        """Classes named by tokens; lenient skips characters the instance lacks."""
        if lenient:
            out = []
            for tok in tokens:
                try:
                    out.extend(self.classes_of([tok]))
                except TableError:
                    pass
            return out
        out = []
        for tok in tokens:
            if ".." in tok and tok != "..":
                lo, hi = tok.split("..")
                if lo.startswith("#"):
                    out.extend(range(int(lo[1:]), int(hi[1:]) + 1))
                    continue
                a, b = token_code_point(lo), token_code_point(hi)
                for cp in range(a, b + 1):
                    out.append(self.class_of_cp(cp, tok))
                continue
            if tok.startswith("#") and len(tok) > 1:
                out.append(int(tok[1:]))
                continue
            out.append(self.class_of_cp(token_code_point(tok), tok))
        for c in out:
            if c < 0 or c >= self.class_count:
                raise TableError("%s: class %d out of range" % (self.name, c))
        return out

    def class_of_cp(self, cp, tok):
        if cp not in self.char_class:
            raise TableError("%s: %r (U+%04X) is not a class" % (self.name, tok, cp))
        return self.char_class[cp]

    def code_of(self, cp):
        codec = CODECS[self.codeform]
        if codec is None:
            return cp
        b = chr(cp).encode(codec)
        if len(b) != 1:
            raise TableError("%s: U+%04X has no single-byte code" % (self.name, cp))
        return b[0]


def build(root):
    common = list(read_entries(os.path.join(root, "common.txt")))
    clusters = read_thai_clusters(os.path.join(root, "thai_clusters.txt"))
    out = []
    emit = out.append
    emit("// Generated by tools/gen_class_tables.py from engine/alphabetic/tables/*.txt; do not edit.")
    emit("// Class codes, code-to-class maps, character types, language masks, position words,")
    emit("// per-class flag tables, mark lists and look-alike groups of every instance.")
    emit("")
    emit_thai_clusters(emit, clusters)
    for key in INSTANCES:
        inst = Instance(key, root)
        build_instance(inst, common, clusters, emit)
    emit("constexpr const ClassTableData* kInstanceTables[kInstanceCount] = {")
    emit("    " + ", ".join("&k%sTables" % CAMEL[k] for k in INSTANCES) + ",")
    emit("};")
    return "\n".join(out) + "\n"


def read_thai_clusters(path):
    """Cluster entries (tuples of code points) in table order."""
    two, three = [], []
    section = None
    with open(path, encoding="utf-8") as f:
        for raw in f:
            line = raw.strip()
            if not line or line.startswith("//"):
                continue
            if line == "[two]":
                section = two
                continue
            if line == "[three]":
                section = three
                continue
            m = re.match(r"^([0-9A-F]{2}) \((\d+)\): (.*)$", line)
            if not m:
                raise TableError("bad cluster line %r" % line)
            base = 0x0E00 + int(m.group(1), 16)
            first_class = int(m.group(2))
            start = len(two) + len(three) + 169
            if start != first_class:
                raise TableError("cluster line %r starts at class %d, expected %d" % (line, start, first_class))
            body = m.group(3)
            if section is two:
                for t in body.split():
                    two.append((base, 0x0E00 + int(t, 16)))
            else:
                for second, thirds in re.findall(r"([0-9A-F]{2})\(([0-9A-F ]+)\)", body):
                    for t in thirds.split():
                        three.append((base, 0x0E00 + int(second, 16), 0x0E00 + int(t, 16)))
    if len(two) != 448 or len(three) != 492:
        raise TableError("cluster table has %d + %d entries" % (len(two), len(three)))
    for part in (two, three):
        if part != sorted(part):
            raise TableError("cluster entries not ascending")
    return two + three


def emit_thai_clusters(emit, clusters):
    emit("constexpr uint16_t kThaiClusterTable[kThaiClusterCount][4] = {")
    for e in clusters:
        units = list(e) + [0] * (4 - len(e))
        emit("    {" + ", ".join("0x%04X" % u for u in units) + "},")
    emit("};")
    emit("")


def carray(emit, ctype, name, values, per_line=16, fmt="%d"):
    emit("constexpr %s %s[%d] = {" % (ctype, name, len(values)))
    for i in range(0, len(values), per_line):
        emit("    " + ", ".join(fmt % v for v in values[i:i + per_line]) + ",")
    emit("};")


def build_instance(inst, common, clusters, emit):
    name = inst.name
    # Pass 1: the class list.
    own = []
    for lineno, key, toks in inst.entries:
        if key[0] == "codeform":
            inst.codeform = toks[0]
        elif key[0] == "classes":
            inst.class_count = int(toks[0])
        elif key[0] == "codeclass":
            inst.code_class_size = int(toks[0])
        elif key[0] == "own":
            for t in toks:
                if ".." in t:
                    lo, hi = t.split("..")
                    own.extend(range(token_code_point(lo), token_code_point(hi) + 1))
                else:
                    own.append(token_code_point(t))
    shared = []
    for lineno, key, toks in common:
        if key[0] in ("letters", "symbols"):
            for t in toks:
                if ".." in t:
                    lo, hi = t.split("..")
                    shared.extend(range(token_code_point(lo), token_code_point(hi) + 1))
                else:
                    shared.append(token_code_point(t))
    if len(shared) != 94:
        raise TableError("shared class list has %d entries" % len(shared))
    if inst.key == "alnum":
        shared = shared[:62]
    chars = shared + own
    singles = len(chars)
    if inst.key == "th":
        if singles != 169:
            raise TableError("Th has %d single classes" % singles)
        chars = chars + [None] * len(clusters)
    if len(chars) != inst.class_count:
        raise TableError("%s: %d classes listed, %d expected" % (name, len(chars), inst.class_count))
    inst.chars = chars
    for i, cp in enumerate(chars):
        if cp is None:
            continue
        if cp in inst.char_class:
            raise TableError("%s: U+%04X listed twice" % (name, cp))
        inst.char_class[cp] = i
    n = inst.class_count
    codes = [inst.code_of(cp) for cp in chars[:singles]]
    if inst.codeform != "utf16":
        own_codes = codes[94:]
        if own_codes != sorted(own_codes) and inst.key not in ("eng", "gr", "ru"):
            raise TableError("%s: own class codes not ascending" % name)

    # Pass 2: the per-class tables. Shared values first, then the instance's.
    chartype = [0] * n
    langbyte = [0] * n
    langword = {}          # sub-language ("default" or int) -> list
    prop = [0] * n
    flags = {t: set() for t in FLAG_TABLES}
    flag_absent = set()
    small, flat = [], []
    groups = []
    arcats = []
    has_small = True
    use_langbyte = False
    lookalike_width = 11
    partner_classes = singles if inst.key == "th" else n

    limit = 62 if inst.key == "alnum" else 94
    lenient = inst.key == "alnum"
    for lineno, key, toks in common:
        if key[0] == "property":
            for c in inst.classes_of(toks, lenient):
                if c < limit:
                    prop[c] = int(key[1], 0)
        elif key[0] == "flag":
            flags[key[1]].update(c for c in inst.classes_of(toks, lenient) if c < limit)
        elif key[0] == "small":
            small = inst.classes_of(toks, lenient)
        elif key[0] == "flat":
            flat = inst.classes_of(toks, lenient)
        elif key[0] == "lookalike":
            groups.append(inst.classes_of(toks, lenient))

    for lineno, key, toks in inst.entries:
        k = key[0]
        if k in ("codeform", "classes", "codeclass", "own"):
            continue
        if k == "chartype":
            for c in inst.classes_of(toks):
                chartype[c] = int(key[1], 0)
        elif k == "chartype-pairs":
            # From a class on: even classes one value, odd classes another.
            start, even, odd = int(key[1]), int(key[2], 0), int(key[3], 0)
            for c in range(start, n):
                chartype[c] = even if c % 2 == 0 else odd
        elif k == "langbyte":
            use_langbyte = True
            for c in inst.classes_of(toks):
                langbyte[c] = int(key[1], 0)
        elif k == "langword":
            sub = key[1] if key[1] == "default" else int(key[1])
            if sub not in langword:
                langword[sub] = list(langword.get("default", [0] * n))
            for c in inst.classes_of(toks):
                langword[sub][c] = int(key[2], 0)
        elif k == "property":
            for c in inst.classes_of(toks):
                prop[c] = int(key[1], 0)
        elif k == "flag":
            table = key[1]
            mode = key[2] if len(key) > 2 else "add"
            if mode == "none":
                flag_absent.add(table)
                flags[table] = set()
            elif mode == "empty":
                flags[table] = set()
            elif mode == "only":
                flags[table] = set(inst.classes_of(toks))
            elif mode == "remove":
                flags[table] -= set(inst.classes_of(toks))
            elif mode == "add":
                flags[table].update(inst.classes_of(toks))
            else:
                raise TableError("%s line %d: bad flag mode %s" % (name, lineno, mode))
        elif k == "small":
            small = inst.classes_of(toks)
        elif k == "flat":
            flat = inst.classes_of(toks)
        elif k == "nosmall":
            has_small = False
            small, flat = [], []
        elif k == "lookalike-reset":
            groups = []
        elif k == "lookalike-width":
            lookalike_width = int(toks[0])
        elif k == "lookalike":
            groups.append(inst.classes_of(toks))
        elif k == "arcat":
            arcats.append((int(key[1], 0), inst.classes_of(toks)))
        elif k == "noflags":
            flag_absent.update(FLAG_TABLES)
        elif k == "noproperty":
            prop = None
        else:
            raise TableError("%s line %d: unknown key %s" % (name, lineno, k))

    # Code tables.
    carray(emit, "uint16_t", "k%sClassCodes" % name, codes, fmt="0x%02X" if inst.codeform != "utf16" else "0x%04X")
    if inst.code_class_size:
        inverse = [NO_CLASS] * inst.code_class_size
        for c, code in enumerate(codes):
            if code >= inst.code_class_size:
                raise TableError("%s: code 0x%X beyond the code table" % (name, code))
            inverse[code] = c
        carray(emit, "uint16_t", "k%sCodeClasses" % name, inverse)
    else:
        # Code-point maps: a direct table below the first non-ASCII class and
        # sorted (code point, class) pairs above it.
        bound = {"ar": 256, "th": 160, "vi": 192}[inst.key]
        low = [NO_CLASS] * bound
        pairs = []
        for c, cp in enumerate(chars[:singles]):
            if cp < bound:
                low[cp] = c
            else:
                pairs.append((cp, c))
        pairs.sort()
        carray(emit, "uint16_t", "k%sLowCodeClasses" % name, low)
        emit("constexpr CodePointClass k%sCodePointClasses[%d] = {" % (name, len(pairs)))
        for i in range(0, len(pairs), 8):
            emit("    " + " ".join("{0x%04X, %d}," % p for p in pairs[i:i + 8]))
        emit("};")
    carray(emit, "uint8_t", "k%sCharTypes" % name, chartype, per_line=32)
    for c in range(n):
        if chartype[c] == 0:
            raise TableError("%s: class %d has no character type" % (name, c))
    if use_langbyte:
        carray(emit, "uint8_t", "k%sLanguageMaskBytes" % name, langbyte, per_line=32)
    subs = []
    if langword:
        subs = ["default"] + sorted(s for s in langword if s != "default")
        emit("constexpr uint16_t k%sLanguageMasks[%d][%d] = {" % (name, len(subs), n))
        for s in subs:
            emit("    {" + ", ".join("0x%X" % v for v in langword[s]) + "},")
        emit("};")
        index = [0] * 16
        for i, s in enumerate(subs):
            if s != "default":
                index[s] = i
        carray(emit, "int8_t", "k%sLanguageMaskIndex" % name, index)
    if prop is not None:
        carray(emit, "uint16_t", "k%sClassProperties" % name, prop, fmt="0x%X")
    present = [t for t in FLAG_TABLES if t not in flag_absent]
    if present:
        emit("constexpr uint8_t k%sFlagTables[%d][%d] = {" % (name, len(FLAG_TABLES), n))
        for t in FLAG_TABLES:
            emit("    {" + ",".join("1" if c in flags[t] else "0" for c in range(n)) + "},  // " + t)
        emit("};")
    if small:
        carray(emit, "uint16_t", "k%sSmallMarks" % name, small)
    if flat:
        carray(emit, "uint16_t", "k%sFlatMarks" % name, flat)
    if inst.key in ("th", "vi"):
        case = [0 if chartype[c] == 3 else 1 if chartype[c] == 5 else 2 for c in range(n)]
        carray(emit, "uint8_t", "k%sLetterCase" % name, case, per_line=32)
    for g in groups:
        if len(g) > lookalike_width:
            raise TableError("%s: look-alike group wider than %d" % (name, lookalike_width))
    emit("constexpr int8_t k%sLookalikeSizes[%d] = {%s};" % (name, len(groups), ", ".join(str(len(g)) for g in groups)))
    emit("constexpr uint16_t k%sLookalikeMembers[%d][%d] = {" % (name, len(groups), lookalike_width))
    for g in groups:
        emit("    {" + ", ".join(str(c) for c in g + [0] * (lookalike_width - len(g))) + "},")
    emit("};")
    for bit, classes in arcats:
        carray(emit, "uint16_t", "k%sCategory%X" % (name, bit), classes)
    if arcats:
        emit("constexpr ShapeCategoryList k%sCategories[%d] = {" % (name, len(arcats)))
        for bit, classes in arcats:
            emit("    {0x%X, k%sCategory%X, %d}," % (bit, name, bit, len(classes)))
        emit("};")

    def ptr(cond, expr):
        return expr if cond else "nullptr"

    emit("constexpr ClassTableData k%sTables = {" % name)
    emit("    %d, %d, CodeForm::%s," % (n, partner_classes, CODE_FORM_ENUM[inst.codeform]))
    emit("    k%sClassCodes, %d," % (name, singles))
    emit("    %s, %d," % (ptr(inst.code_class_size, "k%sCodeClasses" % name), inst.code_class_size))
    if inst.code_class_size:
        emit("    nullptr, 0, nullptr, 0,")
    else:
        emit("    k%sLowCodeClasses, %d, k%sCodePointClasses, %d," % (name, bound, name, len(pairs)))
    emit("    k%sCharTypes," % name)
    emit("    %s," % ptr(use_langbyte, "k%sLanguageMaskBytes" % name))
    emit("    %s, %s, %d," % (ptr(subs, "&k%sLanguageMasks[0][0]" % name), ptr(subs, "k%sLanguageMaskIndex" % name),
                             len(subs)))
    emit("    %s," % ptr(prop is not None, "k%sClassProperties" % name))
    emit("    {" + ", ".join(("k%sFlagTables[%d]" % (name, i)) if t not in flag_absent else "nullptr"
                            for i, t in enumerate(FLAG_TABLES)) + "},")
    emit("    %s, %d, %s, %d," % (ptr(small, "k%sSmallMarks" % name), len(small), ptr(flat, "k%sFlatMarks" % name),
                                   len(flat)))
    emit("    %s," % ptr(inst.key in ("th", "vi"), "k%sLetterCase" % name))
    emit("    {k%sLookalikeSizes, &k%sLookalikeMembers[0][0], %d, %d}," % (name, name, len(groups), lookalike_width))
    emit("    %s, %d," % (ptr(arcats, "k%sCategories" % name), len(arcats)))
    emit("};")
    emit("")


def main():
    args = sys.argv[1:]
    check = "--check" in args
    args = [a for a in args if a != "--check"]
    repo = args[0] if args else os.path.join(os.path.dirname(os.path.abspath(__file__)), "..")
    root = os.path.join(repo, "engine", "alphabetic", "tables")
    try:
        text = build(root)
    except TableError as e:
        sys.stderr.write("gen_class_tables: %s\n" % e)
        return 1
    return write_or_check(os.path.join(root, "class_tables_data.inc"), text, "gen_class_tables", check)


if __name__ == "__main__":
    sys.exit(main())
