#!/usr/bin/python3
"""Writes a small variable face to the file named: weight and slant axes, the
four named instances Regular, Bold, Italic and Bold Italic, the capitals
E H I L T drawn as bars and a blank. TrueType outlines with their variations
("glyf", "gvar"), or with --cff2 PostScript ones in a "CFF2" table; the
family is "Vocaris Varitest" or "Vocaris Varitest CFF". It stands for a
variable face a school's desktop may choose for a report's header (Debian's
font packages ship their static instances only). Needs python3-fonttools."""

import math
import sys
import tempfile

from fontTools import varLib
from fontTools.designspaceLib import AxisDescriptor, DesignSpaceDocument, InstanceDescriptor, SourceDescriptor
from fontTools.fontBuilder import FontBuilder
from fontTools.pens.t2CharStringPen import T2CharStringPen
from fontTools.pens.ttGlyphPen import TTGlyphPen

CAP, BAR = 700, 350
# Each capital as bars (left, bottom, right, top), for a stem width s and an
# advance w.
SHAPES = {
    "E": lambda s, w: [(60, 0, 60 + s, CAP), (60, 0, w - 60, s), (60, BAR - s / 2, w - 100, BAR + s / 2),
                       (60, CAP - s, w - 60, CAP)],
    "H": lambda s, w: [(60, 0, 60 + s, CAP), (w - 60 - s, 0, w - 60, CAP), (60, BAR - s / 2, w - 60, BAR + s / 2)],
    "I": lambda s, w: [(60, 0, 60 + s, CAP)],
    "L": lambda s, w: [(60, 0, 60 + s, CAP), (60, 0, w - 80, s)],
    "T": lambda s, w: [(w / 2 - s / 2, 0, w / 2 + s / 2, CAP), (40, CAP - s, w - 40, CAP)],
}
WIDTHS = {"E": 500, "H": 560, "I": 200, "L": 460, "T": 500}
STYLES = {(400, 0): "Regular", (700, 0): "Bold", (400, -12): "Italic", (700, -12): "Bold Italic"}


def master(family, cff, weight, slant):
    stem = 80 if weight == 400 else 200
    widen = 0 if weight == 400 else 120
    shear = math.tan(math.radians(-slant))
    style = STYLES[(weight, slant)]
    order = [".notdef", "space"] + sorted(SHAPES)
    advances = {".notdef": 500, "space": 260 + widen // 2}
    bars = {".notdef": [], "space": []}
    for name, shape in SHAPES.items():
        advances[name] = WIDTHS[name] + (widen if name != "I" else 0) + (stem - 80)
        bars[name] = []
        for left, bottom, right, top in shape(stem, advances[name]):
            corners = [(left, bottom), (left, top), (right, top), (right, bottom)]
            bars[name].append([(round(x + y * shear), round(y)) for x, y in corners])
    glyphs, metrics = {}, {}
    for name in order:
        pen = T2CharStringPen(advances[name], None) if cff else TTGlyphPen(None)
        for corners in bars[name]:
            pen.moveTo(corners[0])
            for point in corners[1:]:
                pen.lineTo(point)
            pen.closePath()
        glyphs[name] = pen.getCharString() if cff else pen.glyph()
        # The left side bearing is where the outline starts.
        metrics[name] = (advances[name], min([x for bar in bars[name] for x, _ in bar], default=0))
    postscript = family.replace(" ", "") + "-" + style.replace(" ", "")
    fb = FontBuilder(1000, isTTF=not cff)
    fb.setupGlyphOrder(order)
    fb.setupCharacterMap({0x20: "space", **{ord(n): n for n in SHAPES}})
    if cff:
        fb.setupCFF(postscript, {"FullName": family + " " + style}, glyphs, {})
    else:
        fb.setupGlyf(glyphs)
    fb.setupHorizontalMetrics(metrics)
    fb.setupHorizontalHeader(ascent=900, descent=-200)
    fb.setupNameTable({"familyName": family, "styleName": style, "psName": postscript})
    fb.setupOS2(sTypoAscender=900, sTypoDescender=-200, usWinAscent=900, usWinDescent=200, usWeightClass=weight,
                sCapHeight=CAP)
    fb.setupPost()
    return fb.font


def main(out, cff):
    family = "Vocaris Varitest CFF" if cff else "Vocaris Varitest"
    doc = DesignSpaceDocument()
    for tag, name, low, default, high in (("wght", "Weight", 400, 400, 700), ("slnt", "Slant", -12, 0, 0)):
        axis = AxisDescriptor()
        axis.tag, axis.name, axis.minimum, axis.default, axis.maximum = tag, name, low, default, high
        doc.addAxis(axis)
    with tempfile.TemporaryDirectory() as folder:
        for (weight, slant), style in STYLES.items():
            path = "%s/%s.%s" % (folder, style.replace(" ", ""), "otf" if cff else "ttf")
            master(family, cff, weight, slant).save(path)
            source = SourceDescriptor()
            source.path, source.location = path, {"Weight": weight, "Slant": slant}
            source.familyName, source.styleName = family, style
            doc.addSource(source)
            instance = InstanceDescriptor()
            instance.familyName, instance.styleName = family, style
            instance.location = {"Weight": weight, "Slant": slant}
            doc.addInstance(instance)
        font, _, _ = varLib.build(doc)
        font.save(out)


if __name__ == "__main__":
    main(sys.argv[1], "--cff2" in sys.argv[2:])
