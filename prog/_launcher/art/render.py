#!/usr/bin/env python3
"""Turns the launcher's SVG drawings into the pictures its data and program carry, and makes its sounds.

    prog/_launcher/art/render.py           rewrites every output listed in OUTPUTS and SOUNDS
    prog/_launcher/art/render.py --check   fails when a file on disk differs from what its source gives

The drawings use a small part of SVG: rect (with rx), circle, ellipse, polygon and path (M L H V C Q Z, absolute and
relative), filled with a colour or a linear or radial gradient (objectBoundingBox units), by the non-zero or the even-odd
rule, with fill-opacity and opacity, inside a viewBox. Strokes are not drawn. Only the standard library is needed.
"""
import math
import re
import struct
import sys
import wave
import xml.etree.ElementTree as ET
import zlib
from pathlib import Path

HERE = Path(__file__).resolve().parent
LAUNCHER = HERE.parent
sys.path.insert(0, str(HERE.parents[2] / "scripts" / "lib"))
from svgpath import numbers, path_outlines, rounded_rect_outline  # noqa: E402

SUB = 4  # sub-samples per pixel side

# output -> (drawing, kind, sizes)
OUTPUTS = {
    "data/img/background.png": ("background.svg", "png", (900, 560)),
    "data/img/logo.png": ("logo.svg", "png", (344, 120)),
    "data/img/crest.png": ("crest.svg", "png", (64, 64)),
    "data/bitmask.bmp": ("mask.svg", "mask", (900, 560)),
    "resources/launcher.ico": ("icon.svg", "ico", (16, 32, 48, 256)),
    "resources/thumbnail.png": ("thumbnail.svg", "png", (256, 256)),
}

NS = "{http://www.w3.org/2000/svg}"


# ------------------------------------------------------------------------------------------------------------ parsing

def parse_colour(text):
    text = (text or "").strip()
    if text.startswith("#") and len(text) == 4:
        text = "#" + "".join(c * 2 for c in text[1:])
    if not re.fullmatch(r"#[0-9a-fA-F]{6}", text):
        raise ValueError("colour " + text)
    return tuple(int(text[i:i + 2], 16) / 255.0 for i in (1, 3, 5))


def ellipse_outline(cx, cy, rx, ry):
    steps = max(16, int(2 * math.pi * max(rx, ry) / 2))
    return [(cx + rx * math.cos(2 * math.pi * k / steps), cy + ry * math.sin(2 * math.pi * k / steps))
            for k in range(steps)]


def rect_outline(x, y, w, h, r):
    return rounded_rect_outline(x, y, w, h, r, 8)


class Drawing:
    def __init__(self, path):
        root = ET.parse(path).getroot()
        self.view = numbers(root.get("viewBox"))
        self.gradients = {}
        for g in root.iter():
            tag = g.tag.replace(NS, "")
            if tag in ("linearGradient", "radialGradient"):
                stops = []
                for s in g:
                    offset = float(s.get("offset", "0"))
                    stops.append((offset, parse_colour(s.get("stop-color")), float(s.get("stop-opacity", "1"))))
                self.gradients[g.get("id")] = (tag, {k: float(v) for k, v in g.attrib.items()
                                                     if k in ("x1", "y1", "x2", "y2", "cx", "cy", "r")}, stops)
        self.shapes = []
        self.collect(root, 1.0, "#000000")

    def collect(self, element, opacity, inherited):
        for child in element:
            tag = child.tag.replace(NS, "")
            if tag == "defs":
                continue
            alpha = opacity * float(child.get("opacity", "1"))
            if tag == "g":
                self.collect(child, alpha, child.get("fill", inherited))
                continue
            fill = child.get("fill", inherited)
            if fill == "none":
                continue
            alpha *= float(child.get("fill-opacity", "1"))
            evenodd = child.get("fill-rule") == "evenodd"
            if tag == "rect":
                a = {k: float(child.get(k, "0")) for k in ("x", "y", "width", "height", "rx")}
                outlines = [rect_outline(a["x"], a["y"], a["width"], a["height"], a["rx"])]
            elif tag == "circle":
                r = float(child.get("r"))
                outlines = [ellipse_outline(float(child.get("cx")), float(child.get("cy")), r, r)]
            elif tag == "ellipse":
                outlines = [ellipse_outline(float(child.get("cx")), float(child.get("cy")), float(child.get("rx")),
                                            float(child.get("ry")))]
            elif tag == "polygon":
                v = numbers(child.get("points"))
                outlines = [[(v[k], v[k + 1]) for k in range(0, len(v), 2)]]
            elif tag == "path":
                outlines = path_outlines(child.get("d"))
            else:
                raise ValueError("shape " + tag)
            self.shapes.append((outlines, fill, alpha, evenodd))

    def paint(self, fill, u, v):
        """Colour and alpha of a fill at bounding-box coordinates (u, v)."""
        if not fill.startswith("url("):
            return parse_colour(fill), 1.0
        kind, a, stops = self.gradients[fill[5:-1]]
        if kind == "linearGradient":
            x1, y1, x2, y2 = a.get("x1", 0), a.get("y1", 0), a.get("x2", 1), a.get("y2", 0)
            dx, dy = x2 - x1, y2 - y1
            t = ((u - x1) * dx + (v - y1) * dy) / (dx * dx + dy * dy or 1)
        else:
            t = math.hypot(u - a.get("cx", 0.5), v - a.get("cy", 0.5)) / (a.get("r", 0.5) or 1)
        t = min(1.0, max(0.0, t))
        for k in range(1, len(stops)):
            if t <= stops[k][0] or k == len(stops) - 1:
                o0, c0, a0 = stops[k - 1]
                o1, c1, a1 = stops[k]
                f = 0 if o1 <= o0 else min(1, max(0, (t - o0) / (o1 - o0)))
                return tuple(c0[i] + (c1[i] - c0[i]) * f for i in range(3)), a0 + (a1 - a0) * f
        return stops[0][1], stops[0][2]


# ---------------------------------------------------------------------------------------------------------- rasterize

def coverage(outlines, width, height, evenodd=False):
    """Per pixel, the share of sub-samples inside the outlines, as rows of floats; with the box."""
    edges = []
    for outline in outlines:
        for k in range(len(outline)):
            (x0, y0), (x1, y1) = outline[k], outline[(k + 1) % len(outline)]
            if y0 != y1:
                edges.append((x0, y0, x1, y1, 1 if y1 > y0 else -1))
    rows = {}
    ys = [p[1] for o in outlines for p in o]
    top = max(0, int(math.floor(min(ys))))
    bottom = min(height, int(math.ceil(max(ys))) + 1)
    for py in range(top, bottom):
        row = None
        for s in range(SUB):
            y = py + (s + 0.5) / SUB
            crossings = []
            for x0, y0, x1, y1, w in edges:
                if (y0 <= y < y1) or (y1 <= y < y0):
                    crossings.append((x0 + (y - y0) * (x1 - x0) / (y1 - y0), w))
            if not crossings:
                continue
            crossings.sort()
            winding = 0
            for k in range(len(crossings) - 1):
                winding += 1 if evenodd else crossings[k][1]
                if (winding % 2 == 0) if evenodd else winding == 0:
                    continue
                a = max(0.0, min(float(width), crossings[k][0]))
                b = max(0.0, min(float(width), crossings[k + 1][0]))
                if b <= a:
                    continue
                if row is None:
                    row = [0.0] * width
                ia, ib = int(a), int(b)
                if ia == ib:
                    row[ia] += (b - a) / SUB
                    continue
                row[ia] += (ia + 1 - a) / SUB
                for px in range(ia + 1, min(ib, width)):
                    row[px] += 1.0 / SUB
                if ib < width:
                    row[ib] += (b - ib) / SUB
        if row is not None:
            rows[py] = row
    xs = [p[0] for o in outlines for p in o]
    return rows, (min(xs), min(ys), max(xs), max(ys))


def render(drawing, width, height):
    """RGBA floats, row by row."""
    vx, vy, vw, vh = drawing.view
    sx, sy = width / vw, height / vh
    image = [[[0.0, 0.0, 0.0, 0.0] for _ in range(width)] for _ in range(height)]
    for outlines, fill, alpha, evenodd in drawing.shapes:
        scaled = [[((x - vx) * sx, (y - vy) * sy) for x, y in o] for o in outlines]
        rows, (bx0, by0, bx1, by1) = coverage(scaled, width, height, evenodd)
        bw, bh = (bx1 - bx0) or 1, (by1 - by0) or 1
        solid = None if fill.startswith("url(") else parse_colour(fill)
        for py, row in rows.items():
            line = image[py]
            v = (py + 0.5 - by0) / bh
            for px in range(width):
                c = row[px]
                if c <= 0:
                    continue
                if solid:
                    colour, a = solid, 1.0
                else:
                    colour, a = drawing.paint(fill, (px + 0.5 - bx0) / bw, v)
                a *= min(1.0, c) * alpha
                dst = line[px]
                out = a + dst[3] * (1 - a)
                if out > 0:
                    for i in range(3):
                        dst[i] = (colour[i] * a + dst[i] * dst[3] * (1 - a)) / out
                dst[3] = out
    return image


# ------------------------------------------------------------------------------------------------------------- files

def png_bytes(image):
    height, width = len(image), len(image[0])
    raw = bytearray()
    for row in image:
        raw.append(0)
        for r, g, b, a in row:
            raw += bytes((round(r * 255), round(g * 255), round(b * 255), round(a * 255)))

    def chunk(kind, data):
        return struct.pack(">I", len(data)) + kind + data + struct.pack(">I", zlib.crc32(kind + data) & 0xFFFFFFFF)

    return (b"\x89PNG\r\n\x1a\n" + chunk(b"IHDR", struct.pack(">IIBBBBB", width, height, 8, 6, 0, 0, 0)) +
            chunk(b"IDAT", zlib.compress(bytes(raw), 9)) + chunk(b"IEND", b""))


def mask_bytes(image):
    """A bottom-up one-bit BMP: set where the drawing covers at least half of the pixel."""
    height, width = len(image), len(image[0])
    row_size = (width + 31) // 32 * 4
    pixels = bytearray()
    for row in reversed(image):
        bits = bytearray(row_size)
        for x, px in enumerate(row):
            if px[3] >= 0.5:
                bits[x // 8] |= 0x80 >> (x % 8)
        pixels += bits
    offset = 14 + 40 + 8
    header = struct.pack("<2sIHHI", b"BM", offset + len(pixels), 0, 0, offset)
    info = struct.pack("<IiiHHIIiiII", 40, width, height, 1, 1, 0, len(pixels), 2835, 2835, 2, 2)
    palette = bytes((0, 0, 0, 0, 255, 255, 255, 0))
    return header + info + palette + bytes(pixels)


def ico_bytes(images):
    """An icon with one 32-bit entry per size; 256 is stored as PNG."""
    entries, blobs = [], []
    for image in images:
        size = len(image)
        if size >= 256:
            blob = png_bytes(image)
        else:
            xor = bytearray()
            for row in reversed(image):
                for r, g, b, a in row:
                    xor += bytes((round(b * 255), round(g * 255), round(r * 255), round(a * 255)))
            and_row = (size + 31) // 32 * 4
            blob = struct.pack("<IiiHHIIiiII", 40, size, size * 2, 1, 32, 0, len(xor), 0, 0, 0, 0) + bytes(xor) + \
                bytes(and_row * size)
        entries.append((size, blob))
        blobs.append(blob)
    out = struct.pack("<HHH", 0, 1, len(entries))
    offset = 6 + 16 * len(entries)
    for size, blob in entries:
        out += struct.pack("<BBBBHHII", size % 256, size % 256, 0, 0, 1, 32, len(blob), offset)
        offset += len(blob)
    return out + b"".join(blobs)


# ------------------------------------------------------------------------------------------------------------ sounds

RATE = 22050


def tone(seconds, voices, volume, fade):
    """16-bit mono samples of summed sine voices (frequency, weight, vibrato) with fades at both ends."""
    n = int(RATE * seconds)
    samples = bytearray()
    for k in range(n):
        t = k / RATE
        value = sum(w * math.sin(2 * math.pi * f * t + v * math.sin(2 * math.pi * 0.5 * t)) for f, w, v in voices)
        envelope = min(1.0, k / (fade * RATE), (n - k) / (fade * RATE)) if fade > 0 else 1.0
        samples += struct.pack("<h", int(max(-1, min(1, value * volume * envelope)) * 32767))
    return bytes(samples)


def click():
    n = int(RATE * 0.06)
    samples = bytearray()
    for k in range(n):
        t = k / RATE
        value = math.sin(2 * math.pi * 1400 * t) * math.exp(-t * 90) * 0.5
        samples += struct.pack("<h", int(value * 32767))
    return bytes(samples)


# The ambience loops without a seam: every voice completes whole periods in its length.
SOUNDS = {
    "data/sounds/click.wav": click,
    "data/sounds/ambience.wav": lambda: tone(4.0, [(110, 0.5, 0.0), (164.75, 0.3, 0.0), (220, 0.2, 0.0)], 0.12, 0),
}


def wav_bytes(samples):
    import io
    buffer = io.BytesIO()
    with wave.open(buffer, "wb") as out:
        out.setnchannels(1)
        out.setsampwidth(2)
        out.setframerate(RATE)
        out.writeframes(samples)
    return buffer.getvalue()


# -------------------------------------------------------------------------------------------------------------- main

def build(output):
    if output in SOUNDS:
        return wav_bytes(SOUNDS[output]())
    source, kind, sizes = OUTPUTS[output]
    drawing = Drawing(HERE / source)
    if kind == "ico":
        return ico_bytes([render(drawing, s, s) for s in sizes])
    image = render(drawing, *sizes)
    return mask_bytes(image) if kind == "mask" else png_bytes(image)


def main():
    check = "--check" in sys.argv[1:]
    wanted = [a for a in sys.argv[1:] if not a.startswith("--")]
    failed = False
    for output in list(OUTPUTS) + list(SOUNDS):
        if wanted and output not in wanted:
            continue
        data = build(output)
        path = LAUNCHER / output
        if check:
            if not path.exists() or path.read_bytes() != data:
                print("differs from its source:", output)
                failed = True
        else:
            path.parent.mkdir(parents=True, exist_ok=True)
            path.write_bytes(data)
            print("wrote", output)
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
