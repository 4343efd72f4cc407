#!/usr/bin/env python3
"""Draws Camerino's artwork as SVG files beside this script.

The drawings stay within what the game's SVG rasteriser understands: paths and basic shapes, solid fills,
strokes, group transforms and opacity, and gradients in user space. No text, filters, clip paths or <use>,
so lettering is drawn as stroked paths. Every layer of the girl shares one 400 x 600 frame, so the runtime
can stack them without offsets; buttons are 110 x 110 with the icon centred; screens are 960 x 640.

Run it again after editing: `python3 art/camerino/draw.py`. The clips that show these drawings are
described by hand in library.json beside them.
"""
import math
import os

HERE = os.path.dirname(os.path.abspath(__file__))
INK = "#5b2a4a"  # outline colour shared by everything, a warm plum instead of black


def svg(width, height, body, defs=""):
    defs_block = f"<defs>{defs}</defs>" if defs else ""
    return (f'<svg xmlns="http://www.w3.org/2000/svg" width="{width}" height="{height}" '
            f'viewBox="0 0 {width} {height}">{defs_block}{body}</svg>\n')


def save(relpath, content):
    path = os.path.join(HERE, relpath)
    os.makedirs(os.path.dirname(path), exist_ok=True)
    with open(path, "w") as out:
        out.write(content)


def linear(gid, x1, y1, x2, y2, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return (f'<linearGradient id="{gid}" gradientUnits="userSpaceOnUse" x1="{x1}" y1="{y1}" x2="{x2}" '
            f'y2="{y2}">{s}</linearGradient>')


def radial(gid, cx, cy, r, stops):
    s = "".join(f'<stop offset="{o}" stop-color="{c}" stop-opacity="{a}"/>' for o, c, a in stops)
    return f'<radialGradient id="{gid}" gradientUnits="userSpaceOnUse" cx="{cx}" cy="{cy}" r="{r}">{s}</radialGradient>'


def path(d, fill="none", stroke=INK, width=3, extra=""):
    stroke_attr = f' stroke="{stroke}" stroke-width="{width}" stroke-linejoin="round" stroke-linecap="round"' \
        if stroke else ""
    return f'<path d="{d}" fill="{fill}"{stroke_attr}{extra}/>'


def circle(cx, cy, r, fill, stroke=None, width=2, extra=""):
    stroke_attr = f' stroke="{stroke}" stroke-width="{width}"' if stroke else ""
    return f'<circle cx="{cx}" cy="{cy}" r="{r}" fill="{fill}"{stroke_attr}{extra}/>'


def ellipse(cx, cy, rx, ry, fill, stroke=None, width=2, extra=""):
    stroke_attr = f' stroke="{stroke}" stroke-width="{width}"' if stroke else ""
    return f'<ellipse cx="{cx}" cy="{cy}" rx="{rx}" ry="{ry}" fill="{fill}"{stroke_attr}{extra}/>'


def group(body, transform="", opacity=None):
    t = f' transform="{transform}"' if transform else ""
    o = f' opacity="{opacity}"' if opacity is not None else ""
    return f"<g{t}{o}>{body}</g>"


def mirror(body):
    """The same drawing reflected about the girl's centre line (x = 200)."""
    return group(body, "translate(400,0) scale(-1,1)")


def star_path(cx, cy, outer, inner, points=5, turn=-90):
    pts = []
    for i in range(points * 2):
        r = outer if i % 2 == 0 else inner
        a = math.radians(turn + i * 180 / points)
        pts.append(f"{cx + r * math.cos(a):.1f} {cy + r * math.sin(a):.1f}")
    return "M" + " L".join(pts) + " Z"


def heart_path(cx, cy, s):
    """A heart of width about 2s, its point at the bottom."""
    return (f"M{cx} {cy + s * 0.9} C{cx - s * 1.4} {cy - s * 0.1} {cx - s * 0.7} {cy - s * 1.1} {cx} {cy - s * 0.45} "
            f"C{cx + s * 0.7} {cy - s * 1.1} {cx + s * 1.4} {cy - s * 0.1} {cx} {cy + s * 0.9} Z")


def sparkle_path(cx, cy, r):
    """A four-pointed twinkle."""
    k = r * 0.22
    return (f"M{cx} {cy - r} Q{cx + k} {cy - k} {cx + r} {cy} Q{cx + k} {cy + k} {cx} {cy + r} "
            f"Q{cx - k} {cy + k} {cx - r} {cy} Q{cx - k} {cy - k} {cx} {cy - r} Z")


# ---------------------------------------------------------------------------------------------------------
# Lettering: a rounded stroke alphabet on a grid 12 units high.

LETTERS = {
    "A": (8, "M0 12 L4 0 L8 12 M1.5 7.8 L6.5 7.8"),
    "B": (7, "M0 6 L0 0 L3 0 C7.5 0 7.5 6 3 6 L0 6 L0 12 L3.5 12 C8.5 12 8.5 6 3.5 6"),
    "C": (8, "M8 2.2 C6 -0.7 0 -0.7 0 6 C0 12.7 6 12.7 8 9.8"),
    "D": (8, "M0 0 L0 12 L3 12 C9 12 9 0 3 0 Z"),
    "E": (7, "M7 0 L0 0 L0 12 L7 12 M0 6 L5.5 6"),
    "G": (8, "M8 2.2 C6 -0.7 0 -0.7 0 6 C0 12.7 7 12.7 8 9 L8 7 L4.8 7"),
    "I": (0, "M0 0 L0 12"),
    "L": (7, "M0 0 L0 12 L7 12"),
    "M": (10, "M0 12 L0 0 L5 8 L10 0 L10 12"),
    "N": (8, "M0 12 L0 0 L8 12 L8 0"),
    "O": (9, "M4.5 0 C-1.5 0 -1.5 12 4.5 12 C10.5 12 10.5 0 4.5 0 Z"),
    "P": (7, "M0 12 L0 0 L3.5 0 C8.5 0 8.5 6.5 3.5 6.5 L0 6.5"),
    "R": (7, "M0 12 L0 0 L3.5 0 C8.5 0 8.5 6.5 3.5 6.5 L0 6.5 M3.5 6.5 L7.5 12"),
    "S": (7, "M7 2 C6 -0.6 0 -0.8 0 3 C0 6.2 7 5.6 7 9 C7 12.8 1 12.8 0 10"),
    "W": (11, "M0 0 L2.7 12 L5.5 3.5 L8.3 12 L11 0"),
    "Y": (8, "M0 0 L4 6 L8 0 M4 6 L4 12"),
}


def word_path(text, x, y, size, spacing=3.4):
    """One path string for `text` starting at (x, y) with letters `size` units high."""
    k = size / 12
    parts = []
    cursor = 0.0
    for ch in text:
        if ch == " ":
            cursor += 6
            continue
        width, d = LETTERS[ch]
        tokens = d.replace("M", " M ").replace("L", " L ").replace("C", " C ").replace("Z", " Z ").split()
        out = []
        coords = []
        for tok in tokens:
            if tok in "MLCZ":
                out.append(tok)
            else:
                coords.append(float(tok))
                if len(coords) == 2:
                    out.append(f"{x + (cursor + coords[0]) * k:.1f} {y + coords[1] * k:.1f}")
                    coords = []
        parts.append(" ".join(out))
        cursor += width + spacing
    return " ".join(parts)


def word_width(text, size, spacing=3.4):
    units = sum(6 if ch == " " else LETTERS[ch][0] + spacing for ch in text) - spacing
    return units * size / 12


def bubbly_word(text, cx, y, size, colour, outline=INK, highlight="#ffffff"):
    """Cartoon lettering: a thick outline stroke, a colour stroke inside it and a thin shine on top."""
    x = cx - word_width(text, size) / 2
    d = word_path(text, x, y, size)
    w = size * 0.34
    return (path(d, stroke=outline, width=w + size * 0.16) + path(d, stroke=colour, width=w) +
            group(path(d, stroke=highlight, width=w * 0.25), "translate(-1,-2)", 0.55))


# ---------------------------------------------------------------------------------------------------------
# The girl. Face centre (200, 175); eyes at (160, 190) and (240, 190); mouth at (200, 248).

SKINS = [  # (fill, shade)
    ("#ffe3d3", "#f0b9a0"),
    ("#f3c899", "#d99d66"),
    ("#c98b5a", "#a5683a"),
    ("#8e5a35", "#6c4125"),
    ("#e3d4ff", "#b9a3ee"),  # a fairy tint, for fun
]


def draw_skin(fill, shade):
    defs = radial("cheek", 0, 0, 16, [(0, "#ff7aa2", 0.55), (1, "#ff7aa2", 0)])
    limb = lambda d, w: path(d, stroke=shade, width=w + 5) + path(d, stroke=fill, width=w)
    legs = limb("M182 440 L180 572", 24) + limb("M218 440 L220 572", 24)
    arm = limb("M150 318 C132 360 122 400 118 446", 24) + circle(117, 452, 15, fill, shade, 3)
    torso = path("M162 298 C178 292 222 292 238 298 C252 304 256 318 248 332 L236 410 L164 410 L152 332 "
                 "C144 318 148 304 162 298 Z", fill, shade, 3)
    neck = path("M182 250 L182 304 C190 310 210 310 218 304 L218 250 Z", fill, shade, 3)
    ears = ellipse(106, 192, 15, 22, fill, shade, 3) + ellipse(294, 192, 15, 22, fill, shade, 3)
    ears += path("M104 184 C98 192 102 202 108 204", stroke=shade, width=2.5)
    ears += path("M296 184 C302 192 298 202 292 204", stroke=shade, width=2.5)
    face = path("M200 72 C262 72 294 118 294 178 C294 240 252 282 200 282 C148 282 106 240 106 178 "
                "C106 118 138 72 200 72 Z", fill, shade, 3)
    eye = (ellipse(160, 190, 27, 23, "#ffffff", "#7a4a55", 2) +
           path("M132 186 C140 164 180 164 188 186", stroke="#4a2636", width=4))
    brow = path("M134 150 C146 140 166 140 180 148", stroke="#6b4230", width=5)
    cheeks = (f'<circle cx="142" cy="232" r="16" fill="url(#cheek)"/>'
              f'<circle cx="258" cy="232" r="16" fill="url(#cheek)"/>')
    nose = path("M195 222 C198 227 204 227 207 222", stroke=shade, width=3)
    body = legs + mirror(arm) + arm + torso + neck + ears + face + eye + mirror(eye) + brow + mirror(brow)
    return svg(400, 600, body + cheeks + nose, defs)


HAIRS = [  # (name, base, shade, shine)
    ("long", "#ffd24d", "#e0a21f", "#fff3b0"),
    ("pigtails", "#ff8cc6", "#e0569c", "#ffd3ea"),
    ("bob", "#8a5530", "#5e3419", "#c48a5c"),
    ("ponytail", "#a77bff", "#7446d6", "#dcc9ff"),
    ("puffs", "#3a2a33", "#1e141a", "#7a6470"),
]

CROWN = ("M98 186 C80 -4 320 -4 302 186 C292 146 272 122 252 130 C238 112 216 116 200 130 "
         "C184 114 162 112 148 130 C128 120 108 146 98 186 Z")


def hair_shine(shine):
    return (path("M140 78 C160 64 190 60 214 64", stroke=shine, width=7) +
            path("M236 70 C250 74 262 82 270 92", stroke=shine, width=5))


def bow(cx, cy, colour, size=1.0):
    s = size
    loops = path(f"M{cx} {cy} C{cx - 30 * s} {cy - 26 * s} {cx - 34 * s} {cy + 22 * s} {cx} {cy} "
                 f"C{cx + 30 * s} {cy - 26 * s} {cx + 34 * s} {cy + 22 * s} {cx} {cy} Z", colour, INK, 3)
    return loops + circle(cx, cy, 7 * s, colour, INK, 3)


def draw_hair(name, base, shade, shine):
    crown = path(CROWN, base, shade, 3)
    if name == "long":
        lock = path("M100 150 C64 250 58 390 112 448 C108 392 114 300 128 232 C118 206 108 180 100 150 Z",
                    base, shade, 3)
        wave = path("M92 260 C84 320 92 380 108 420", stroke=shade, width=3)
        body = mirror(lock + wave) + lock + wave + crown + hair_shine(shine)
        body += path("M170 92 C176 104 186 112 196 118", stroke=shade, width=3)
    elif name == "pigtails":
        tail = path("M92 168 C40 170 30 250 56 300 C70 330 66 360 52 384 C96 364 108 316 96 280 "
                    "C88 250 100 212 112 196 Z", base, shade, 3)
        curl = path("M60 220 C50 250 60 280 74 300", stroke=shade, width=3)
        side = tail + curl + bow(100, 172, "#7fe0ff", 0.9)
        body = mirror(side) + side + crown + hair_shine(shine)
    elif name == "bob":
        side = path("M98 150 C84 210 92 258 110 282 C126 286 140 282 148 276 C130 246 122 206 126 160 Z",
                    base, shade, 3)
        fringe = ("M98 186 C80 -4 320 -4 302 186 C300 160 294 140 284 132 L116 132 C106 140 100 160 98 186 Z")
        body = mirror(side) + side + path(fringe, base, shade, 3) + hair_shine(shine)
        body += path("M150 132 L154 108 M190 132 L192 104 M230 132 L228 104 M268 132 L262 110",
                     stroke=shade, width=2.5)
        body += group(path("M262 92 L292 80 L288 102 Z", "#ff6f91", INK, 2.5))
    elif name == "ponytail":
        tail = path("M262 70 C330 20 392 80 366 170 C352 230 362 300 386 340 C330 318 316 248 326 190 "
                    "C334 138 312 100 276 96 Z", base, shade, 3)
        strand = path("M340 90 C356 130 344 190 342 240", stroke=shade, width=3)
        tie = ellipse(270, 86, 14, 18, "#ffe066", INK, 3)
        body = tail + strand + crown + tie + hair_shine(shine)
        body += path(star_path(128, 110, 16, 7), "#ffe066", INK, 2.5)
    else:  # puffs
        puff = lambda cx, cy, r: "".join(
            circle(cx + r * 0.72 * math.cos(a), cy + r * 0.72 * math.sin(a), r * 0.42, base, shade, 3)
            for a in [i * math.pi / 4 for i in range(8)]) + circle(cx, cy, r * 0.8, base)
        body = puff(92, 94, 52) + puff(308, 94, 52) + crown
        for cx, cy in [(150, 96), (200, 84), (250, 96)]:
            body += path(f"M{cx - 10} {cy} C{cx - 6} {cy - 12} {cx + 6} {cy - 12} {cx + 10} {cy}", stroke=shine,
                         width=3)
        flower = "".join(circle(308 + 14 * math.cos(a), 94 + 14 * math.sin(a), 10, "#ffffff", INK, 2)
                         for a in [i * 2 * math.pi / 5 for i in range(5)])
        body += flower + circle(308, 94, 8, "#ffc93c", INK, 2)
    return svg(400, 600, body)


EYESHADOWS = [  # (colour, glitter)
    ("#ff8fc8", None),
    ("#4fd6d0", "#ffffff"),
    ("#a66cff", "#ffd6ff"),
    ("#ffc53d", "#fff6c0"),
]


def draw_eyeshadow(colour, glitter):
    defs = linear("lid", 0, 150, 0, 186, [(0, colour, 0.0), (0.55, colour, 0.85), (1, colour, 0.95)])
    lid = path("M130 186 C132 150 188 148 190 184 C178 170 144 170 130 186 Z", "url(#lid)", None)
    body = lid
    if glitter:
        body += "".join(circle(x, y, 1.8, glitter) for x, y in [(142, 170), (156, 163), (170, 165), (182, 172),
                                                                  (150, 176), (176, 158)])
    return svg(400, 600, body + mirror(body), defs)


IRISES = [  # (light, dark, pupil shape)
    ("#8fd3ff", "#2f7fd6", "round"),
    ("#9bf0a6", "#2a9b54", "round"),
    ("#e0a96b", "#7a4a20", "round"),
    ("#d2a8ff", "#7a3fd0", "round"),
    ("#ff9ccf", "#d63384", "heart"),
]


def draw_iris(light, dark, pupil):
    defs = linear("iris", 0, 176, 0, 208, [(0, dark, 1), (1, light, 1)])
    eye = circle(161, 193, 16, "url(#iris)", "#3b2030", 2)
    if pupil == "heart":
        eye += path(heart_path(161, 193, 7), "#3b2030", None)
    else:
        eye += circle(161, 193, 7.5, "#2a1420")
    eye += circle(155, 186, 5, "#ffffff") + circle(167, 200, 2.5, "#ffffff")
    # Both eyes look the same way (not mirrored), so the highlights agree about where the light is.
    return svg(400, 600, eye + group(eye, "translate(78,0)"), defs)


LIPS = [  # (upper, lower)
    ("#f46aa0", "#ff8fb8"),
    ("#e0263f", "#ff4d64"),
    ("#ff7a59", "#ff9e80"),
    ("#9b3fb5", "#c36ee0"),
]


def draw_lips(upper, lower):
    top = path("M176 246 C184 236 194 236 200 242 C206 236 216 236 224 246 C212 251 188 251 176 246 Z",
               upper, INK, 2.5)
    bottom = path("M176 246 C184 264 216 264 224 246 C212 251 188 251 176 246 Z", lower, INK, 2.5)
    gloss = ellipse(208, 254, 6, 2.5, "#ffffff", extra=' opacity="0.7"')
    return svg(400, 600, bottom + top + gloss)


def draw_tattoos(kind):
    """Sticker tattoos: on the left upper arm (x ~ 135, y ~ 360), a cheek and the right shoulder."""
    if kind == 1:
        body = path(heart_path(134, 362, 11), "#ff4f8b", INK, 2) + path(star_path(262, 212, 9, 4), "#ffd23f", INK, 2)
    elif kind == 2:
        wing = path("M266 330 C250 312 246 336 262 342 C248 348 254 364 266 350 Z", "#7fd8ff", INK, 2)
        body = wing + mirror(group(wing, "translate(-132,0)")) + path("M266 330 L266 352", stroke=INK, width=3)
        body += "".join(path(star_path(x, y, 5, 2.2), "#b084ff", INK, 1.5) for x, y in [(130, 380), (140, 400)])
    else:
        arcs = "".join(path(f"M{120} {376} C{120} {356 - i * 6} {150} {356 - i * 6} {150} {376}", stroke=c, width=4)
                       for i, c in enumerate(["#ff5a5a", "#ffb23f", "#5ad17a", "#4fa8ff"]))
        flower = "".join(circle(140 + 6 * math.cos(a), 222 + 6 * math.sin(a), 4.5, "#ff8fc8", INK, 1.2)
                         for a in [i * 2 * math.pi / 5 for i in range(5)]) + circle(140, 222, 3.5, "#ffe066")
        body = group(arcs, "translate(0,-6)") + flower
    return svg(400, 600, body)


def draw_piercings(kind):
    """Earrings hang from the lobes at (106, 210) and (294, 210); a nose stud sits at (210, 224)."""
    if kind == 1:
        ring = path("M106 208 C92 222 96 246 110 246 C124 246 124 222 110 212", stroke="#f2b600", width=4)
        body = ring + mirror(ring)
    elif kind == 2:
        drop = path("M106 208 L106 222", stroke="#c0c0d0", width=2) + circle(106, 230, 8, "#fff6fb", "#b9a5c0", 2)
        body = drop + mirror(drop) + circle(213, 224, 3, "#7fe0ff", INK, 1)
    else:
        charm = (path(star_path(106, 212, 8, 3.5), "#ffd23f", INK, 1.5) +
                 path("M106 220 L106 232", stroke="#c0c0d0", width=2) + path(heart_path(106, 240, 7), "#ff4f8b", INK, 1.5))
        body = charm + mirror(charm)
    return svg(400, 600, body)


DRESSES = ["princess", "sailor", "sunflower", "party", "tutu"]


def shoes(colour):
    shoe = path("M166 566 C166 556 194 556 196 568 L196 580 L162 580 C160 574 162 568 166 566 Z", colour, INK, 3)
    return shoe + mirror(shoe)


def straps(colour):
    strap = path("M168 302 L160 322", stroke=colour, width=7)
    return strap + mirror(strap)


def draw_dress(name):
    defs = ""
    if name == "princess":
        defs = linear("skirt", 0, 390, 0, 510, [(0, "#ffb3d9", 1), (1, "#ff6fb5", 1)])
        bodice = path("M160 318 C180 308 220 308 240 318 L230 394 L170 394 Z", "#ff8cc6", INK, 3)
        # Scalloped hem, drawn from the right edge back to the left.
        hem_rl = "".join(f"C{280 - i * 32 - 8} 524 {280 - i * 32 - 24} 524 {280 - (i + 1) * 32} 506 " for i in range(5))
        skirt = path(f"M172 390 L228 390 L280 506 {hem_rl} Z", "url(#skirt)", INK, 3)
        sash = path("M168 384 L232 384 L232 398 L168 398 Z", "#fff0f7", INK, 2.5) + bow(200, 390, "#ffd23f", 0.7)
        glitter = "".join(path(sparkle_path(x, y, 6), "#ffffff", None) for x, y in [(150, 470), (200, 440),
                                                                                  (248, 478), (184, 492), (226, 420)])
        body = straps("#ff8cc6") + skirt + bodice + sash + glitter + shoes("#ff6fb5")
    elif name == "sailor":
        dress = path("M160 318 C180 308 220 308 240 318 L236 392 L270 494 C226 506 174 506 130 494 L164 392 Z",
                     "#4f8ff7", INK, 3)
        collar = path("M160 318 L200 356 L240 318 L226 312 L200 336 L174 312 Z", "#ffffff", INK, 2.5)
        tie = path("M200 352 L188 372 L200 366 L212 372 Z", "#ff4f6d", INK, 2)
        stripe = path("M136 480 C180 492 220 492 264 480", stroke="#ffffff", width=6)
        stars = "".join(path(star_path(x, y, 8, 3.5), "#ffe066", INK, 1.5) for x, y in [(176, 430), (222, 450),
                                                                                        (196, 470), (236, 410)])
        body = straps("#4f8ff7") + dress + collar + tie + stripe + stars + shoes("#ff4f6d")
    elif name == "sunflower":
        dress = path("M162 318 C180 310 220 310 238 318 L232 390 C256 420 274 460 282 498 C228 512 172 512 118 498 "
                     "C126 460 144 420 168 390 Z", "#ffd84d", INK, 3)
        dots = "".join(circle(x, y, 5, "#ffffff") for x, y in [(180, 340), (214, 350), (196, 372), (156, 440),
                                                               (190, 424), (230, 436), (140, 482), (250, 480),
                                                               (204, 470), (172, 476)])
        flower = "".join(ellipse(150 + 11 * math.cos(a), 404 + 11 * math.sin(a), 7, 7, "#ff9f1c", INK, 1.5)
                         for a in [i * 2 * math.pi / 6 for i in range(6)]) + circle(150, 404, 7, "#8a5530", INK, 1.5)
        belt = path("M166 388 L234 388", stroke="#5ad17a", width=8)
        body = straps("#5ad17a") + dress + dots + belt + flower + shoes("#5ad17a")
    elif name == "party":
        defs = linear("party", 0, 310, 0, 500, [(0, "#c38bff", 1), (1, "#7b3fe4", 1)])
        bodice = path("M160 318 C180 308 220 308 240 318 L232 394 L168 394 Z", "url(#party)", INK, 3)
        tiers = ""
        for i, (top, bottom, half) in enumerate([(390, 430, 50), (424, 466, 66), (460, 504, 82)]):
            tiers += path(f"M{200 - half + 14} {top} L{200 + half - 14} {top} L{200 + half} {bottom} "
                          f"C{200 + half / 2} {bottom + 10} {200 - half / 2} {bottom + 10} {200 - half} {bottom} Z",
                          ["#b27bff", "#9a5cf5", "#8544ea"][i], INK, 3)
        shine = "".join(circle(x, y, 2.5, "#ffe9ff") for x, y in [(176, 340), (220, 356), (198, 378), (160, 448),
                                                                  (236, 446), (200, 486), (150, 490), (250, 492)])
        neck = path(heart_path(200, 332, 8), "#ffd23f", INK, 2)
        body = straps("#9a5cf5") + tiers + bodice + shine + neck + shoes("#ffd23f")
    else:  # tutu
        leotard = path("M160 318 C180 308 220 308 240 318 L234 420 L166 420 Z", "#5fd6b8", INK, 3)
        layers = ""
        # Three frills of tulle, widest at the back: each a zigzag half-ellipse hanging from the waist.
        for i, colour in enumerate(["#b8fff0", "#8ef0da", "#d6fff6"]):
            rx, ry, points = 100 - i * 12, 62 - i * 11, 20
            edge = []
            for k in range(points + 1):
                a = math.pi * (1 - k / points)
                r = 1.0 if k % 2 == 0 else 0.84
                edge.append(f"{200 + rx * r * math.cos(a):.1f} {404 + ry * r * math.sin(a) + 6:.1f}")
            layers += path(f"M{edge[0]} L" + " L".join(edge[1:]) + " C236 396 164 396 " + edge[0] + " Z",
                           colour, INK, 2, ' opacity="0.92"')
        waist = path("M164 404 C180 412 220 412 236 404", stroke="#ff8fc8", width=6)
        body = straps("#5fd6b8") + leotard + layers + waist + path(star_path(200, 350, 12, 5), "#ffe066", INK, 2)
        body += shoes("#ff8fc8")
    return svg(400, 600, body, defs)


# Mascara: lashes along the upper lid line of each eye (the lid runs from (132, 186) over y 170 to (188, 186)).

def lid_point(t):
    """A point of the upper lid curve M132 186 C140 164 180 164 188 186, t = 0 at the outer corner."""
    u = 1 - t
    x = u ** 3 * 132 + 3 * u * u * t * 140 + 3 * u * t * t * 180 + t ** 3 * 188
    y = u ** 3 * 186 + 3 * u * u * t * 164 + 3 * u * t * t * 164 + t ** 3 * 186
    return x, y


def lashes(length, colour, tip=None):
    """Lashes of the left eye, longest at the outer corner and curling outwards; a flick at the corner."""
    body = path("M132 186 C140 164 180 164 188 186", stroke=colour, width=5)
    body += path("M134 184 Q124 180 116 170", stroke=colour, width=4)
    for t in (0.12, 0.3, 0.48, 0.66, 0.84):
        x, y = lid_point(t)
        size = length * (1.15 - 0.5 * t)
        lean = (0.6 - t) * 14
        end_x, end_y = x - lean - size * 0.25, y - size
        body += path(f"M{x:.1f} {y:.1f} Q{x - lean * 0.2:.1f} {y - size * 0.7:.1f} {end_x:.1f} {end_y:.1f}",
                     stroke=colour, width=3)
        if tip:
            body += circle(round(end_x, 1), round(end_y, 1), 2.4, tip)
    return body


def draw_mascara(style):
    eye = lashes(13, "#1c0f18") if style == 1 else lashes(20, "#3d1b6e", "#4fd6ff")
    return svg(400, 600, eye + mirror(eye))


def draw_lash_sparkle():
    """The twinkle that flashes at the outer corner of each eye when mascara goes on (drawn around 0,0)."""
    return svg(40, 40, path(sparkle_path(20, 20, 18), "#ffffff", "#ffd23f", 2) + circle(20, 20, 4, "#fff6a0"))


# ---------------------------------------------------------------------------------------------------------
# Buttons: a 110 x 110 glossy candy disc, colour per button, with an icon of what it changes.

BUTTON_COLOURS = {
    "boton1": ("#ffd24d", "#f0a500"),
    "boton2": ("#ff9ed1", "#e0569c"),
    "boton3": ("#8fd3ff", "#2f7fd6"),
    "boton4": ("#ffcfa8", "#e08a4a"),
    "boton5": ("#b6f09c", "#4fae3a"),
    "boton6": ("#e3c4ff", "#9a5cf5"),
    "boton7": ("#ffb3c1", "#e0455f"),
    "boton8": ("#c9f4ff", "#36a9c9"),
    "botonlabios": ("#ffc2e2", "#d63384"),
}


def button_disc(light, dark):
    defs = radial("disc", 44, 36, 62, [(0, "#ffffff", 1), (0.35, light, 1), (1, dark, 1)])
    body = circle(55, 58, 48, "#000000", extra=' opacity="0.18"')
    body += circle(55, 54, 48, "url(#disc)", INK, 4)
    body += circle(55, 54, 41, "none", "#ffffff", 2.5, ' opacity="0.6"')
    body += ellipse(42, 30, 18, 9, "#ffffff", extra=' opacity="0.55" transform="rotate(-25 42 30)"')
    return defs, body


def icon(name):
    """Icons are drawn around the disc centre (55, 54)."""
    if name == "boton1":  # hair: a little head with flowing hair and a comb
        return (path("M30 78 C20 40 36 22 55 22 C74 22 90 40 80 78 C74 66 70 52 55 50 C40 52 36 66 30 78 Z",
                     "#8a5530", INK, 3) + circle(55, 60, 16, "#ffe3d3", INK, 2.5) +
                path("M38 52 C44 38 66 38 72 52 C64 46 46 46 38 52 Z", "#8a5530", INK, 2.5) +
                circle(49, 60, 2.2, INK) + circle(61, 60, 2.2, INK) + path("M51 67 Q55 70 59 67", stroke=INK, width=2))
    if name == "boton2":  # eye shadow: closed lid painted with colour and a brush
        return (path("M28 58 C36 34 74 34 82 58 C70 50 40 50 28 58 Z", "#b27bff", INK, 3) +
                path("M28 58 C40 70 70 70 82 58", stroke=INK, width=3) +
                path("M34 64 L30 70 M44 68 L42 75 M55 69 L55 76 M66 68 L68 75 M76 64 L80 70", stroke=INK, width=2.5) +
                path("M70 30 L88 16", stroke="#8a5530", width=5) + circle(68, 32, 5, "#ff8fc8", INK, 2))
    if name == "boton3":  # iris: a wide-open eye with a rainbow iris
        return (path("M22 54 C36 30 74 30 88 54 C74 78 36 78 22 54 Z", "#ffffff", INK, 3) +
                circle(55, 54, 15, "#4fd6d0", INK, 2.5) + circle(55, 54, 10, "#a66cff") +
                circle(55, 54, 6, INK) + circle(50, 49, 3.5, "#ffffff"))
    if name == "boton4":  # skin: a palette with four skin tones
        dots = "".join(circle(x, y, 7, c, INK, 2) for (x, y), (c, _) in zip([(42, 42), (60, 38), (74, 50), (64, 66)],
                                                                          SKINS))
        return path("M30 60 C20 34 56 20 78 32 C92 40 92 62 80 72 C70 80 62 70 54 74 C44 80 36 74 30 60 Z",
                    "#fff4e0", INK, 3) + dots + circle(42, 64, 6, "#c9f4ff", INK, 2)
    if name == "boton5":  # tattoos: a sticker heart with a star
        return (path(heart_path(55, 58, 24), "#ff4f8b", INK, 3) + path(star_path(55, 54, 11, 5), "#ffe066", INK, 2) +
                path("M78 28 L84 22 M84 34 L92 34 M72 22 L72 14", stroke="#ffffff", width=3))
    if name == "boton6":  # piercings: an ear with a hoop and a star stud
        ear = (path("M44 28 C70 20 82 44 72 60 C66 70 62 76 60 86 C54 92 44 88 46 80 C40 60 36 34 44 28 Z",
                    "#ffe3d3", INK, 3) + path("M54 42 C62 38 68 46 62 54", stroke=INK, width=2.5) +
               path("M52 84 C40 92 44 106 54 104", stroke="#f2b600", width=4) +
               path(star_path(70, 34, 7, 3), "#7fe0ff", INK, 1.5))
        return group(ear, "translate(13,6) scale(0.8)")
    if name == "boton7":  # dresses: a twirly dress on a hanger
        return (path("M46 22 C46 14 64 14 64 22 C64 28 55 28 55 32", stroke=INK, width=3) +
                path("M44 36 L66 36 L70 52 L86 84 C66 92 44 92 24 84 L40 52 Z", "#ff6fb5", INK, 3) +
                path("M40 52 L70 52", stroke="#ffffff", width=4) +
                "".join(circle(x, y, 2.5, "#ffffff") for x, y in [(44, 74), (58, 80), (70, 70), (54, 64)]))
    if name == "boton8":  # mascara: the wand and a row of curly lashes
        lash = "".join(path(f"M{x} 74 Q{x - 2} 62 {x - 8} 56", stroke=INK, width=3) for x in [30, 40, 50, 60])
        return (path("M22 76 C34 68 56 68 68 76", stroke=INK, width=4) + lash +
                path("M62 60 L86 26", stroke="#a66cff", width=8) + path("M82 32 L92 18", stroke=INK, width=6))
    if name == "botonlabios":  # lips
        return (path("M24 56 C34 40 48 40 55 48 C62 40 76 40 86 56 C72 62 38 62 24 56 Z", "#e0263f", INK, 3) +
                path("M24 56 C36 78 74 78 86 56 C72 62 38 62 24 56 Z", "#ff4d64", INK, 3) +
                ellipse(66, 64, 7, 3, "#ffffff", extra=' opacity="0.7"'))
    raise KeyError(name)


def draw_button(name):
    light, dark = BUTTON_COLOURS[name]
    defs, disc = button_disc(light, dark)
    return svg(110, 110, disc + icon(name), defs)


def draw_press_glow():
    """Rays drawn behind a button while its press animation plays (110 x 110, centred like the discs)."""
    rays = "".join(path(f"M{55 + 50 * math.cos(a):.1f} {54 + 50 * math.sin(a):.1f} "
                        f"L{55 + 58 * math.cos(a):.1f} {54 + 58 * math.sin(a):.1f}", stroke="#fff38a", width=5)
                   for a in [i * math.pi / 6 for i in range(12)])
    return svg(110, 110, rays + circle(55, 54, 49, "none", "#ffffff", 4))


def draw_music(on):
    defs, disc = button_disc("#b6f09c", "#4fae3a") if on else button_disc("#dcdce6", "#8a8aa0")
    note_colour = "#2f6b2a" if on else "#5a5a70"
    note = (path("M44 74 L44 30 L76 22 L76 66", stroke=note_colour, width=5) +
            ellipse(38, 76, 10, 8, note_colour) + ellipse(70, 68, 10, 8, note_colour) +
            path("M44 40 L76 32", stroke=note_colour, width=6))
    if on:
        note += path("M86 36 C92 44 92 60 86 68", stroke="#ffffff", width=3) + path("M94 30 C102 44 102 60 94 74",
                                                                                       stroke="#ffffff", width=3)
    else:
        note += path("M26 26 L84 84", stroke="#e0263f", width=8)
    return svg(110, 110, disc + note, defs)


def draw_weblink(ribbon):
    """A rounded badge with a globe and "WEB": both link controls use it (ribbon colour differs)."""
    defs = linear("badge", 0, 6, 0, 74, [(0, "#ffffff", 1), (1, ribbon, 1)])
    badge = path("M12 10 L168 10 C178 10 182 16 182 24 L182 60 C182 68 178 74 168 74 L12 74 C4 74 0 68 0 60 "
                 "L0 24 C0 16 4 10 12 10 Z", "url(#badge)", INK, 4)
    globe = (circle(42, 42, 22, "#7fd0ff", INK, 3) + ellipse(42, 42, 10, 22, "none", INK, 2.5) +
             path("M20 42 L64 42 M24 30 L60 30 M24 54 L60 54", stroke=INK, width=2.5) +
             path("M30 30 C34 36 40 34 42 40 C44 48 36 50 38 58", stroke="#5ad17a", width=5))
    return svg(186, 80, group(badge + globe + bubbly_word("WEB", 122, 28, 28, "#ffe066"), "translate(2,0)"), defs)


# ---------------------------------------------------------------------------------------------------------
# Screens (960 x 640).

def hanging_dress(x, colour):
    hanger = path(f"M{x - 12} 170 C{x - 12} 160 {x + 12} 160 {x + 12} 170 C{x + 12} 176 {x} 176 {x} 182",
                  stroke=INK, width=3)
    return hanger + path(f"M{x - 16} 188 L{x + 16} 188 L{x + 22} 212 L{x + 50} 300 C{x + 20} 312 {x - 20} 312 "
                         f"{x - 50} 300 L{x - 22} 212 Z", colour, INK, 3)


def draw_fondo():
    defs = (linear("sky", 0, 0, 0, 640, [(0, "#ffd6ec", 1), (0.6, "#e6d2ff", 1), (1, "#c9e8ff", 1)]) +
            linear("curtain", 0, 0, 160, 0, [(0, "#d6336c", 1), (0.5, "#ff6f9f", 1), (1, "#c2255c", 1)]) +
            radial("spot", 480, 330, 300, [(0, "#ffffff", 0.85), (1, "#ffffff", 0)]))
    body = '<rect x="0" y="0" width="960" height="640" fill="url(#sky)"/>'
    body += ellipse(480, 330, 300, 260, "url(#spot)")
    for i in range(12):  # soft confetti hearts and stars
        x, y = 60 + (i * 157) % 860, 90 + (i * 97) % 460
        shape = heart_path(x, y, 12) if i % 2 else star_path(x, y, 13, 6)
        body += path(shape, ["#ff9ecb", "#ffe066", "#a9e5ff", "#c9a6ff"][i % 4], None, extra=' opacity="0.8"')
    curtain = (path("M0 0 L170 0 C150 120 120 260 150 640 L0 640 Z", "url(#curtain)", INK, 4) +
               path("M50 0 C44 200 40 400 56 640 M100 0 C92 200 90 400 104 640", stroke="#a61e4d", width=3))
    tie = ellipse(140, 330, 18, 34, "#ffd23f", INK, 3)
    body += curtain + tie + group(curtain + tie, "translate(960,0) scale(-1,1)")
    body += path("M0 0 L960 0 L960 46 C900 70 840 46 780 70 C720 46 660 70 600 46 C540 70 480 46 420 70 "
                 "C360 46 300 70 240 46 C180 70 120 46 60 70 C30 58 10 52 0 46 Z", "#ff6f9f", INK, 4)
    # The mirror with its bulbs, the girl's dressing table under the title.
    body += path("M360 300 C360 200 600 200 600 300 L600 400 L360 400 Z", "#fff7fb", "#e0a21f", 10)
    body += path("M380 300 C380 220 580 220 580 300 L580 384 L380 384 Z", "#d8f0ff", None)
    body += path("M400 260 C430 236 470 232 500 236", stroke="#ffffff", width=10, extra=' opacity="0.8"')
    body += "".join(circle(480 + 142 * math.cos(a), 300 - 112 * math.sin(a), 9, "#fff6a0", "#e0a21f", 3)
                    for a in [math.pi * k / 8 for k in range(9)])
    body += path("M320 400 L640 400 L640 430 L320 430 Z", "#ffb3d1", INK, 4)
    # Dress silhouettes on hangers either side of the mirror.
    for x, colour in [(255, "#7fd0ff"), (705, "#b27bff")]:
        body += group(hanging_dress(x, colour), "translate(0,60)")
    body += bubbly_word("CAMERINO", 480, 92, 84, "#ff5fa8")
    body += "".join(path(sparkle_path(x, y, r), "#ffffff", "#ffd23f", 2) for x, y, r in
                    [(170, 100, 16), (790, 96, 18), (230, 190, 10), (730, 190, 12)])
    return svg(960, 640, body, defs)


def draw_loadinggame():
    return svg(300, 60, bubbly_word("LOADING", 150, 10, 36, "#8fd3ff"))


def draw_loading_frame():
    """The bar's case: 420 x 44, its inside from x 12 to 408."""
    return svg(420, 44, path("M22 4 L398 4 C410 4 416 12 416 22 C416 32 410 40 398 40 L22 40 C10 40 4 32 4 22 "
                             "C4 12 10 4 22 4 Z", "#fff4fa", INK, 5))


def draw_barradentro():
    """The inner bar at full length (396 x 24): the loading clip scales it along x from its left edge."""
    defs = linear("fill", 0, 0, 0, 24, [(0, "#ffb3d9", 1), (1, "#ff4f9a", 1)])
    stripes = "".join(path(f"M{x} 24 L{x + 12} 0", stroke="#ffffff", width=5, extra=' opacity="0.35"')
                      for x in range(0, 396, 24))
    return svg(396, 24, path("M12 0 L384 0 C392 0 396 6 396 12 C396 18 392 24 384 24 L12 24 C4 24 0 18 0 12 "
                             "C0 6 4 0 12 0 Z", "url(#fill)", None) + stripes, defs)


def draw_playgame():
    defs = linear("play", 0, 0, 0, 100, [(0, "#9ff0b0", 1), (1, "#2fb865", 1)])
    pill = path("M50 6 L230 6 C256 6 274 26 274 52 C274 78 256 98 230 98 L50 98 C24 98 6 78 6 52 C6 26 24 6 50 6 Z",
                "url(#play)", INK, 6)
    shine = path("M40 26 C80 16 180 16 232 24", stroke="#ffffff", width=8, extra=' opacity="0.6"')
    triangle = path("M44 30 L80 52 L44 74 Z", "#ffffff", INK, 4)
    return svg(280, 104, pill + shine + triangle + bubbly_word("PLAY", 176, 28, 48, "#ffe066"), defs)


def draw_habitacion():
    """The dressing room's own background (unnamed, under everything of frame 2)."""
    defs = (linear("wall", 0, 0, 0, 640, [(0, "#fff0f7", 1), (1, "#ffd6ea", 1)]) +
            linear("floor", 0, 520, 0, 640, [(0, "#f5c2a0", 1), (1, "#e09a72", 1)]) +
            radial("rug", 270, 590, 220, [(0, "#ffffff", 0.7), (1, "#ffffff", 0)]))
    body = '<rect x="0" y="0" width="960" height="640" fill="url(#wall)"/>'
    body += "".join(f'<rect x="{x}" y="0" width="24" height="540" fill="#ffc2de" opacity="0.45"/>'
                    for x in range(0, 960, 64))
    body += "".join(path(heart_path(32 + x, 40 + (x // 64 % 2) * 60 + y, 6), "#ff9ecb", None, extra=' opacity="0.6"')
                    for x in range(0, 960, 64) for y in (0, 160, 320))
    body += '<rect x="0" y="520" width="960" height="120" fill="url(#floor)"/>'
    body += path("M0 520 L960 520", stroke=INK, width=4)
    body += ellipse(270, 596, 230, 36, "#ff9ecb", INK, 4) + ellipse(270, 596, 200, 26, "none", "#ffffff", 4)
    # A round mirror behind the girl gives her a spotlight.
    body += circle(270, 250, 210, "#e4f4ff", "#f2b600", 12) + circle(270, 250, 196, "none", "#ffffff", 4)
    body += path("M150 140 C190 100 250 80 300 86", stroke="#ffffff", width=14, extra=' opacity="0.7"')
    return svg(960, 640, body, defs)


def draw_barra():
    """The shelf behind the buttons: 420 x 440."""
    defs = linear("shelf", 0, 0, 0, 440, [(0, "#fff7fb", 0.92), (1, "#ffe1f0", 0.92)])
    panel = path("M30 6 L390 6 C406 6 414 14 414 30 L414 410 C414 426 406 434 390 434 L30 434 C14 434 6 426 6 410 "
                 "L6 30 C6 14 14 6 30 6 Z", "url(#shelf)", INK, 5)
    dashes = path("M30 22 L390 22 C398 22 398 22 398 30 L398 410 C398 418 398 418 390 418 L30 418 C22 418 22 418 22 410 "
                  "L22 30 C22 22 22 22 30 22 Z", stroke="#ff9ecb", width=3, extra=' stroke-dasharray="10 8"')
    hooks = "".join(circle(x, 6, 8, "#ffd23f", INK, 3) for x in (80, 340))
    return svg(420, 440, panel + dashes + hooks, defs)


def draw_detectorlink():
    """A ribbon banner behind the web link: 240 x 70."""
    ribbon = path("M0 14 L30 14 L22 36 L30 58 L0 58 L10 36 Z", "#e0455f", INK, 3)
    body = ribbon + group(ribbon, "translate(240,0) scale(-1,1)")
    body += path("M24 6 L216 6 L216 64 L24 64 Z", "#ff6f91", INK, 4)
    body += path("M36 14 L204 14", stroke="#ffffff", width=3, extra=' stroke-dasharray="8 6"')
    return svg(240, 70, body)


def draw_estrella():
    """One twinkling star, 60 x 60: `estrellas` is a cluster of them that pulse."""
    return svg(60, 60, path(star_path(30, 31, 27, 12), "#ffe066", INK, 3) +
               path(star_path(30, 31, 15, 7), "#fff6c0", None) + circle(24, 22, 3, "#ffffff"))


def main():
    for i, (fill, shade) in enumerate(SKINS, 1):
        save(f"chica/piel{i}.svg", draw_skin(fill, shade))
    for i, hair in enumerate(HAIRS, 1):
        save(f"chica/pelo{i}.svg", draw_hair(*hair))
    for i, shadow in enumerate(EYESHADOWS, 1):
        save(f"chica/sombraojos{i}.svg", draw_eyeshadow(*shadow))
    for i, iris in enumerate(IRISES, 1):
        save(f"chica/iris{i}.svg", draw_iris(*iris))
    for i, lips in enumerate(LIPS, 1):
        save(f"chica/labios{i}.svg", draw_lips(*lips))
    for i in (1, 2, 3):  # variant 1 of both is "none": that frame has no drawing
        save(f"chica/tatuajes{i + 1}.svg", draw_tattoos(i))
        save(f"chica/piercings{i + 1}.svg", draw_piercings(i))
    for i, dress in enumerate(DRESSES, 1):
        save(f"chica/vestidos{i}.svg", draw_dress(dress))
    save("mascara/mask1.svg", draw_mascara(1))
    save("mascara/mask2.svg", draw_mascara(2))
    save("mascara/destello.svg", draw_lash_sparkle())
    for name in BUTTON_COLOURS:
        save(f"botones/{name}.svg", draw_button(name))
    save("botones/brillo.svg", draw_press_glow())
    save("botones/musica_on.svg", draw_music(True))
    save("botones/musica_off.svg", draw_music(False))
    save("botones/web_titulo.svg", draw_weblink("#8fd3ff"))
    save("botones/web_camerino.svg", draw_weblink("#ffe066"))
    save("titulo/fondo.svg", draw_fondo())
    save("titulo/loadinggame.svg", draw_loadinggame())
    save("titulo/barra_carga.svg", draw_loading_frame())
    save("titulo/barradentro.svg", draw_barradentro())
    save("titulo/playgame.svg", draw_playgame())
    save("camerino/habitacion.svg", draw_habitacion())
    save("camerino/barra.svg", draw_barra())
    save("camerino/detectorlink.svg", draw_detectorlink())
    save("camerino/estrella.svg", draw_estrella())
    save("titulo/punto.svg", svg(14, 14, circle(7, 7, 5.5, "#8fd3ff", INK, 2.5)))


if __name__ == "__main__":
    main()
