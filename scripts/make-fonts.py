"""Cuts the static 18pt instances of Inter out of its two variable fonts.

Usage: make-fonts.py UPRIGHT_VARIABLE ITALIC_VARIABLE OUT_DIR

Writes "Inter18pt-<Style>.ttf", ".woff" and ".woff2" for the nine weights,
upright and italic, named as the family "Inter 18pt". The source's own
timestamp is kept, so reruns give byte-identical files.
"""
import sys
from pathlib import Path

from fontTools.ttLib import TTFont
from fontTools.varLib import instancer

OPTICAL_SIZE = 18
FAMILY = "Inter 18pt"
PS_FAMILY = "Inter18pt"
WEIGHTS = [
    (100, "Thin"),
    (200, "ExtraLight"),
    (300, "Light"),
    (400, "Regular"),
    (500, "Medium"),
    (600, "SemiBold"),
    (700, "Bold"),
    (800, "ExtraBold"),
    (900, "Black"),
]
FLAVORS = [(".ttf", None), (".woff", "woff"), (".woff2", "woff2")]
WINDOWS = (3, 1, 0x409)
MAC = (1, 0, 0)

# Names that described the variable font; a static instance must not carry them.
STALE_NAME_IDS = {1, 2, 3, 4, 6, 16, 17, 21, 22, 25}

FS_ITALIC = 1 << 0
FS_BOLD = 1 << 5
FS_REGULAR = 1 << 6
MAC_BOLD = 1 << 0
MAC_ITALIC = 1 << 1


def style_name(weight_name, italic):
    if not italic:
        return weight_name
    return "Italic" if weight_name == "Regular" else weight_name + "Italic"


def human_style(weight_name, italic):
    if not italic:
        return weight_name
    return "Italic" if weight_name == "Regular" else weight_name + " Italic"


def set_names(font, weight_name, italic):
    """Regular, Italic, Bold and Bold Italic form the four-style family; the
    other weights get a family of their own plus the typographic names, as
    applications that only know four styles per family expect."""
    name = font["name"]
    version = name.getDebugName(5).removeprefix("Version ")
    name.names = [r for r in name.names if r.nameID not in STALE_NAME_IDS]
    ribbi = weight_name in ("Regular", "Bold")
    style = human_style(weight_name, italic)
    ps_name = f"{PS_FAMILY}-{style_name(weight_name, italic)}"
    legacy_family = FAMILY if ribbi else f"{FAMILY} {weight_name}"
    legacy_style = style if ribbi else ("Italic" if italic else "Regular")
    records = {
        1: legacy_family,
        2: legacy_style,
        3: f"{version};RSMS;{ps_name}",
        4: f"{FAMILY} {style}",
        6: ps_name,
    }
    if not ribbi:
        records[16] = FAMILY
        records[17] = style
    for name_id, text in records.items():
        name.setName(text, name_id, *WINDOWS)
        name.setName(text, name_id, *MAC)


def set_style_bits(font, weight, italic):
    bold = weight == 700
    os2 = font["OS/2"]
    os2.usWeightClass = weight
    keep = os2.fsSelection & ~(FS_ITALIC | FS_BOLD | FS_REGULAR)
    os2.fsSelection = keep | (FS_ITALIC if italic else 0) | (FS_BOLD if bold else 0)
    if not italic and not bold:
        os2.fsSelection |= FS_REGULAR
    font["head"].macStyle = (MAC_BOLD if bold else 0) | (MAC_ITALIC if italic else 0)


def write_instance(source, weight, weight_name, italic, out_dir):
    variable = TTFont(source, recalcTimestamp=False)
    font = instancer.instantiateVariableFont(
        variable, {"opsz": OPTICAL_SIZE, "wght": weight}, inplace=False
    )
    font.recalcTimestamp = False
    set_names(font, weight_name, italic)
    set_style_bits(font, weight, italic)
    stem = f"{PS_FAMILY}-{style_name(weight_name, italic)}"
    for ext, flavor in FLAVORS:
        font.flavor = flavor
        font.save(out_dir / (stem + ext))
        print(stem + ext)


def main(argv):
    if len(argv) != 4:
        sys.exit(__doc__)
    upright, italic, out_dir = Path(argv[1]), Path(argv[2]), Path(argv[3])
    out_dir.mkdir(parents=True, exist_ok=True)
    for source, is_italic in ((upright, False), (italic, True)):
        for weight, weight_name in WEIGHTS:
            write_instance(source, weight, weight_name, is_italic, out_dir)


if __name__ == "__main__":
    main(sys.argv)
