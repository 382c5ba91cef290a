# Builds the "fight" font: the printable ASCII of a bold sans font, with the digits 1-9 redrawn as
# the numeric-keypad directions (1 down-left ... 9 up-right, 5 a neutral dot), so that motion inputs
# such as 236 read as arrows while "+", "|" and the button letters stay ordinary text.
#     fontforge -lang=py -script make_fight_font.py <source.ttf> <out.ttf>
import math
import sys

import fontforge
import psMat

source, target = sys.argv[1], sys.argv[2]
font = fontforge.open(source)

# Keep printable ASCII only: the game writes nothing else in this font.
font.selection.select(("ranges", "unicode"), 0x20, 0x7E)
font.selection.invert()
font.clear()

# The licence of the source font asks that modified versions carry another name.
font.fontname = "SkirmoraFight-Bold"
font.familyname = "Skirmora Fight"
font.fullname = "Skirmora Fight Bold"
font.copyright = (font.copyright or "") + " Keypad arrows: Skirmora developers (public domain)."
font.sfnt_names = ()

advance = font["one"].width
centre = (advance / 2.0, 747.0)

# A right-pointing arrow around the origin; the other directions are rotations of it.
ARROW = [(-660, -170), (120, -170), (120, -560), (680, 0), (120, 560), (120, 170), (-660, 170)]
DIRECTION = {"one": 225, "two": 270, "three": 315, "four": 180, "six": 0, "seven": 135, "eight": 90,
             "nine": 45}


def draw_polygon(pen, points):
    pen.moveTo(points[0])
    for p in points[1:]:
        pen.lineTo(p)
    pen.closePath()


def circle(cx, cy, r, steps=48):
    return [(cx + r * math.cos(2 * math.pi * i / steps), cy + r * math.sin(2 * math.pi * i / steps))
            for i in range(steps)]


def fresh(name):
    glyph = font[name]
    glyph.clear()
    glyph.width = advance
    return glyph


for name, degrees in DIRECTION.items():
    glyph = fresh(name)
    # Diagonals are drawn a little shorter so their corners stay inside the digit box.
    scale = 0.85 if degrees % 90 else 1.0
    a = math.radians(degrees)
    points = []
    for x, y in ARROW:
        x, y = x * scale, y * scale
        points.append((centre[0] + x * math.cos(a) - y * math.sin(a),
                       centre[1] + x * math.sin(a) + y * math.cos(a)))
    draw_polygon(glyph.glyphPen(), points)
    glyph.correctDirection()
    glyph.round()
    glyph.width = advance

dot = fresh("five")
draw_polygon(dot.glyphPen(), circle(centre[0], centre[1], 300))
dot.correctDirection()
dot.round()
dot.width = advance

font.generate(target)
