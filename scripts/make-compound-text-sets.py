#!/usr/bin/python3
# Writes desktop/platform/vxCompoundTextSets.cpp: for each character set
# that compound text designates, the ICU converter that reads it and the
# cells where that converter's reading differs from the set's standard
# mapping (the vendor readings of the converters, cells they read that the
# set does not have, and whole sets without a converter).
# The standard mappings are glibc's charmaps (Debian's locales package,
# /usr/share/i18n/charmaps), read as X reads the sets: JIS X 0212 0x2237
# stays the ASCII tilde, as in the published table of the set that X
# follows. ICU is asked through the very calls the decoder makes.
# Run by hand when ICU or the sets change: scripts/make-compound-text-sets.py
import ctypes
import glob
import gzip
import pathlib
import re

CHARMAPS = pathlib.Path("/usr/share/i18n/charmaps")
REPLACEMENT = 0xFFFD

# (name, kind, final byte, ICU converter or None, bytes before each
# character in the converter's form, charmap, its bytes before each cell)
SETS = [(cm, "Set96", f, conv, b"", cm, b"") for f, conv, cm in [
    ("A", "ISO-8859-1", "ISO-8859-1"), ("B", "ISO-8859-2", "ISO-8859-2"), ("C", "ISO-8859-3", "ISO-8859-3"),
    ("D", "ISO-8859-4", "ISO-8859-4"), ("F", "ISO-8859-7", "ISO-8859-7"), ("G", "ISO-8859-6", "ISO-8859-6"),
    ("H", "ISO-8859-8", "ISO-8859-8"), ("L", "ISO-8859-5", "ISO-8859-5"), ("M", "ISO-8859-9", "ISO-8859-9"),
    ("T", "ISO-8859-11", "ISO-8859-11"), ("V", "ISO-8859-10", "ISO-8859-10"), ("Y", "ISO-8859-13", "ISO-8859-13"),
    ("_", "ISO-8859-14", "ISO-8859-14"), ("b", "ISO-8859-15", "ISO-8859-15"), ("f", None, "ISO-8859-16")]] + [
    ("GB 2312", "Set94x94", "A", "EUC-CN", b"", "GB2312", b""),
    ("JIS X 0208", "Set94x94", "B", "EUC-JP", b"", "EUC-JP", b""),
    ("KS C 5601", "Set94x94", "C", "EUC-KR", b"", "EUC-KR", b""),
    ("JIS X 0212", "Set94x94", "D", "EUC-JP", b"\x8f", "EUC-JP", b"\x8f"),
]
# Where X reads a cell otherwise than glibc's charmap: (final byte, cell) -> code point.
X_READINGS = {("D", 0x2237): 0x007E}


def load_icu():
    library = sorted(glob.glob("/usr/lib/x86_64-linux-gnu/libicuuc.so.[0-9]*"), key=len)[0]
    version = library.rsplit(".so.", 1)[1].split(".")[0]
    icu = ctypes.CDLL(library)

    def function(name, result, *arguments):
        f = getattr(icu, f"{name}_{version}")
        f.restype, f.argtypes = result, list(arguments)
        return f

    status = ctypes.POINTER(ctypes.c_int)
    return (function("ucnv_open", ctypes.c_void_p, ctypes.c_char_p, status),
            function("ucnv_toUChars", ctypes.c_int32, ctypes.c_void_p, ctypes.c_void_p, ctypes.c_int32,
                     ctypes.c_char_p, ctypes.c_int32, status),
            function("ucnv_close", None, ctypes.c_void_p))


UCNV_OPEN, UCNV_TO_UCHARS, UCNV_CLOSE = load_icu()


def icu_reading(converter, data):
    """What ICU reads of one character's bytes, as a string; None when it fails."""
    status = ctypes.c_int(0)
    handle = UCNV_OPEN(converter.encode(), ctypes.byref(status))
    assert handle and status.value <= 0, converter
    size = 2 * len(data) + 2
    out = ctypes.create_string_buffer(2 * size)
    status = ctypes.c_int(0)
    length = UCNV_TO_UCHARS(handle, out, size, data, len(data), ctypes.byref(status))
    UCNV_CLOSE(handle)
    return out.raw[:2 * length].decode("utf-16-le") if status.value <= 0 else None


def charmap(name):
    """Bytes -> code point of a glibc charmap (the first mapping of each byte sequence)."""
    mapping = {}
    with gzip.open(CHARMAPS / f"{name}.gz", "rt", encoding="latin-1") as lines:
        for line in lines:
            found = re.match(r"<U([0-9A-F]{4,8})>\s+((?:/x[0-9a-f]{2})+)", line)
            if found:
                data = bytes(int(h, 16) for h in found.group(2).split("/x")[1:])
                mapping.setdefault(data, int(found.group(1), 16))
    return mapping


def cells(kind):
    """The cells of a set: 7-bit bytes, or row << 8 | column."""
    if kind == "Set96":
        return range(0x20, 0x80)
    return [row << 8 | column for row in range(0x21, 0x7F) for column in range(0x21, 0x7F)]


def high_bytes(kind, cell):
    if kind == "Set96":
        return bytes([cell | 0x80])
    return bytes([(cell >> 8) | 0x80, (cell & 0xFF) | 0x80])


def differences(kind, final, converter, lead, charmap_name, charmap_lead):
    standard = charmap(charmap_name)
    runs = []
    for cell in cells(kind):
        code = X_READINGS.get((final, cell), standard.get(charmap_lead + high_bytes(kind, cell), REPLACEMENT))
        assert code <= 0xFFFF, (final, cell)
        read = icu_reading(converter, lead + high_bytes(kind, cell)) if converter else None
        if read == chr(code):
            continue
        if runs and runs[-1][1] == cell - 1 and runs[-1][2] == code == REPLACEMENT:
            runs[-1][1] = cell
        else:
            runs.append([cell, cell, code])
    return runs


def c_bytes(data):
    return '"' + "".join(f"\\x{b:02X}" for b in data) + '"'


arrays, entries = [], []
for index, (label, kind, final, converter, lead, charmap_name, charmap_lead) in enumerate(SETS):
    runs = differences(kind, final, converter, lead, charmap_name, charmap_lead)
    name = "{}"
    if runs:
        name = f"kRuns{index}"
        rows = [f"    {{0x{first:04X}, 0x{last:04X}, 0x{code:04X}}}," for first, last, code in runs]
        arrays.append(f"// {label}\nconstexpr TCellRun {name}[] = {{\n" + "\n".join(rows) + "\n};")
    icu = f'"{converter}"' if converter else "nullptr"
    entries.append(f"    {{TKind::{kind}, '{final}', {icu}, {c_bytes(lead)}, {name}}},  // {label}")

out = pathlib.Path(__file__).resolve().parent.parent / "desktop" / "platform" / "vxCompoundTextSets.cpp"
out.write_text(
    "// The character sets of compound text: for each its ICU converter and the\n"
    "// cells read otherwise than that converter reads them. Written by\n"
    "// scripts/make-compound-text-sets.py; do not edit by hand.\n"
    '#include "desktop/platform/vxCompoundTextSets.h"\n'
    "\n"
    "namespace vxCompoundTextSets {\n"
    "namespace {\n"
    "\n"
    + "\n\n".join(arrays)
    + "\n\nconstexpr TCharacterSet kSets[] = {\n"
    + "\n".join(entries)
    + "\n};\n"
    "\n"
    "}  // namespace\n"
    "\n"
    "std::span<const TCharacterSet> CharacterSets() { return kSets; }\n"
    "\n"
    "}  // namespace vxCompoundTextSets\n"
)
print(f"{out}: {len(SETS)} sets")
