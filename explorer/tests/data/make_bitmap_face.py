#!/usr/bin/python3
"""Writes a small bitmap face packaged as OpenType (an .otb file, as X11
bitmap fonts are shipped today) to the file named: family "Vocaris
Bitmaptest", one strike of 16 pixels, its glyphs in "EBDT"/"EBLC" and no
outlines at all ("maxp" 0.5, neither "glyf" nor "CFF "). Every letter of
the Latin alphabet and the digits is a frame of 7 x 10 pixels with a bar at
a height of its own, so that the letters stay apart; the blank is empty.
Needs python3-fonttools."""

import string
import sys
import tempfile

from fontTools.fontBuilder import FontBuilder

UPM, PPEM = 1024, 16
WIDTH, HEIGHT, ADVANCE = 7, 10, 9  # pixels


def rows_of(index):
    """The glyph's rows, top first, as strings of '@' (ink) and '.'."""
    bar = 1 + index % (HEIGHT - 2)
    rows = []
    for y in range(HEIGHT):
        if y in (0, HEIGHT - 1, bar):
            rows.append("@" * WIDTH)
        else:
            rows.append("@" + "." * (WIDTH - 2) + "@")
    return rows


def main(path):
    letters = string.ascii_letters + string.digits
    names = [".notdef", "space"] + ["g%d" % i for i in range(len(letters))]
    builder = FontBuilder(UPM, isTTF=True)
    builder.setupGlyphOrder(names)
    cmap = {ord(" "): "space"}
    cmap.update({ord(c): "g%d" % i for i, c in enumerate(letters)})
    builder.setupCharacterMap(cmap)
    unit = UPM // PPEM
    builder.setupHorizontalMetrics({name: (ADVANCE * unit, 0) for name in names})
    builder.setupHorizontalHeader(ascent=13 * unit, descent=-3 * unit)
    builder.setupNameTable({"familyName": "Vocaris Bitmaptest", "styleName": "Regular"})
    builder.setupOS2(sTypoAscender=13 * unit, sTypoDescender=-3 * unit, usWinAscent=13 * unit, usWinDescent=3 * unit)
    builder.setupPost()
    builder.setupMaxp()
    font = builder.font
    font["maxp"].tableVersion = 0x00005000  # glyph count only: no outlines

    bitmaps = []
    for index, name in enumerate(names):
        rows = [] if name == "space" else rows_of(index)
        height = len(rows)
        data = "".join('<row value="%s"/>' % r for r in rows)
        bitmaps.append(f"""<ebdt_bitmap_format_1 name="{name}">
  <SmallGlyphMetrics><height value="{height}"/><width value="{WIDTH if rows else 0}"/><BearingX value="1"/>
    <BearingY value="{height}"/><Advance value="{ADVANCE}"/></SmallGlyphMetrics>
  <bitwiseimagedata bitDepth="1" width="{WIDTH if rows else 0}" height="{height}">{data}</bitwiseimagedata>
</ebdt_bitmap_format_1>""")
    locations = "".join(f'<glyphLoc name="{name}"/>' for name in names)
    line = "".join(f'<{m} value="{v}"/>' for m, v in (
        ("ascender", 13), ("descender", -3), ("widthMax", ADVANCE), ("caretSlopeNumerator", 1),
        ("caretSlopeDenominator", 0), ("caretOffset", 0), ("minOriginSB", 1), ("minAdvanceSB", 1),
        ("maxBeforeBL", HEIGHT), ("minAfterBL", 0), ("pad1", 0), ("pad2", 0)))
    tables = f"""<?xml version="1.0" encoding="UTF-8"?>
<ttFont sfntVersion="\\x00\\x01\\x00\\x00" ttLibVersion="4.38">
<EBDT><header version="2.0"/><strikedata index="0">{"".join(bitmaps)}</strikedata></EBDT>
<EBLC><header version="2.0"/><strike index="0"><bitmapSizeTable>
  <sbitLineMetrics direction="hori">{line}</sbitLineMetrics>
  <sbitLineMetrics direction="vert">{line}</sbitLineMetrics>
  <colorRef value="0"/><startGlyphIndex value="0"/><endGlyphIndex value="{len(names) - 1}"/>
  <ppemX value="{PPEM}"/><ppemY value="{PPEM}"/><bitDepth value="1"/><flags value="1"/>
</bitmapSizeTable>
<eblc_index_sub_table_1 imageFormat="1" firstGlyphIndex="0" lastGlyphIndex="{len(names) - 1}">{locations}</eblc_index_sub_table_1>
</strike></EBLC>
</ttFont>
"""
    with tempfile.NamedTemporaryFile("w", suffix=".ttx") as xml:
        xml.write(tables)
        xml.flush()
        font.importXML(xml.name)
    font.save(path)


if __name__ == "__main__":
    main(sys.argv[1])
